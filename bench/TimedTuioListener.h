#pragma once

#include "tuio/TuioListener.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Forwards every callback to another listener and adds up the receiving thread's CPU time spent in its
// committedFrame, where the touch-frame maker makes and hands on its frame: the cost of what observes the
// frames (the tracker analysis), and in its messageRead, read from the thread's CPU clock before and after.
// The entity callbacks are forwarded untimed: reading the clock around each would cost more than they do.
class TimedTuioListener : public TUIO::TuioListener
{
public:
    explicit TimedTuioListener(TUIO::TuioListener &inner)
        : m_inner(inner)
    {
    }

    void objectAdded(TUIO::TuioObject *object) override { m_inner.objectAdded(object); }
    void objectUpdated(TUIO::TuioObject *object) override { m_inner.objectUpdated(object); }
    void objectRemoved(TUIO::TuioObject *object) override { m_inner.objectRemoved(object); }
    void cursorAdded(TUIO::TuioCursor *cursor) override { m_inner.cursorAdded(cursor); }
    void cursorUpdated(TUIO::TuioCursor *cursor) override { m_inner.cursorUpdated(cursor); }
    void cursorRemoved(TUIO::TuioCursor *cursor) override { m_inner.cursorRemoved(cursor); }
    void blobAdded(TUIO::TuioBlob *blob) override { m_inner.blobAdded(blob); }
    void blobUpdated(TUIO::TuioBlob *blob) override { m_inner.blobUpdated(blob); }
    void blobRemoved(TUIO::TuioBlob *blob) override { m_inner.blobRemoved(blob); }
    void frameInfo(const TUIO::TuioFrameInfo &info) override { m_inner.frameInfo(info); }
    void frameDropped(const TUIO::TuioFrameInfo &info) override;
    void frameCommitted(TUIO::TimeStamp frameTime) override { m_inner.frameCommitted(frameTime); }
    void committedFrame(const TUIO::TuioFrame &frame) override;
    // The analysis also reads the commands as they come, for the figures the frames no longer show. Reading
    // the clock around each would cost more than most of them do: they are kept and handed on together,
    // timed, just before the frame they belong to (the analysis reads them apart from the frames).
    void messageRead(const TUIO::TuioMessageInfo &info) override;

    // Readable from any thread.
    std::int64_t cpuNs() const { return m_cpuNs.load(std::memory_order_relaxed); }
    std::int64_t frames() const { return m_frames.load(std::memory_order_relaxed); }

private:
    struct HeldMessage
    {
        TUIO::TuioMessageInfo::Command command;
        TUIO::TuioProfile profile;
        std::string source;
        datagram::Endpoint sender;
        std::int32_t sessionId;
        float x, y, xSpeed, ySpeed;
        std::vector<std::int32_t> aliveIds;
        std::int32_t frameNumber;
        std::int64_t arrivalUs;
    };
    // Hands the held commands on; on the timed side of the clock.
    void handOnHeld();

    TUIO::TuioListener &m_inner;
    std::vector<HeldMessage> m_held;
    std::size_t m_heldCount = 0; // of m_held, the rest kept for their room
    std::atomic<std::int64_t> m_cpuNs{0};
    std::atomic<std::int64_t> m_frames{0};
};
