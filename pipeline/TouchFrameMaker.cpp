/*
 * Converts each frame the TUIO client commits into the maker's own change lists, then into a
 * measured frame and, when drawing, a placed drawn frame. committedFrame copies the frame's header
 * and its changes, sorted by kind, into m_pending, calls make and then clears m_pending. make
 * folds object and blob changes into the lists kept across frames (m_objects, m_blobs), builds the
 * measured frame from the cursor changes and sizes each one by a blob with the same key.
 * handOverDrawn places those changes and attaches a new shared scene only when it differs from the
 * last one published. The state kept across frames (m_fingers, m_contactsChanged, m_published,
 * blob numbers) has no lock, so frames must come in commit order from one thread.
 */
#include "pipeline/TouchFrameMaker.h"

#include "touch/TouchClock.h"
#include "touch/TouchFrameObserver.h"
#include "touch/TrackerMessage.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Room for the changes of a frame of this many cursors, at least, before the list grows.
constexpr std::size_t expectedCursorsPerFrame = 16;

using Change = TuioFrameChanges::Change;

// Positions are read straight from the records: position() would also read the clock to stamp a point that
// is thrown away, once per entity on the receiving thread.
TuioFrameChanges::Cursor cursorChange(TouchInputKind phase, const TUIO::TuioCursor &cursor)
{
    return {phase, cursor.sessionId(), cursor.fingerId(), cursor.x(), cursor.y()};
}

TuioFrameChanges::Blob blobChange(Change change, const TUIO::TuioBlob &blob)
{
    return {change,       blob.sessionId(), blob.fingerId(), blob.x(), blob.y(),
            blob.width(), blob.height(),    blob.angle()};
}

TuioFrameChanges::Object objectChange(Change change, const TUIO::TuioObject &object)
{
    return {change, object.sessionId(), object.symbolId(), object.x(), object.y(), object.angle()};
}

} // namespace

TouchFrameMaker::TouchFrameMaker() = default;

TouchFrameMaker::~TouchFrameMaker() = default;

void TouchFrameMaker::setMeasuring(TouchFrameObserver *observer, LateFrameHandler lateFrames)
{
    m_measuring = observer;
    m_lateFrames = std::move(lateFrames);
}

// --- What the client commits: the one place frames come in --------------------------------------------------

void TouchFrameMaker::committedFrame(const TUIO::TuioFrame &frame)
{
    using Kind = TUIO::TuioFrame::Kind;
    // described tells make that the header is the client's, so make copies it instead of stamping
    // the arrival with the clocks.
    m_pending.described = true;
    m_pending.source = frame.source;
    m_pending.sourceSlot = frame.sourceSlot;
    m_pending.sourceSerial = frame.sourceSerial;
    m_pending.senderAddress = frame.senderAddress;
    m_pending.senderPort = frame.senderPort;
    m_pending.frameNumber = frame.frameNumber;
    m_pending.cursorProfile = frame.kind == Kind::Touches;
    m_pending.timeTagUs = frame.timeTagUs;
    m_pending.arrivalUs = frame.arrivalUs;
    m_pending.arrivalWallUs = frame.arrivalWallUs;
    m_pending.droppedHere = frame.droppedHere;
    // Both tables are indexed by the change kind's integer value, so the kind's enumerators must
    // run added, updated, removed from 0. A kind of 1 gives TouchMove and Change::Updated.
    static constexpr TouchInputKind phases[] = {TouchInputKind::TouchDown, TouchInputKind::TouchMove,
                                                TouchInputKind::TouchUp};
    static constexpr Change changes[] = {Change::Added, Change::Updated, Change::Removed};
    switch (frame.kind) {
    case Kind::Touches:
        // Reserves the largest of 16, the last non-empty measured frame's size and this frame's
        // change count. For example, 3 changes after a 20-change frame reserve 20.
        m_pending.cursors.reserve(std::max({expectedCursorsPerFrame, m_lastFrameSize, frame.changes.size()}));
        // Entities are cast by the frame's kind, so every entity of a Touches frame must be a
        // cursor.
        for (const TUIO::TuioChange &change : frame.changes)
            m_pending.cursors.push_back(cursorChange(phases[static_cast<int>(change.kind)],
                                                     static_cast<const TUIO::TuioCursor &>(*change.entity)));
        break;
    case Kind::Markers:
        for (const TUIO::TuioChange &change : frame.changes)
            m_pending.objects.push_back(objectChange(changes[static_cast<int>(change.kind)],
                                                     static_cast<const TUIO::TuioObject &>(*change.entity)));
        break;
    case Kind::Outlines:
        for (const TUIO::TuioChange &change : frame.changes)
            m_pending.blobs.push_back(blobChange(changes[static_cast<int>(change.kind)],
                                                 static_cast<const TUIO::TuioBlob &>(*change.entity)));
        break;
    // Adds no changes but still goes through make. cursorProfile is false, so nothing is measured,
    // and with no object or blob changes nothing new is drawn.
    case Kind::Other:
        break;
    }
    make(m_pending);
    // Cleared after each frame so that this frame's header flags and changes do not carry into the
    // next one.
    m_pending.clear();
}

