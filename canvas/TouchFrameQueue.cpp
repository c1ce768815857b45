#include "canvas/TouchFrameQueue.h"

#include "canvas/QCustomTouchEvent.h"

#include <QCoreApplication>

#include <utility>

#ifdef SCRIVANA_TSAN
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace {

// Posting an event orders the posting thread's writes before the event's delivery, but Debian's Qt is not
// built for ThreadSanitizer, which cannot see that. In its builds the hand-over is annotated instead, on the
// receiver's address: released before every post, acquired on delivery and before undelivered events are freed.
void releaseToEventQueue([[maybe_unused]] void *receiver)
{
#ifdef SCRIVANA_TSAN
    __tsan_release(receiver);
#endif
}

void acquireFromEventQueue([[maybe_unused]] void *receiver)
{
#ifdef SCRIVANA_TSAN
    __tsan_acquire(receiver);
#endif
}

} // namespace

TouchFrameQueue::TouchFrameQueue(QObject *receiver)
    : m_receiver(receiver)
{
}

TouchFrameQueue::~TouchFrameQueue()
{
    acquireFromEventQueue(m_receiver);
}

void TouchFrameQueue::post(TouchFrame frame)
{
    if (m_undeliveredFrames.fetch_add(1) >= maxUndeliveredFrames) {
        std::erase_if(frame.changes,
                      [](const TouchChange &change) { return change.phase == TouchInputKind::TouchMove; });
    }
    if (frame.changes.empty() && !frame.contacts) {
        m_undeliveredFrames.fetch_sub(1);
        return;
    }
    auto *event = new QCustomTouchEvent(std::move(frame));
    releaseToEventQueue(m_receiver);
    QCoreApplication::postEvent(m_receiver, event); // the queue owns it from here
}

void TouchFrameQueue::acquire()
{
    acquireFromEventQueue(m_receiver);
}

bool TouchFrameQueue::delivered()
{
    // Only posted frames were counted; one sent straight to the receiver must not open the backlog beyond
    // its bound.
    int undelivered = m_undeliveredFrames.load();
    while (undelivered > 0 && !m_undeliveredFrames.compare_exchange_weak(undelivered, undelivered - 1)) {
    }
    return m_undeliveredFrames.load() == 0;
}
