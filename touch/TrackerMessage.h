#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// One command a tracker sent, exactly as it came, before the rules that make touch frames of it (an unchanged
// report dropped, a late frame's reports unread): for those who measure the tracker itself. Positions and speeds
// are the tracker's own, not flipped.
struct TrackerMessage
{
    enum class Command { Set, Alive, Frame, Source };

    Command command = Command::Set;
    int profile = 0;      // which of the source's profiles: each has its own frames
    bool touches = true;  // the profile of fingers (the others: objects, blobs)
    std::string_view source; // as in TouchFrame::source; for Source, the source now named
    std::uint32_t sourceSlot = 0; // as in TouchFrame
    std::uint64_t sourceSerial = 0;
    std::uint64_t sender = 0; // the sender's address and port as one number; 0 where unknown
    std::int32_t sessionId = 0; // Set
    double x = 0.0;
    double y = 0.0;
    double xSpeed = 0.0; // surface units a second; 0 from a tracker that reports none
    double ySpeed = 0.0;
    std::span<const std::int32_t> aliveIds{}; // Alive
    std::int64_t frameNumber = 0;             // Frame
    std::int64_t arrivalUs = 0;               // monotonic clock, as TouchFrame::arrivalUs
};