void TouchFrameMaker::frameDropped(const TUIO::TuioFrameInfo &info)
{
    // A late frame carries only header fields and no changes; origin and droppedHere keep their
    // defaults.
    TouchFrame late;
    late.source = info.source;
    late.sourceSlot = info.sourceSlot;
    late.sourceSerial = info.sourceSerial;
    late.senderAddress = info.senderAddress;
    late.senderPort = info.senderPort;
    late.frameNumber = info.frameNumber;
    late.trackerTimeUs = info.timeTagUs;
    late.arrivalUs = info.arrivalUs;
    late.arrivalWallUs = info.arrivalWallUs;
    dropped(late, info.cursorProfile);
}

void TouchFrameMaker::messageRead(const TUIO::TuioMessageInfo &info)
{
    // Without a measuring observer the message is not even converted.
    if (!m_measuring)
        return;
    // The command is cast between the two enums by value. The assert pins Source to the same value
    // in both.
    static_assert(static_cast<int>(TrackerMessage::Command::Source) ==
                  static_cast<int>(TUIO::TuioMessageInfo::Command::Source));
    TrackerMessage message;
    message.command = static_cast<TrackerMessage::Command>(info.command);
    message.profile = static_cast<int>(info.profile);
    message.touches = TUIO::isCursorProfile(info.profile);
    message.source = info.source;
    message.sourceSlot = info.sourceSlot;
    message.sourceSerial = info.sourceSerial;
    constexpr int portBits = 16;
    // The address goes above 16 bits of port. For example, address 1 and port 3333 give 65536 +
    // 3333 = 68869.
    message.sender = (std::uint64_t{info.sender.address} << portBits) | info.sender.port;
    message.sessionId = info.sessionId;
    message.x = info.x;
    message.y = info.y;
    message.xSpeed = info.xSpeed;
    message.ySpeed = info.ySpeed;
    message.aliveIds = info.aliveIds;
    message.frameNumber = info.frameNumber;
    message.arrivalUs = info.arrivalUs;
    m_measuring->trackerMessage(message);
}

// --- Making the frames ---------------------------------------------------------------------------------------

void TouchFrameMaker::make(const TuioFrameChanges &frame)
{
    // The placement is read from the public fields anew for each frame, and scene() uses it too.
    m_placement = {flipX, flipY, correction};
    // Objects and blobs are applied before the cursors, so a cursor in the same frame already
    // finds its blob's size.
    applyObjects(frame);
    applyBlobs(frame);

    TouchFrame measured;
    measured.origin = TouchOrigin::Tuio;
    if (frame.described) {
        measured.source = frame.source;
        measured.sourceSlot = frame.sourceSlot;
        measured.sourceSerial = frame.sourceSerial;
        measured.senderAddress = frame.senderAddress;
        measured.senderPort = frame.senderPort;
        measured.frameNumber = frame.frameNumber;
        measured.trackerTimeUs = frame.timeTagUs;
        measured.arrivalUs = frame.arrivalUs;
        measured.arrivalWallUs = frame.arrivalWallUs;
        measured.droppedHere = frame.droppedHere;
    } else {
        // A frame handed straight to make without a header is stamped with the current steady and
        // wall clocks.
        measured.arrivalUs = TouchClock::steadyNowUs();
        measured.arrivalWallUs = TouchClock::wallNowUs();
    }
    measureCursors(frame, measured);
    // Only cursor-profile frames are measured, including ones without changes.
    const bool measure = m_measuring && frame.cursorProfile;
    // A maker that does not draw never builds or compares scenes, so m_contactsChanged is simply
    // left set.
    if (!drawsFrames()) {
        if (measure)
            m_measuring->touchFrame(measured);
        return;
    }
    // Handed over first: the GUI thread can draw while this one measures.
    if (measure) {
        // Copied, because handOverDrawn places the changes in place while the observer must see
        // the tracker's own positions.
        handOverDrawn(TouchFrame(measured), !frame.cursors.empty());
        m_measuring->touchFrame(measured);
    } else {
        handOverDrawn(std::move(measured), !frame.cursors.empty());
    }
}

