#include "app/MyTuioListener.h"

#include "app/ContactSceneFeed.h"
#include "canvas/QPaintWidget.h"
#include "touch/TouchClock.h"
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

void MyTuioListener::frameInfo(const TUIO::TuioFrameInfo &info)
{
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
    if (!m_frame.changes.empty()) {
        if (!m_frameInfoGiven) {
            m_frame.arrivalUs = TouchClock::steadyNowUs();
            m_frame.arrivalWallUs = TouchClock::wallNowUs();
        }
        m_lastFrameSize = m_frame.changes.size();
        canvas->postTouchFrame(std::move(m_frame));
    }
    m_frame = {};
    m_frameInfoGiven = false;
    if (m_contactsChanged && contacts) {
        ContactScene scene;
        scene.objects.reserve(m_objects.size());
        for (const ListedObject &o : m_objects)
            scene.objects.push_back(o.marker);
        contacts->publish(std::move(scene));
    }
    m_contactsChanged = false;
}

// The cursor's current position, read straight from the record: position() would also read the clock to
// stamp a point that is thrown away, once per cursor event on the receiving thread. A lift keeps the last one.
void MyTuioListener::addChange(TouchInputKind phase, const TUIO::TuioCursor &cursor)
{
    if (m_frame.changes.empty())
        m_frame.changes.reserve(std::max(expectedCursorsPerFrame, m_lastFrameSize));
    m_frame.changes.push_back({phase, cursor.fingerId(), flipped(cursor.x(), flipX), flipped(cursor.y(), flipY)});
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
