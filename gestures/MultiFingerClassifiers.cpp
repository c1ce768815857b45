#include "gestures/MultiFingerClassifiers.h"

#include "gestures/GestureCatalog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr int threeFingerSwipeTouches = 3;
constexpr int fourFingerSwipeTouches = 4;
constexpr std::size_t handAreaCorners = 4;

constexpr double agreeScore = 1.0;
constexpr double disagreeScore = -1.0;
constexpr double noScore = 0.0;

// Swipe score against the widest angle between two motions: full agreement below swipeParallelAngleDeg, fading
// to nothing at swipeFadeEndAngleDeg, full disagreement from swipeOpposedAngleDeg on.
constexpr double swipeParallelAngleDeg = 20.0;
constexpr double swipeFadeEndAngleDeg = 40.0;
constexpr double swipeOpposedAngleDeg = 60.0;

// A swipe direction must lie strictly closer than this to its axis, so an exact diagonal has none.
constexpr double swipeAxisToleranceDeg = 45.0;
// The direction is reported once it has repeated in more calls in a row than this (from the 32nd call on).
constexpr int swipeSettleRepeats = 30;

// n(a)·n(b) below this means two touches moving more than about 104.5 degrees apart.
constexpr double handOpposedCosine = -0.25;

struct SwipeAxis
{
    GestureVector axis;
    SwipeDirection direction;
};

// Tested in this order; y grows down the screen, so (0, 1) is down.
constexpr std::array<SwipeAxis, 4> swipeAxes{{
    {{-1.0, 0.0}, SwipeDirection::Left},
    {{1.0, 0.0}, SwipeDirection::Right},
    {{0.0, 1.0}, SwipeDirection::Down},
    {{0.0, -1.0}, SwipeDirection::Up},
}};

int clampedCount(std::span<const GestureVector> vectors, int count)
{
    return std::clamp(count, 0, static_cast<int>(vectors.size()));
}

double swipeScore(double widestAngleDeg)
{
    if (widestAngleDeg < swipeParallelAngleDeg)
        return agreeScore;
    if (widestAngleDeg < swipeFadeEndAngleDeg)
        return agreeScore
            - (widestAngleDeg - swipeParallelAngleDeg) / (swipeFadeEndAngleDeg - swipeParallelAngleDeg);
    // Written as (end - w) so that exactly swipeFadeEndAngleDeg scores +0, not -0.
    return std::max((swipeFadeEndAngleDeg - widestAngleDeg) / (swipeOpposedAngleDeg - swipeFadeEndAngleDeg),
                    disagreeScore);
}

bool anyOpposedPair(std::span<const GestureVector> vectors, int count)
{
    const int n = clampedCount(vectors, count);
    for (int i = 0; i < n; ++i) {
        const GestureVector a = vectors[i].normalized();
        for (int j = i + 1; j < n; ++j) {
            if (a.dot(vectors[j].normalized()) < handOpposedCosine)
                return true;
        }
    }
    return false;
}

double triangleArea(const GestureVector &a, const GestureVector &b, const GestureVector &c)
{
    const GestureVector ab = b.minus(a);
    const GestureVector ac = c.minus(a);
    return 0.5 * std::abs(ab.x * ac.y - ab.y * ac.x);
}

double signedSquareRoot(double v)
{
    if (v > 0.0)
        return std::sqrt(v);
    if (v < 0.0)
        return -std::sqrt(-v);
    return 0.0;
}

} // namespace

SwipeDirection swipeDirectionOf(const GestureVector &direction)
{
    for (const SwipeAxis &candidate : swipeAxes) {
        if (direction.angleTo(candidate.axis) < swipeAxisToleranceDeg)
            return candidate.direction;
    }
    return SwipeDirection::None;
}

SwipeDirection flickDirection(const GestureVector &swipeVector, double screenWidth, double screenHeight)
{
    if (!(screenWidth > 0.0) || !(screenHeight > 0.0))
        return SwipeDirection::None;
    return swipeDirectionOf({swipeVector.x / screenWidth, swipeVector.y / screenHeight});
}

bool anyTouchStill(std::span<const GestureVector> vectors, int count)
{
    const int n = clampedCount(vectors, count);
    return std::any_of(vectors.begin(), vectors.begin() + n,
                       [](const GestureVector &v) { return v.length() == 0.0; });
}

double widestMotionAngle(std::span<const GestureVector> vectors, int count)
{
    const int n = clampedCount(vectors, count);
    double widest = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j)
            widest = std::max(widest, vectors[i].angleTo(vectors[j]));
    }
    return widest;
}

double handArea(std::span<const GestureVector> points)
{
    if (points.size() < handAreaCorners)
        return 0.0;
    const GestureVector &a = points[0];
    const GestureVector &b = points[1];
    const GestureVector &c = points[2];
    const GestureVector &d = points[3];
    // Each corner lies in three of the four triangles, so the sum covers a convex quadrilateral twice.
    return 0.5 * (triangleArea(a, b, c) + triangleArea(a, b, d) + triangleArea(a, c, d) + triangleArea(b, c, d));
}

template <>
double GestureEngine::classify<GestureKind::ThreeFingerSwipe>(const CycleInput &cycle, GestureResult &result)
{
    return classifySwipe(threeFingerSwipeTouches, cycle.motion, result);
}

template <>
double GestureEngine::classify<GestureKind::FourFingerSwipe>(const CycleInput &cycle, GestureResult &result)
{
    return classifySwipe(fourFingerSwipeTouches, cycle.motion, result);
}

// Called only with its own number of fingers, so the direction run of the other swipe is left alone.
double GestureEngine::classifySwipe(int fingers, const Slots &motion, GestureResult &result)
{
    // A resting finger is no swipe, yet its hand's direction is still followed below so the run keeps counting.
    const double scoreDelta =
        anyTouchStill(motion, fingers) ? noScore : swipeScore(widestMotionAngle(motion, fingers));

    GestureVector sum;
    for (int i = 0; i < fingers; ++i)
        sum = sum.plus(motion[i]);
    const GestureVector unitDirection = sum.normalized();
    const SwipeDirection direction = swipeDirectionOf(unitDirection);

    if (direction != m_previousSwipeDirection)
        m_swipeRepeatCount = 0;
    else if (m_swipeRepeatCount < std::numeric_limits<int>::max()) // a swipe held for ever must not overflow
        ++m_swipeRepeatCount;

    // Three fingers clear a direction that has not settled; four leave the field as the cycle started it.
    if (m_swipeRepeatCount > swipeSettleRepeats)
        result.swipeDirection = direction;
    else if (fingers == threeFingerSwipeTouches)
        result.swipeDirection = SwipeDirection::None;

    result.swipeVector = {unitDirection.x * m_screenWidth, unitDirection.y * m_screenHeight};
    m_previousSwipeDirection = direction;
    return scoreDelta;
}

template <>
double GestureEngine::classify<GestureKind::HandPinchExpand>(const CycleInput &cycle, GestureResult &result)
{
    // Any two fingers moving apart or together, whatever the others do, is the hand opening or closing;
    // fingers moving alike are a swipe instead.
    const double scoreDelta = anyOpposedPair(cycle.motion, cycle.touchCount) ? agreeScore : disagreeScore;

    // The sign of the area change tells spread from pinch; only the first four fingers span the area.
    result.zoomDelta = signedSquareRoot(handArea(cycle.current) - handArea(cycle.reference));
    return scoreDelta;
}
