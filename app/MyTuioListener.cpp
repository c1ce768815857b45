#include "app/MyTuioListener.h"

#include "app/ContactSceneFeed.h"
#include "canvas/QPaintWidget.h"
#include "touch/TouchClock.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Room for the changes of a frame of this many cursors, at least, before the list grows.
constexpr std::size_t expectedCursorsPerFrame = 16;

constexpr double fullTurnRadians = 2.0 * std::numbers::pi;

double flipped(double normalized, bool flip)
{
    return flip ? 1.0 - normalized : normalized;
}

} // namespace

MyTuioListener::MyTuioListener() = default;

MyTuioListener::~MyTuioListener() = default;

void MyTuioListener::objectAdded(TUIO::TuioObject *object)
{
    m_objects.push_back({object, markerOf(*object)});
    m_contactsChanged = true;
}

void MyTuioListener::objectUpdated(TUIO::TuioObject *object)
{
    const auto found = std::find_if(m_objects.begin(), m_objects.end(),
                                    [object](const ListedObject &o) { return o.record == object; });
    if (found == m_objects.end())
        return;
    found->marker = markerOf(*object);
    m_contactsChanged = true;
}

void MyTuioListener::objectRemoved(TUIO::TuioObject *object)
{
    m_contactsChanged |= std::erase_if(m_objects, [object](const ListedObject &o) { return o.record == object; }) > 0;
}

void MyTuioListener::cursorAdded(TUIO::TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchDown, *cursor);
}

void MyTuioListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchMove, *cursor);
}

void MyTuioListener::cursorRemoved(TUIO::TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchUp, *cursor);
}

void MyTuioListener::blobAdded(TUIO::TuioBlob *blob)
{
    ListedBlob listed;
    listed.record = blob;
    noteBlob(listed, *blob);
    m_blobs.push_back(std::move(listed));
    m_contactsChanged = true;
}

void MyTuioListener::blobUpdated(TUIO::TuioBlob *blob)
{
    const auto found = std::find_if(m_blobs.begin(), m_blobs.end(),
                                    [blob](const ListedBlob &b) { return b.record == blob; });
    if (found == m_blobs.end())
        return;
    noteBlob(*found, *blob);
    m_contactsChanged = true;
}

void MyTuioListener::blobRemoved(TUIO::TuioBlob *blob)
{
    m_contactsChanged |= std::erase_if(m_blobs, [blob](const ListedBlob &b) { return b.record == blob; }) > 0;
}

void MyTuioListener::frameInfo(const TUIO::TuioFrameInfo &info)
{
    // The blobs of this frame learn their source now: the callbacks came before.
    for (ListedBlob &b : m_blobs) {
        if (!b.sourceKnown) {
            b.source = info.source;
            b.sourceKnown = true;
        }
    }
    m_frame.source = info.source;
    m_frame.frameNumber = info.frameNumber;
    m_frame.trackerTimeUs = info.timeTagUs;
    m_frame.arrivalUs = info.arrivalUs;
    m_frame.arrivalWallUs = info.arrivalWallUs;
    m_frameInfoGiven = true;
}

// Called at the end of every accepted frame; a frame without cursor changes posts nothing.
void MyTuioListener::frameCommitted(TUIO::TimeStamp)
{
    for (ListedBlob &b : m_blobs)
        b.sourceKnown = true; // a frame without info: the source stays unnamed
    sizeFingers();
    if (!m_frame.changes.empty()) {
        if (!m_frameInfoGiven) {
            m_frame.arrivalUs = TouchClock::steadyNowUs();
            m_frame.arrivalWallUs = TouchClock::wallNowUs();
        }
        m_lastFrameSize = m_frame.changes.size();
        canvas->postTouchFrame(std::move(m_frame));
    }
    m_frame = {};
    m_frameSessions.clear();
    m_frameInfoGiven = false;
    if (m_contactsChanged)
        publishContacts();
    m_contactsChanged = false;
}

