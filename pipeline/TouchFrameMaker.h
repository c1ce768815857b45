#pragma once

#include "pipeline/TouchPlacement.h"
#include "pipeline/TuioFrameChanges.h"
#include "touch/ContactScene.h"
#include "touch/TouchFrame.h"
#include "touch/TouchKey.h"
#include "tuio/TuioListener.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TouchFrameObserver;

// Turns what the TUIO client reports into touch frames, once, for everyone: the window's canvas, the window's
// measuring and tuio-inspect. Runs on the client's receiving thread (or tuio-inspect's only one).
//
// Each committed frame gives up to two frames:
// - the measured frame, for every committed cursor frame (also one without changes, which the analysis
//   counts): the tracker's own positions, before flips and correction, with the contact sizes of the blobs
//   that share a finger's source and session id; handed to the measuring observer;
// - the drawn frame, when cursors changed or the other contacts did: the same changes placed where they are
//   drawn (flips, then the correction), and the scene of objects and blobs of their own when it changed,
//   handed over in one piece by handOver().
// A blob with a finger's key (same source and session id) is that finger's outline, not a contact of its own,
// whichever of the two the tracker listed first.
class TouchFrameMaker : public TUIO::TuioListener
{
public:
    // A frame the client dropped as late, as a frame without changes: its source, number and arrival.
    using LateFrameHandler = std::function<void(const TouchFrame &late)>;

    TouchFrameMaker();
    ~TouchFrameMaker() override;

    // For trackers mounted mirrored, and the accuracy test's correction; see TouchPlacement. Set before the
    // maker is added to a client.
    bool flipX = false;
    bool flipY = false;
    std::optional<Homography> correction;
    TouchPlacement placement() const { return {flipX, flipY, correction}; }

    // Who takes the measured frames and the late frames; none: no measured frame is made. Set before the
    // maker is added to a client.
    void setMeasuring(TouchFrameObserver *observer, LateFrameHandler lateFrames);

    // One committed frame, as a caller holding a whole frame hands it in.
    void make(const TuioFrameChanges &frame);
    // A frame the client dropped as late.
    void dropped(const TouchFrame &late, bool cursorProfile);

    // Every committed frame of every profile, whole: its changes are read by their kind (touches, markers,
    // outlines), not by their profile, so that a new profile of a known kind is drawn and measured as it is.
    void committedFrame(const TUIO::TuioFrame &frame) override;
    // The entity operations tell the maker nothing the frame does not.
    void objectAdded(TUIO::TuioObject *) override {}
    void objectUpdated(TUIO::TuioObject *) override {}
    void objectRemoved(TUIO::TuioObject *) override {}
    void cursorAdded(TUIO::TuioCursor *) override {}
    void cursorUpdated(TUIO::TuioCursor *) override {}
    void cursorRemoved(TUIO::TuioCursor *) override {}
    void frameCommitted(TUIO::TimeStamp) override {}
    void frameDropped(const TUIO::TuioFrameInfo &info) override;
    // The commands as read, passed on to the measuring observer's trackerMessage.
    void messageRead(const TUIO::TuioMessageInfo &info) override;

protected:
    // The drawn frame, to be handed to the GUI thread. Changes may be empty when only frame.contacts is set.
    virtual void handOver(TouchFrame frame) { (void)frame; }
    // Whether handOver takes the drawn frames; a maker that only measures (tuio-inspect's) makes none.
    virtual bool drawsFrames() const { return false; }

private:
    struct ListedObject
    {
        TouchKey key;
        ObjectMarker tracker; // the tracker's own position and angle
    };
    struct ListedBlob
    {
        TouchKey key;
        std::int32_t fingerId = -1; // the finger the client found for it
        BlobOutline tracker;        // the tracker's own outline
        int number = 0;             // its label while it is a contact of its own; 0 while it outlines a finger
    };

    void applyObjects(const TuioFrameChanges &frame);
    void applyBlobs(const TuioFrameChanges &frame);
    void measureCursors(const TuioFrameChanges &frame, TouchFrame &measured);
    void handOverDrawn(TouchFrame measured, bool cursorsChanged);
    const ListedBlob *blobOf(const TouchKey &key) const;
    bool outlinesAFinger(const ListedBlob &blob) const;
    ContactScene scene();

    TuioFrameChanges m_pending; // the committed frame, in the maker's terms; its lists keep their room
    TouchFrameObserver *m_measuring = nullptr;
    LateFrameHandler m_lateFrames;
    TouchPlacement m_placement; // taken from the fields as each frame is made
    std::size_t m_lastFrameSize = 0;
    std::vector<char> m_sized; // per change of the frame being made: it has a blob's shape
    std::vector<ListedObject> m_objects; // in the order they came
    std::vector<ListedBlob> m_blobs;     // in the order they came
    std::vector<TouchKey> m_fingers;     // down now
    bool m_contactsChanged = false;
    ContactScene m_published;
};