void TouchFrameMaker::dropped(const TouchFrame &late, bool cursorProfile)
{
    // Only late cursor-profile frames are passed on, and only when a handler was given.
    if (cursorProfile && m_lateFrames)
        m_lateFrames(late);
}

void TouchFrameMaker::applyObjects(const TuioFrameChanges &frame)
{
    for (const TuioFrameChanges::Object &change : frame.objects) {
        // The key pairs the frame's source with the session id, so equal session ids from two
        // sources stay separate entries.
        TouchKey key{frame.source, change.sessionId};
        const ObjectMarker tracker{change.classId, change.x, change.y, change.angle};
        const auto listed = std::find_if(m_objects.begin(), m_objects.end(),
                                         [&key](const ListedObject &o) { return o.key == key; });
        switch (change.change) {
        case Change::Added:
        case Change::Updated:
            // Added for a known key updates it, and Updated for an unknown key adds it. The list
            // keeps one entry per key whichever message came first.
            if (listed == m_objects.end())
                m_objects.push_back({std::move(key), tracker});
            else
                listed->tracker = tracker;
            // Any add or update marks the contacts changed, even with equal values. handOverDrawn
            // compares whole scenes before publishing.
            m_contactsChanged = true;
            break;
        case Change::Removed:
            // Removing a key that is not listed marks nothing.
            if (listed != m_objects.end()) {
                m_objects.erase(listed);
                m_contactsChanged = true;
            }
            break;
        }
    }
}

void TouchFrameMaker::applyBlobs(const TuioFrameChanges &frame)
{
    for (const TuioFrameChanges::Blob &change : frame.blobs) {
        TouchKey key{frame.source, change.sessionId};
        const BlobOutline tracker{0, change.x, change.y, change.width, change.height, change.angle};
        const auto listed = std::find_if(m_blobs.begin(), m_blobs.end(),
                                         [&key](const ListedBlob &b) { return b.key == key; });
        switch (change.change) {
        case Change::Added:
        case Change::Updated:
            if (listed == m_blobs.end()) {
                // A new blob starts unnumbered; scene() numbers it if it does not outline a
                // finger.
                m_blobs.push_back({std::move(key), change.fingerId, tracker, 0});
            } else {
                // fingerId is refreshed on every update, so a blob the client later links to a
                // finger becomes that finger's outline.
                listed->fingerId = change.fingerId;
                listed->tracker = tracker;
            }
            m_contactsChanged = true;
            break;
        case Change::Removed:
            if (listed != m_blobs.end()) {
                m_blobs.erase(listed);
                m_contactsChanged = true;
            }
            break;
        }
    }
}

// The frame's cursor changes with their blobs' sizes; keeps the fingers down by key.
void TouchFrameMaker::measureCursors(const TuioFrameChanges &frame, TouchFrame &measured)
{
    measured.changes.reserve(std::max(expectedCursorsPerFrame, frame.cursors.size()));
    // Rebuilt for each frame so that its indices match measured.changes one to one.
    m_sized.clear();
    for (const TuioFrameChanges::Cursor &cursor : frame.cursors) {
        TouchChange change{cursor.phase, cursor.fingerId, cursor.x, cursor.y};
        TouchKey key{measured.source, cursor.sessionId};
        bool sized = false;
        switch (cursor.phase) {
        case TouchInputKind::TouchDown:
            // A blob with this finger's key stops being a contact of its own, so the scene may
            // change.
            m_contactsChanged = true; // a blob alone so far may outline this finger
            if (const ListedBlob *blob = blobOf(key)) {
                change.width = blob->tracker.width;
                change.height = blob->tracker.height;
                change.angle = blob->tracker.angle;
                sized = true;
            }
            m_fingers.push_back(std::move(key));
            break;
        case TouchInputKind::TouchMove:
            if (const ListedBlob *blob = blobOf(key)) {
                change.width = blob->tracker.width;
                change.height = blob->tracker.height;
                change.angle = blob->tracker.angle;
                sized = true;
            }
            break;
        case TouchInputKind::TouchUp:
            // Removes every entry with this key, not just the first.
            std::erase(m_fingers, key);
            m_contactsChanged = true;
            break;
        }
        // Marks the changes that took a blob's angle, so handOverDrawn places only those angles.
        m_sized.push_back(sized ? 1 : 0);
        measured.changes.push_back(change);
    }
    // Empty frames leave the size alone, so the next reservation still fits the last frame with
    // changes.
    if (!measured.changes.empty())
        m_lastFrameSize = measured.changes.size();
}

