#pragma once

#include "canvas/ContactOverlay.h"
#include "touch/TouchFrame.h"
#include "tuio/TuioListener.h"

#include <cstddef>
#include <vector>

class ContactSceneFeed;
class QPaintWidget;

// Turns the TUIO client's cursor callbacks into touch frames for the canvas. Runs on the client's receiving
// thread; it only collects and posts, so nothing of the GUI is touched from there. The cursor changes of a
// frame are collected in the order reported and posted together, with the frame's source, number and times,
// when the client commits the frame: one event, and one wake-up of the GUI thread, per frame. The tagged
// objects go to the contact scene, which is handed on when a frame changed it.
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
    void frameCommitted(TUIO::TimeStamp frameTime) override;
    void frameInfo(const TUIO::TuioFrameInfo &info) override;

    // Not owned; set by the window before the listener is added to a client.
    QPaintWidget *canvas = nullptr;
    // For trackers mounted mirrored: x becomes 1 - x, y becomes 1 - y. Flipped here, before the canvas, so
    // drawing and gestures see the same touches. Set before the listener is added to a client.
    bool flipX = false;
    bool flipY = false;
    // Not owned; where the objects go. None: they are not followed. Set before the listener is added.
    ContactSceneFeed *contacts = nullptr;

private:
    // An object as the client lists it: its record stays the same from its adding to its removal.
    struct ListedObject
    {
        const TUIO::TuioObject *record = nullptr;
        ObjectMarker marker;
    };

    void addChange(TouchInputKind phase, const TUIO::TuioCursor &cursor);
    ObjectMarker markerOf(const TUIO::TuioObject &object) const;
    double flippedAngle(double radians) const;

    TouchFrame m_frame; // the frame being committed
    bool m_frameInfoGiven = false; // the client told m_frame's source, number and times
    std::size_t m_lastFrameSize = 0;
    std::vector<ListedObject> m_objects; // in the order they came
    bool m_contactsChanged = false;
};
