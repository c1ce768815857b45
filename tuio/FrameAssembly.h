#pragma once

#include "tuio/TimeStamp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TUIO {

class TuioContainer;

// A frame record: what a "set" asked for, or a listed entity the "alive" list no longer names. One type for
// every profile; a profile leaves the fields it has not at 0.
struct FrameRecord
{
    enum class Kind { New, Change, Removal };

    Kind kind = Kind::New;
    std::int32_t sessionId = 0;
    std::int32_t symbolId = 0;
    float x = 0.0F;
    float y = 0.0F;
    float angle = 0.0F;
    float xSpeed = 0.0F;
    float ySpeed = 0.0F;
    float rotationSpeed = 0.0F;
    float motionAccel = 0.0F;
    float rotationAccel = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    float area = 0.0F;
    float z = 0.0F; // the 2.5D and 3D profiles' height or depth
    float zSpeed = 0.0F;
    TuioContainer *listed = nullptr; // removal records only
};

// The frame of one profile of one source being collected until its "fseq", and the numbering and time of that
// profile's frames: each profile of each source counts its own, since a sender may number them apart.
class FrameAssembly
{
public:
    // Records a frame keeps until its "fseq": far above any real surface, so that a sender that never sends
    // "fseq" cannot make the client hold ever more. Removal records come on top; the listed entities bound them.
    static constexpr std::size_t maxPendingRecords = 1024;

    // The records of the frame so far, in the order they came.
    std::vector<FrameRecord> &pending() { return m_pending; }
    // The pending record of a session new in this frame, or nullptr.
    FrameRecord *pendingNew(std::int32_t sessionId);
    // True while the frame has room for another record. When it has none, overflowed() answers true once per
    // frame, so that the frame says so once.
    bool hasRoom() const { return m_pending.size() < maxPendingRecords; }
    bool overflowed();
    void clearPending() { m_pending.clear(); }

    // The session ids of the latest "alive"; a faulty "alive" leaves those read before the fault.
    std::vector<std::int32_t> &aliveIds() { return m_aliveIds; }

    // Whether a frame numbered frameNumber arriving now is taken; a late one's records are dropped here.
    // Moves the frame time on as the numbering asks.
    bool accept(std::int32_t frameNumber, TimeStamp now);
    // Empties the frame as if the source had sent an empty alive list now.
    void releaseAll(TimeStamp now);
    // Forgets the unfinished frame and the alive list; the numbering stays.
    void clear();
    // A new session restarts the clock the frame times are read with.
    void restartClock() { m_frameTime = TimeStamp(); }

    std::int32_t frameNumber() const { return m_frameNumber; }
    TimeStamp frameTime() const { return m_frameTime; }
    // Whether a frame was accepted less than ms before now.
    bool heardWithin(TimeStamp now, std::int32_t ms) const;

    // Entities of this profile and source that are listed now.
    std::size_t listedCount() const { return m_listedCount; }
    void countListed() { ++m_listedCount; }
    void countUnlisted() { --m_listedCount; }

private:
    std::vector<FrameRecord> m_pending;
    std::vector<std::int32_t> m_aliveIds;
    bool m_overflowReported = false;
    std::int32_t m_frameNumber = -1; // the last accepted number
    TimeStamp m_frameTime;           // given to the entities of the current frame
    TimeStamp m_acceptedAt;          // when the last frame was accepted
    bool m_anyAccepted = false;
    std::size_t m_listedCount = 0;
};

} // namespace TUIO