void TouchFrameMaker::handOverDrawn(TouchFrame measured, bool cursorsChanged)
{
    if (m_contactsChanged) {
        m_contactsChanged = false;
        // The scene is rebuilt only when something marked it changed, and published only when it
        // differs from the last one. Its const shared pointer lets receivers share one copy.
        ContactScene now = scene();
        if (!(now == m_published)) {
            m_published = now;
            measured.contacts = std::make_shared<const ContactScene>(std::move(now));
        }
    }
    // A frame without cursor changes is handed over only when it carries a new scene.
    if (!cursorsChanged) {
        if (!measured.contacts)
            return;
        measured.changes.clear();
    }
    // An identity placement skips moving the positions, but the angles of sized changes still go
    // through placeAngle.
    const bool moved = !m_placement.isIdentity();
    for (std::size_t i = 0; i < measured.changes.size(); ++i) {
        TouchChange &change = measured.changes[i];
        if (moved) {
            const QPointF at = m_placement.place({change.x, change.y});
            change.x = at.x();
            change.y = at.y();
        }
        if (m_sized[i])
            change.angle = m_placement.placeAngle(change.angle);
    }
    handOver(std::move(measured));
}

const TouchFrameMaker::ListedBlob *TouchFrameMaker::blobOf(const TouchKey &key) const
{
    for (const ListedBlob &b : m_blobs)
        if (b.key == key)
            return &b;
    return nullptr;
}

// The client names the finger when the cursor was listed before the blob's frame; a tracker that sends the
// blob first has its finger listed only afterwards, which the fingers kept here catch.
bool TouchFrameMaker::outlinesAFinger(const ListedBlob &blob) const
{
    // A blob outlines a finger when the client named one or when its key is among the fingers down
    // now.
    return blob.fingerId >= 0 || std::find(m_fingers.begin(), m_fingers.end(), blob.key) != m_fingers.end();
}

// The scene as drawn: objects and blobs of their own placed as the touches are. Blobs of their own are
// numbered from 1 in the order they came, the lowest number free first.
ContactScene TouchFrameMaker::scene()
{
    ContactScene scene;
    scene.objects.reserve(m_objects.size());
    for (const ListedObject &o : m_objects) {
        const QPointF at = m_placement.place({o.tracker.x, o.tracker.y});
        scene.objects.push_back({o.tracker.classId, at.x(), at.y(), m_placement.placeAngle(o.tracker.angle)});
    }
    // Numbers already held by blobs that are still contacts of their own are kept, so those blobs
    // keep their labels from scene to scene.
    std::vector<int> taken;
    for (const ListedBlob &b : m_blobs)
        if (b.number > 0 && !outlinesAFinger(b))
            taken.push_back(b.number);
    for (ListedBlob &b : m_blobs) {
        if (outlinesAFinger(b)) {
            // An outline loses its number and is not drawn; if it becomes a contact of its own
            // again, it gets a fresh number.
            b.number = 0;
            continue;
        }
        if (b.number == 0) {
            // Takes the smallest free number from 1. With taken {1, 3} a new blob gets 2, and the
            // next one gets 4.
            int number = 1;
            while (std::find(taken.begin(), taken.end(), number) != taken.end())
                ++number;
            b.number = number;
            taken.push_back(number);
        }
        const QPointF at = m_placement.place({b.tracker.x, b.tracker.y});
        scene.blobs.push_back({b.number, at.x(), at.y(), b.tracker.width, b.tracker.height,
                               m_placement.placeAngle(b.tracker.angle)});
    }
    return scene;
}
