#pragma once

#include "tuio/TimeStamp.h"
#include "tuio/TuioProfile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace TUIO {

class TuioContainer;

// One change a committed frame made to an entity of its profile. The entity belongs to the session and is
// valid only while the frame is handed out; a removed one is already marked removed.
struct TuioChange
{
    enum class Kind { Added, Updated, Removed };

    Kind kind = Kind::Added;
    const TuioContainer *entity = nullptr; // of the frame's profile's entity type
};

// What the session commits once per accepted frame of one profile of one source: whose it is, its number and
// times, and every change it made, in the order the listener operations heard of them. A profile without
// listener operations of its own (all but the cursors, objects and blobs) reaches listeners only this way.
struct TuioFrame
{
    const std::string &source;     // the source's name, or its sender's address:port
    TuioProfile profile = TuioProfile::Cursor2D;
    std::int32_t frameNumber = -1; // the frame's fseq
    TimeStamp frameTime;           // the session time its entities were given
    // The bundle's OSC time tag, microseconds since the Unix epoch; none for "immediately" or a bare message.
    std::optional<std::int64_t> timeTagUs;
    std::int64_t arrivalUs = 0;     // when the datagram arrived, on its source's steady clock
    std::int64_t arrivalWallUs = 0; // when the datagram arrived, microseconds since the Unix epoch; 0 unknown
    std::span<const TuioChange> changes;
    // Datagrams of any sender the receiving socket dropped before this frame's, since the input began: this
    // machine's losses, not the tracker's (datagram::Datagram::droppedHere).
    std::uint64_t droppedHere = 0;
};

} // namespace TUIO
