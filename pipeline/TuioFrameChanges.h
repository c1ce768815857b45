#pragma once

#include "touch/TouchFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One committed TUIO frame as the touch-frame maker takes it: whose frame it is, when it was made and came,
// and what changed among its cursors, blobs and objects, in the order the client reported them. Positions are
// the tracker's own (surface units, before any flip or correction).
struct TuioFrameChanges
{
    enum class Change { Added, Updated, Removed };

    struct Cursor
    {
        TouchInputKind phase = TouchInputKind::TouchDown;
        std::int32_t sessionId = 0;
        std::int32_t fingerId = 0;
        double x = 0.0; // a removal keeps the last position
        double y = 0.0;
    };
    struct Blob
    {
        Change change = Change::Added;
        std::int32_t sessionId = 0;
        std::int32_t fingerId = -1; // the finger of the same source and session id the client found; -1 none
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
        double angle = 0.0;
    };
    struct Object
    {
        Change change = Change::Added;
        std::int32_t sessionId = 0;
        std::int32_t classId = 0;
        double x = 0.0;
        double y = 0.0;
        double angle = 0.0;
    };

    // False: the client said nothing of the frame beyond its entities (callers that drive a listener by hand);
    // the frame then has no source, number or time, and arrives when it is made.
    bool described = false;
    std::string source;
    // The client's own tell of the source and the datagram's sender; see TouchFrame.
    std::uint32_t sourceSlot = 0;
    std::uint64_t sourceSerial = 0;
    std::uint32_t senderAddress = 0;
    std::uint16_t senderPort = 0;
    std::int64_t frameNumber = -1;
    bool cursorProfile = true; // false: a frame of another profile, which is no touch frame
    std::optional<std::int64_t> timeTagUs;
    std::int64_t arrivalUs = 0;
    std::int64_t arrivalWallUs = 0;
    std::uint64_t droppedHere = 0;

    std::vector<Cursor> cursors;
    std::vector<Blob> blobs;
    std::vector<Object> objects;

    // Empty again for the next frame, keeping the lists' room.
    void clear()
    {
        described = false;
        source.clear();
        sourceSlot = 0;
        sourceSerial = 0;
        senderAddress = 0;
        senderPort = 0;
        frameNumber = -1;
        cursorProfile = true;
        timeTagUs.reset();
        arrivalUs = 0;
        arrivalWallUs = 0;
        droppedHere = 0;
        cursors.clear();
        blobs.clear();
        objects.clear();
    }
};
