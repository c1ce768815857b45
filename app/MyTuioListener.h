#pragma once

#include "calibration/Homography.h"
#include "canvas/ContactOverlay.h"
#include "touch/TouchFrame.h"
#include "tuio/TuioListener.h"

#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

class ContactSceneFeed;
class QPaintWidget;

// Turns the TUIO client's cursor callbacks into touch frames for the canvas. Runs on the client's receiving
// thread; it only collects and posts, so nothing of the GUI is touched from there. The cursor changes of a
// frame are collected in the order reported and posted together, with the frame's source, number and times,
// when the client commits the frame: one event, and one wake-up of the GUI thread, per frame. A blob with a
// finger's session id (of the same source) gives that finger its size in the frame's changes and is no touch of
// its own; a blob of its own and the tagged objects go to the contact scene, which is handed on when a frame
// changed it.
class MyTuioListener : public TUIO::TuioListener
{
public:
    MyTuioListener();
    ~MyTuioListener() override;

    void objectAdded(TUIO::TuioObject *object) override;
    void objectUpdated(TUIO::TuioObject *object) override;
    void objectRemoved(TUIO::TuioObject *object) override;
    void cursorAdded(TUIO::TuioCursor *cursor) override;
    void cursorUpdated(TUIO::TuioCursor *cursor) override;
    void cursorRemoved(TUIO::TuioCursor *cursor) override;
    void blobAdded(TUIO::TuioBlob *blob) override;
    void blobUpdated(TUIO::TuioBlob *blob) override;
    void blobRemoved(TUIO::TuioBlob *blob) override;
    void frameCommitted(TUIO::TimeStamp frameTime) override;
    void frameInfo(const TUIO::TuioFrameInfo &info) override;

    // Not owned; set by the window before the listener is added to a client.
    QPaintWidget *canvas = nullptr;
    // For trackers mounted mirrored: x becomes 1 - x, y becomes 1 - y. Flipped here, before the canvas, so
    // drawing and gestures see the same touches. Set before the listener is added to a client.
    bool flipX = false;
    bool flipY = false;
    // Where the tracker reports a touch against where it was, fitted by the accuracy test on positions as
    // they were after the flips: so applied after them. A point it cannot place (beyond the line it sends to
    // infinity, far off the surface) keeps its flipped position. Set before the listener is added to a client.
    std::optional<Homography> correction;
    // Not owned; where the objects go. None: they are not followed. Set before the listener is added.
    ContactSceneFeed *contacts = nullptr;

private:
    // An object as the client lists it: its record stays the same from its adding to its removal.
    struct ListedObject
    {
        const TUIO::TuioObject *record = nullptr;
        ObjectMarker marker;
    };

    // A blob as the client lists it, with the source it came from once its frame has said.
    struct ListedBlob
    {
        const TUIO::TuioBlob *record = nullptr;
        bool sourceKnown = false;
        std::string source;
        std::int32_t sessionId = 0;
        std::int32_t fingerId = -1; // the finger the client found for it
        BlobOutline outline;        // number 0 while it outlines a finger
    };
    // A finger down: by its source and session id, as a blob names it.
    struct FingerKey
    {
        std::string source;
        std::int32_t sessionId = 0;

        friend bool operator==(const FingerKey &, const FingerKey &) = default;
    };

    void addChange(TouchInputKind phase, const TUIO::TuioCursor &cursor);
    ObjectMarker markerOf(const TUIO::TuioObject &object) const;
    void noteBlob(ListedBlob &listed, const TUIO::TuioBlob &blob) const;
    double flippedAngle(double radians) const;
    // Gives the frame's fingers their blobs' sizes and keeps the fingers down by source and session id.
    void sizeFingers();
    const ListedBlob *blobOf(const std::string &source, std::int32_t sessionId) const;
    bool outlinesAFinger(const ListedBlob &blob) const;
    void publishContacts();

    TouchFrame m_frame; // the frame being committed
    bool m_frameInfoGiven = false; // the client told m_frame's source, number and times
    std::size_t m_lastFrameSize = 0;
    std::vector<std::int32_t> m_frameSessions; // the session id of each of m_frame's changes
    std::vector<ListedObject> m_objects; // in the order they came
    std::vector<ListedBlob> m_blobs;     // in the order they came
    std::vector<FingerKey> m_fingers;
    bool m_contactsChanged = false;
    ContactScene m_published;
};
