/*
 * Turns a Qt touch-screen event into one touch frame whose positions are fractions of the canvas
 * size. Each point's Qt id goes through m_numbers to a touch number kept across events, and a
 * change that gets no number is dropped. A cancelled event ends every touch still known and then
 * forgets them all. The return value says whether the frame holds any change.
 */
#include "canvas/ScreenTouches.h"

#include "touch/TouchClock.h"

#include <QTouchEvent>

#include <limits>

namespace {

constexpr int unlimitedNumbers = std::numeric_limits<int>::max();

double across(double px, int extentPx)
{
    // A canvas of zero extent gives 0 rather than a division by zero; for example, 300 px on a 600
    // px canvas gives 0.5.
    return extentPx > 0 ? px / extentPx : 0.0;
}

} // namespace

bool ScreenTouches::frameOf(const QTouchEvent &event, const QSize &canvasSize, TouchFrame &frame)
{
    // Reset first, so no change from the caller's earlier frame is carried over.
    frame = {};
    frame.origin = TouchOrigin::Screen;
    frame.arrivalUs = TouchClock::steadyNowUs();
    frame.arrivalWallUs = TouchClock::wallNowUs();
    const bool cancelled = event.type() == QEvent::TouchCancel;
    for (const QEventPoint &point : event.points()) {
        TouchChange change;
        // On cancel, every point the event names counts as lifted, whatever its own state.
        switch (cancelled ? QEventPoint::Released : point.state()) {
        case QEventPoint::Pressed:
            change.phase = TouchInputKind::TouchDown;
            break;
        case QEventPoint::Updated:
            change.phase = TouchInputKind::TouchMove;
            break;
        case QEventPoint::Released:
            change.phase = TouchInputKind::TouchUp;
            break;
        case QEventPoint::Stationary:
        case QEventPoint::Unknown:
            continue; // nothing changed
        }
        change.id = m_numbers.number(point.id(), change.phase, unlimitedNumbers);
        if (change.id == TouchNumbers<int>::none)
            continue; // a release never seen down
        const QPointF at = point.position();
        change.x = across(at.x(), canvasSize.width());
        change.y = across(at.y(), canvasSize.height());
        frame.changes.push_back(change);
    }
    if (cancelled) {
        // A cancelled touch event may not name every point that was down.
        for (const int number : m_numbers.numbers())
            frame.changes.push_back({TouchInputKind::TouchUp, number});
        // Cleared only after the releases are added, so the next event starts with no touch known.
        m_numbers.clear();
    }
    return !frame.changes.empty();
}
