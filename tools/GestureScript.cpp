#include "tools/GestureScript.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuioplay {

namespace {

// Hand proportions and timings of an adult hand on a table-sized surface, in normalized units and ms.
constexpr Point centre{0.5, 0.5};
constexpr double fingerSpacing = 0.05;     // between neighbouring fingertips of one hand
constexpr double tapHoldMs = 90.0;         // a quick tap
constexpr double tapWobble = 0.0012;       // a fingertip rolls a little even in a tap
constexpr double pressHoldMs = 1200.0;     // a deliberate long press
constexpr double pressTremor = 0.0004;     // a held finger is never perfectly still
constexpr double strokeMs = 700.0;         // a one-finger drag
constexpr double dragDistance = 0.35;
constexpr double pinchMs = 650.0;          // a two-finger pinch or spread
constexpr double pinchNear = 0.08;         // fingertip separation when pinched
constexpr double pinchFar = 0.40;          // ... and when spread
constexpr double rotateMs = 800.0;
constexpr double rotateRadius = 0.11;
constexpr double rotateTurnDegrees = 90.0;
constexpr double swipeMs = 380.0;          // swipes are brisk
constexpr double swipeDistance = 0.35;
constexpr double landingStaggerMs = 18.0;  // fingers of one hand never land in the same instant
constexpr double settleMs = 60.0;          // a finger rests briefly before it starts to move
constexpr double liftDelayMs = 50.0;       // and after it stops, before it lifts
constexpr double handNear = 0.07;          // radius of a closed hand's fingertips
constexpr double handFar = 0.20;           // ... of an open hand
constexpr double handMs = 650.0;

// Smooth start and stop, the velocity profile of a reaching movement.
double ease(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double progress(double ms, double startMs, double lengthMs)
{
    return ease((ms - startMs) / lengthMs);
}

Point along(Point from, Point to, double s)
{
    return {from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s};
}

Point polar(Point c, double radius, double degrees)
{
    const double r = degrees * std::numbers::pi / 180.0;
    return {c.x + radius * std::cos(r), c.y + radius * std::sin(r)};
}

// A slow, small circle: the tremor of a resting fingertip.
Point tremor(Point p, double amplitude, double ms, double phase)
{
    const double w = ms / 90.0 + phase;
    return {p.x + amplitude * std::sin(w), p.y + amplitude * std::cos(w * 1.3)};
}

FingerTrack still(Point p, double downMs, double upMs)
{
    return {downMs, upMs, [p](double) { return p; }};
}

GestureScript tap()
{
    return {"tap", {{0.0, tapHoldMs, [](double ms) { return tremor(centre, tapWobble, ms, 0.0); }}}};
}

GestureScript drag()
{
    const Point from{0.3, 0.45};
    const Point to{from.x + dragDistance, from.y + 0.06};
    return {"drag", {{0.0, settleMs + strokeMs + liftDelayMs, [=](double ms) {
                          return along(from, to, progress(ms, settleMs, strokeMs));
                      }}}};
}

GestureScript press()
{
    return {"press", {{0.0, pressHoldMs, [](double ms) { return tremor(centre, pressTremor, ms, 0.0); }}}};
}

GestureScript twoFingerTap()
{
    const Point a{centre.x - fingerSpacing * 0.6, centre.y};
    const Point b{centre.x + fingerSpacing * 0.6, centre.y + 0.01};
    return {"two-finger-tap",
            {still(a, 0.0, tapHoldMs + 30.0), still(b, landingStaggerMs, tapHoldMs + landingStaggerMs + 20.0)}};
}

GestureScript pressAndTap()
{
    // The index finger rests; the middle finger taps beside it, then the index finger lifts.
    constexpr double secondDownMs = 180.0;
    constexpr double secondUpMs = 430.0;
    constexpr double firstUpMs = 900.0;
    const Point held{centre.x - 0.04, centre.y};
    const Point tapper{centre.x + 0.04, centre.y - 0.01};
    return {"press-and-tap", {still(held, 0.0, firstUpMs), still(tapper, secondDownMs, secondUpMs)}};
}

// Two fingertips on a line through the centre at angleDegrees, separated by from and then by to.
GestureScript zoom(const char *name, double from, double to)
{
    constexpr double angleDegrees = 25.0;
    auto finger = [=](double side, double share, double downMs) {
        return FingerTrack{downMs, settleMs + pinchMs + liftDelayMs, [=](double ms) {
                               // One finger usually does a little more of the work than the other.
                               const double s = progress(ms, settleMs, pinchMs);
                               const double half = (from + (to - from) * s) * 0.5;
                               return polar(centre, half * share, angleDegrees + side);
                           }};
    };
    return {name, {finger(180.0, 1.1, 0.0), finger(0.0, 0.9, landingStaggerMs)}};
}

// Thumb and index finger turning about their midpoint; a positive turn is clockwise on a y-down screen.
GestureScript rotate(const char *name, double turnDegrees)
{
    auto finger = [=](double startDegrees, double downMs) {
        return FingerTrack{downMs, settleMs + rotateMs + liftDelayMs, [=](double ms) {
                               const double s = progress(ms, settleMs, rotateMs);
                               // The grip opens slightly while the hand turns.
                               const double radius = rotateRadius * (1.0 + 0.04 * s);
                               return polar(centre, radius, startDegrees + turnDegrees * s);
                           }};
    };
    return {name, {finger(200.0, 0.0), finger(20.0, landingStaggerMs)}};
}

GestureScript twoFingerDrag()
{
    const Point shift{0.25, 0.18};
    auto finger = [=](Point start, double downMs) {
        return FingerTrack{downMs, settleMs + strokeMs + liftDelayMs, [=](double ms) {
                               return along(start, {start.x + shift.x, start.y + shift.y},
                                            progress(ms, settleMs, strokeMs));
                           }};
    };
    return {"two-finger-drag", {finger({0.33, 0.35}, 0.0), finger({0.33 + fingerSpacing * 1.2, 0.34},
                                                                  landingStaggerMs)}};
}

// k fingers side by side, across the direction of travel, sweeping over the surface.
GestureScript swipe(std::string name, int k, Point direction)
{
    const Point across{-direction.y, direction.x};
    const Point start{centre.x - direction.x * swipeDistance * 0.5, centre.y - direction.y * swipeDistance * 0.5};
    std::vector<FingerTrack> fingers;
    for (int i = 0; i < k; ++i) {
        const double offset = (i - (k - 1) * 0.5) * fingerSpacing;
        // Middle fingers are longer: the fingertips form a slight arc.
        const double reach = (i == 0 || i == k - 1) ? -0.012 : 0.0;
        const Point p{start.x + across.x * offset + direction.x * reach,
                      start.y + across.y * offset + direction.y * reach};
        const double downMs = i * landingStaggerMs;
        const double moveStartMs = settleMs + (k - 1) * landingStaggerMs;
        fingers.push_back({downMs, moveStartMs + swipeMs + liftDelayMs + i * 8.0, [=](double ms) {
                               const double s = progress(ms, moveStartMs, swipeMs);
                               return Point{p.x + direction.x * swipeDistance * s,
                                            p.y + direction.y * swipeDistance * s};
                           }});
    }
    return {std::move(name), std::move(fingers)};
}

// Thumb and four fingers around the hand's centre, closing or opening together.
GestureScript hand(const char *name, double from, double to)
{
    // Fingertip directions of a right hand seen from above: thumb low left, little finger right.
    static constexpr double fingerDegrees[] = {150.0, 250.0, 280.0, 310.0, 345.0};
    std::vector<FingerTrack> fingers;
    for (int i = 0; i < 5; ++i) {
        const double downMs = i * landingStaggerMs;
        const double moveStartMs = settleMs + 4 * landingStaggerMs;
        const double degrees = fingerDegrees[i];
        fingers.push_back({downMs, moveStartMs + handMs + liftDelayMs, [=](double ms) {
                               const double s = progress(ms, moveStartMs, handMs);
                               return polar(centre, from + (to - from) * s, degrees);
                           }});
    }
    return {name, std::move(fingers)};
}

std::vector<GestureScript> makeGestures()
{
    std::vector<GestureScript> all{
        tap(), drag(), press(), twoFingerTap(), pressAndTap(),
        zoom("zoom-spread", pinchNear, pinchFar), zoom("zoom-pinch", pinchFar, pinchNear),
        rotate("rotate-cw", rotateTurnDegrees), rotate("rotate-ccw", -rotateTurnDegrees),
        twoFingerDrag(),
    };
    const std::pair<const char *, Point> directions[] = {
        {"left", {-1.0, 0.0}}, {"right", {1.0, 0.0}}, {"up", {0.0, -1.0}}, {"down", {0.0, 1.0}}};
    for (int k : {3, 4})
        for (const auto &[word, direction] : directions)
            all.push_back(swipe("swipe" + std::to_string(k) + "-" + word, k, direction));
    all.push_back(hand("hand-spread", handNear, handFar));
    all.push_back(hand("hand-pinch", handFar, handNear));
    return all;
}

} // namespace

double GestureScript::durationMs() const
{
    double end = 0.0;
    for (const FingerTrack &f : fingers)
        end = std::max(end, f.upMs);
    return end;
}

const std::vector<GestureScript> &builtInGestures()
{
    static const std::vector<GestureScript> gestures = makeGestures();
    return gestures;
}

const GestureScript *findGesture(const std::string &name)
{
    for (const GestureScript &g : builtInGestures())
        if (g.name == name)
            return &g;
    return nullptr;
}

} // namespace tuioplay
