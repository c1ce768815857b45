#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ContactScene;

// One touch phase from the device to the gesture engine.
enum class TouchInputKind : int {
    TouchDown = 1,
    TouchUp = 2,
    TouchMove = 3,
};

// Where a frame's touches come from. Each origin numbers its own touches.
enum class TouchOrigin {
    Tuio,   // a TUIO tracker, live or replayed: ids are the client's finger ids
    Screen, // the system's own touch screen: ids are the canvas's touch numbers
};

// One touch's change within a frame.
struct TouchChange
{
    TouchInputKind phase = TouchInputKind::TouchDown;
    int id = 0;     // unique among the touches down of the frame's origin
    double x = 0.0; // surface units: 0 to 1 across the touch surface, y downwards; a lift keeps the last position
    double y = 0.0;
    // The contact's shape where the source measures it; 0 where it does not.
    double width = 0.0;  // surface units
    double height = 0.0; // surface units
    double angle = 0.0;  // radians
    double pressure = 0.0;
};

// The touch changes of one frame from one source, in the order reported, with when the source made the frame
// and when it arrived. Made once by whoever receives the touches and handed to every observer unchanged.
struct TouchFrame
{
    TouchOrigin origin = TouchOrigin::Tuio;
    std::string source;            // the tracker's source name or address:port; empty for the screen
    // The receiver's own tell of its sources, where it has one: the slot it keeps the source in and the serial
    // of the source, new for every source it takes in (0: none, sources are told by their names). The same
    // label can be two sources; a slot with a new serial means its former source was let go.
    std::uint32_t sourceSlot = 0;
    std::uint64_t sourceSerial = 0;
    std::uint32_t senderAddress = 0; // the datagram's sender (IPv4, host order); 0 and 0 where unknown
    std::uint16_t senderPort = 0;
    std::int64_t frameNumber = -1; // the tracker's frame number (fseq); -1 where there is none
    // The tracker's own time of the frame (an OSC time tag other than "immediately"), microseconds since the
    // Unix epoch; none where the source gives no time.
    std::optional<std::int64_t> trackerTimeUs;
    std::int64_t arrivalUs = 0;     // arrival on a monotonic clock (steady_clock, or a recording's own times)
    std::int64_t arrivalWallUs = 0; // arrival, microseconds since the Unix epoch; 0 where unknown
    // Datagrams of any source this machine's socket dropped before the frame arrived, since the run began: its
    // own losses, which a gap in the frame numbers may be, rather than the tracker's. 0 where nobody counted.
    std::uint64_t droppedHere = 0;
    std::vector<TouchChange> changes;
    // The tracker's other contacts (objects, blobs of their own) as they are after this frame, when it changed
    // them; none otherwise. They travel with the touches so that both reach the GUI thread by one road, in order.
    std::shared_ptr<const ContactScene> contacts;
};