void MyTuioListener::sizeFingers()
{
    for (std::size_t i = 0; i < m_frame.changes.size(); ++i) {
        TouchChange &change = m_frame.changes[i];
        FingerKey key{m_frame.source, m_frameSessions[i]};
        switch (change.phase) {
        case TouchInputKind::TouchDown:
            m_fingers.push_back(std::move(key));
            m_contactsChanged = true; // a blob alone so far may outline this finger
            break;
        case TouchInputKind::TouchMove:
            break;
        case TouchInputKind::TouchUp:
            std::erase(m_fingers, key);
            m_contactsChanged = true;
            continue;
        }
        if (const ListedBlob *blob = blobOf(m_frame.source, m_frameSessions[i])) {
            change.width = blob->outline.width;
            change.height = blob->outline.height;
            change.angle = blob->outline.angle;
        }
    }
}

const MyTuioListener::ListedBlob *MyTuioListener::blobOf(const std::string &source, std::int32_t sessionId) const
{
    for (const ListedBlob &b : m_blobs)
        if (b.sessionId == sessionId && b.source == source)
            return &b;
    return nullptr;
}

// The client names the finger when the cursor was listed before the blob's frame; a tracker that sends the
// blob first has its finger listed only afterwards, which the fingers kept here catch.
bool MyTuioListener::outlinesAFinger(const ListedBlob &blob) const
{
    return blob.fingerId >= 0
           || std::find(m_fingers.begin(), m_fingers.end(), FingerKey{blob.source, blob.sessionId}) != m_fingers.end();
}

void MyTuioListener::publishContacts()
{
    ContactScene scene;
    scene.objects.reserve(m_objects.size());
    for (const ListedObject &o : m_objects)
        scene.objects.push_back(o.marker);
    // Blobs of their own are numbered from 1 in the order they came, the lowest number free first.
    std::vector<int> taken;
    for (const ListedBlob &b : m_blobs)
        if (b.outline.number > 0 && !outlinesAFinger(b))
            taken.push_back(b.outline.number);
    for (ListedBlob &b : m_blobs) {
        if (outlinesAFinger(b)) {
            b.outline.number = 0;
            continue;
        }
        if (b.outline.number == 0) {
            int number = 1;
            while (std::find(taken.begin(), taken.end(), number) != taken.end())
                ++number;
            b.outline.number = number;
            taken.push_back(number);
        }
        scene.blobs.push_back(b.outline);
    }
    if (scene == m_published)
        return;
    m_published = scene;
    if (contacts)
        contacts->publish(std::move(scene));
}

// The cursor's current position, read straight from the record: position() would also read the clock to
// stamp a point that is thrown away, once per cursor event on the receiving thread. A lift keeps the last one.
void MyTuioListener::addChange(TouchInputKind phase, const TUIO::TuioCursor &cursor)
{
    if (m_frame.changes.empty())
        m_frame.changes.reserve(std::max(expectedCursorsPerFrame, m_lastFrameSize));
    QPointF at(flipped(cursor.x(), flipX), flipped(cursor.y(), flipY));
    if (correction)
        at = correction->map(at).value_or(at);
    m_frame.changes.push_back({phase, cursor.fingerId(), at.x(), at.y()});
    m_frameSessions.push_back(cursor.sessionId());
}

ObjectMarker MyTuioListener::markerOf(const TUIO::TuioObject &object) const
{
    return {object.symbolId(), flipped(object.x(), flipX), flipped(object.y(), flipY), flippedAngle(object.angle())};
}

// Mirrored, a direction turns the other way: across x an angle a points to pi - a, across y to -a.
double MyTuioListener::flippedAngle(double radians) const
{
    if (flipX)
        radians = std::numbers::pi - radians;
    if (flipY)
        radians = -radians;
    const double wrapped = std::fmod(radians, fullTurnRadians);
    return wrapped < 0.0 ? wrapped + fullTurnRadians : wrapped;
}

void MyTuioListener::noteBlob(ListedBlob &listed, const TUIO::TuioBlob &blob) const
{
    listed.sessionId = blob.sessionId();
    listed.fingerId = blob.fingerId();
    const int number = listed.outline.number;
    listed.outline = {number,           flipped(blob.x(), flipX), flipped(blob.y(), flipY),
                      blob.width(),     blob.height(),            flippedAngle(blob.angle())};
}
