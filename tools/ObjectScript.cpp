#include "tools/ObjectScript.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuioplay {

namespace {

constexpr double fullTurnRadians = 2.0 * std::numbers::pi;
constexpr double degreesToRadians = std::numbers::pi / 180.0;
constexpr double placeStaggerMs = 250.0; // one hand puts the tokens down one after another
constexpr double settleMs = 150.0;       // a token rests a moment before it is moved
constexpr double liftDelayMs = 200.0;    // and after it, before it is taken away
constexpr double turnMs = 1500.0;
constexpr double slideMs = 1400.0;
constexpr double placeHoldMs = 900.0;
constexpr double wobbleRadians = 0.004; // a hand on a token never holds it perfectly still

double ease(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double wrapped(double radians)
{
    const double r = std::fmod(radians, fullTurnRadians);
    return r < 0.0 ? r + fullTurnRadians : r;
}

// A token put down at (x, y) with startDegrees, turned by turnDegrees while held in place.
ObjectTrack turning(std::int32_t classId, double x, double y, double startDegrees, double turnDegrees,
                    double downMs)
{
    return {classId, downMs, downMs + settleMs + turnMs + liftDelayMs, [=](double ms) {
                const double s = ease((ms - downMs - settleMs) / turnMs);
                return ObjectPose{x, y, wrapped((startDegrees + turnDegrees * s) * degreesToRadians)};
            }};
}

// A token pushed from one place to another, turning by turnDegrees on the way.
ObjectTrack sliding(std::int32_t classId, ObjectPose from, ObjectPose to, double turnDegrees, double downMs)
{
    return {classId, downMs, downMs + settleMs + slideMs + liftDelayMs, [=](double ms) {
                const double s = ease((ms - downMs - settleMs) / slideMs);
                return ObjectPose{from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s,
                                  wrapped(from.angle + turnDegrees * degreesToRadians * s)};
            }};
}

// A token put down and left alone, but for the hand's wobble.
ObjectTrack placed(std::int32_t classId, double x, double y, double degrees, double downMs, double upMs)
{
    return {classId, downMs, upMs, [=](double ms) {
                return ObjectPose{x, y, wrapped(degrees * degreesToRadians + wobbleRadians * std::sin(ms / 120.0))};
            }};
}

std::vector<ObjectScript> makeScripts()
{
    return {
        {"objects-turn",
         {turning(3, 0.35, 0.45, 10.0, 120.0, 0.0), turning(12, 0.65, 0.55, 300.0, -90.0, placeStaggerMs)}},
        {"objects-slide",
         {sliding(7, {0.2, 0.3, 0.0}, {0.75, 0.4, 0.0}, 45.0, 0.0),
          sliding(21, {0.6, 0.2, 3.0}, {0.45, 0.75, 3.0}, -30.0, placeStaggerMs)}},
        {"objects-place",
         {placed(0, 0.3, 0.5, 0.0, 0.0, 3 * placeStaggerMs + placeHoldMs),
          placed(1, 0.5, 0.5, 90.0, placeStaggerMs, 3 * placeStaggerMs + placeHoldMs),
          placed(2, 0.7, 0.5, 225.0, 2 * placeStaggerMs, 3 * placeStaggerMs + placeHoldMs)}},
    };
}

} // namespace

double ObjectScript::durationMs() const
{
    double end = 0.0;
    for (const ObjectTrack &o : objects)
        end = std::max(end, o.upMs);
    return end;
}

const std::vector<ObjectScript> &builtInObjectScripts()
{
    static const std::vector<ObjectScript> scripts = makeScripts();
    return scripts;
}

const ObjectScript *findObjectScript(const std::string &name)
{
    for (const ObjectScript &s : builtInObjectScripts())
        if (s.name == name)
            return &s;
    return nullptr;
}

} // namespace tuioplay
