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
    // What the profile's entities are, from their type: a profile whose entity type is a TuioCursor (or one
    // derived from it) gives touches, a TuioObject markers, a TuioBlob outlines. Those who draw or measure
    // read this, never the profile, so that a new profile of a known kind reaches them as it is.
    enum class Kind { Touches, Markers, Outlines, Other };

    const std::string &source;     // the source's name, or its sender's address:port
    TuioProfile profile = TuioProfile::Cursor2D;
    Kind kind = Kind::Touches;
    std::int32_t frameNumber = -1; // the frame's fseq
    TimeStamp frameTime;           // the session time its entities were given
    // The bundle's OSC time tag, microseconds since the Unix epoch; none for "immediately" or a bare message.
    std::optional<std::int64_t> timeTagUs;
    std::int64_t arrivalUs = 0;     // when the datagram arrived, on its source's steady clock
    std::int64_t arrivalWallUs = 0; // when the datagram arrived, microseconds since the Unix epoch; 0 unknown
    // Which of the session's sources it is, as in TuioFrameInfo, and the datagram's sender (0 and 0: none).
    std::uint32_t sourceSlot = 0;
    std::uint64_t sourceSerial = 0;
    std::uint32_t senderAddress = 0;
    std::uint16_t senderPort = 0;
    std::span<const TuioChange> changes;
    // Datagrams of any sender the receiving socket dropped before this frame's, since the input began: this
    // machine's losses, not the tracker's (datagram::Datagram::droppedHere).
    std::uint64_t droppedHere = 0;
};

} // namespace TUIO
