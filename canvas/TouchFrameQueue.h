#pragma once

#include "touch/TouchFrame.h"

#include <atomic>

class QObject;

// Hands touch frames from any thread to an object on the GUI thread, as posted QCustomTouchEvents, and keeps
// the backlog bounded: while maxUndeliveredFrames are on their way, further frames lose their moves (presses
// and releases never are dropped), so that a flood faster than the GUI thread draws does not grow Qt's event
// queue without end. A stroke then joins the next move delivered.
class TouchFrameQueue
{
public:
    static constexpr int maxUndeliveredFrames = 1000;

    explicit TouchFrameQueue(QObject *receiver);
    // Call from the receiver's destructor: Qt then frees the events still queued for it.
    ~TouchFrameQueue();
    TouchFrameQueue(const TouchFrameQueue &) = delete;
    TouchFrameQueue &operator=(const TouchFrameQueue &) = delete;

    // Thread-safe. A frame left without changes is not posted, unless it carries the other contacts.
    void post(TouchFrame frame);

    // On the receiver's thread, before any event is read: the posting thread wrote it.
    void acquire();
    // On the receiver's thread, as a posted frame is delivered. Returns whether none is queued behind it.
    bool delivered();

private:
    QObject *m_receiver;
    // Counted up by post, down on delivery.
    std::atomic<int> m_undeliveredFrames{0};
};
