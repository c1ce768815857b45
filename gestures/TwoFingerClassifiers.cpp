// The two-finger transform classifiers: Zoom, Rotate and TwoFingerDrag. They compete for the same two
// moving touches, so the motion that earns one of them its full +1 costs the other two up to -1 each.
#include "gestures/GestureCatalog.h"

#include <cmath>

namespace {

constexpr double fullAgreement = 1.0;     // score increment of a cycle that matches the gesture exactly
constexpr double fullDisagreement = -1.0; // score increment of a cycle that contradicts it

constexpr double degreesPerRadian = 57.29577951308232;

// Zoom: motions whose cosine is at or below this are "opposed enough" not to be penalised as parallel
// (about 113.6 degrees apart); at the upper bound they are parallel and the zoom score is -1.
constexpr double zoomParallelCosLow = -0.4;
constexpr double zoomParallelCosHigh = 1.0;
constexpr double zoomDeltaTravelScale = 3.0; // zoomDelta per unit of normalized travel

// Rotate: turns up to turnDeadZoneDeg per cycle are jitter; the strength is full from 0.6 degrees on.
constexpr double turnDeadZoneDeg = 0.1;
constexpr double turnStrengthPerDeg = 2.0;
// |t0 + t1| up to radialPenaltyStart is a turn; at radialPenaltyEnd both touches move straight along the line.
constexpr double radialPenaltyStart = 0.8;
constexpr double radialPenaltyEnd = 2.0;
// Motion cosine up to parallelPenaltyStart (about 72.5 degrees apart) is a turn; parallel motion is a drag.
constexpr double parallelPenaltyStart = 0.3;
constexpr double parallelPenaltyEnd = 1.0;
constexpr double rotationDeltaScale = 4.2; // rotationDelta per degree of turn

// TwoFingerDrag: the mean of this cycle's motion and the eight stored ones.
constexpr double dragSmoothingWeight = 0.1111111111111111;
constexpr double meanOfTwo = 0.5;

static_assert(GestureEngine::motionHistorySize == 8, "the drag smoothing weight is one ninth");

// The engine zeroes motions below its threshold, so an exact zero means "did not move".
bool isStill(const GestureVector &motion)
{
    return motion.x == 0.0 && motion.y == 0.0;
}

// Direction of v in degrees from +y (down the screen) towards +x, in (-180, 180]. The zero vector gives 0,
// which keeps touches at the same point finite.
double headingDegrees(const GestureVector &v)
{
    return std::atan2(v.x, v.y) * degreesPerRadian;
}

// 0 up to the dead zone, 1 from 0.6 degrees per cycle on.
double turnStrength(double turnDeg)
{
    return clampToRange(turnStrengthPerDeg * (std::abs(turnDeg) - turnDeadZoneDeg), 0.0, 1.0);
}

} // namespace

template <>
double GestureEngine::classify<GestureKind::Zoom>(const CycleInput &cycle, GestureResult &result)
{
    const Slots &current = cycle.current;
    const Slots &reference = cycle.reference;
    const GestureVector &p0 = current[0];
    const GestureVector &p1 = current[1];
    const GestureVector &q0 = reference[0];
    const GestureVector &q1 = reference[1];
    const GestureVector &v0 = cycle.motion[0];
    const GestureVector &v1 = cycle.motion[1];
    const bool still0 = isStill(v0);
    const bool still1 = isStill(v1);

    // Moving along the line between the touches agrees with a zoom; moving across it disagrees.
    const GestureVector axis = p1.minus(p0).normalized();
    const auto radialAgreement = [&axis](const GestureVector &v, bool still) {
        if (still)
            return 0.0;
        return mapRange(std::abs(v.normalized().dot(axis)), 0.0, 1.0, fullDisagreement, fullAgreement);
    };
    const double radial = (radialAgreement(v0, still0) + radialAgreement(v1, still1)) * meanOfTwo;

    // Touches moving the same way are a drag, not a zoom, however well they follow the line.
    double parallelism = 0.0;
    if (!still0 && !still1) {
        const double cosine = v0.normalized().dot(v1.normalized());
        parallelism = clampToRange(mapRange(cosine, zoomParallelCosLow, zoomParallelCosHigh, 0.0, 1.0), 0.0, 1.0);
    }

    const double scoreDelta = interpolate(parallelism, radial, fullDisagreement);

    const double travel = p1.distanceTo(q1) + p0.distanceTo(q0);
    const bool pinching = q0.distanceTo(q1) > p0.distanceTo(p1);
    result.zoomDelta = (pinching ? -zoomDeltaTravelScale : zoomDeltaTravelScale) * travel;
    return scoreDelta;
}

template <>
double GestureEngine::classify<GestureKind::Rotate>(const CycleInput &cycle, GestureResult &result)
{
    const Slots &current = cycle.current;
    const Slots &reference = cycle.reference;
    const GestureVector &p0 = current[0];
    const GestureVector &p1 = current[1];
    const GestureVector &q0 = reference[0];
    const GestureVector &q1 = reference[1];
    const GestureVector dir0 = cycle.motion[0].normalized();
    const GestureVector dir1 = cycle.motion[1].normalized();

    // The turn of the connecting line, and the turn of touch 1 about where touch 0 is now. The second one
    // is what notices a turn about a still touch 0 as strongly as a turn about the midpoint.
    const double lineTurn = angleDifference(headingDegrees(p0.minus(p1)), headingDegrees(q0.minus(q1)));
    const double pivotTurn = angleDifference(headingDegrees(p1.minus(p0)), headingDegrees(q1.minus(p0)));
    const double lineStrength = turnStrength(lineTurn);
    const double turn = (lineStrength * lineStrength + turnStrength(pivotTurn)) * meanOfTwo;

    // Touches moving straight towards or away from each other are a zoom.
    const double towards = dir0.dot(p1.minus(p0).normalized()) + dir1.dot(p0.minus(p1).normalized());
    const double radialPenalty =
        clampToRange(mapRange(std::abs(towards), radialPenaltyStart, radialPenaltyEnd, 1.0, 0.0), 0.0, 1.0);
    // Touches moving the same way are a drag.
    const double parallelPenalty =
        clampToRange(mapRange(dir0.dot(dir1), parallelPenaltyStart, parallelPenaltyEnd, 1.0, 0.0), 0.0, 1.0);

    const double clean = radialPenalty * parallelPenalty;
    const double offset = mapRange(clean, 0.0, 1.0, fullDisagreement, 0.0);
    const double scoreDelta = interpolate(-offset, turn, fullDisagreement);

    // The larger turn, the pivot turn when they are equal in size.
    const double reported = std::abs(pivotTurn) < std::abs(lineTurn) ? lineTurn : pivotTurn;
    result.rotationDelta = rotationDeltaScale * reported;
    return scoreDelta;
}

template <>
double GestureEngine::classify<GestureKind::TwoFingerDrag>(const CycleInput &cycle, GestureResult &result)
{
    const GestureVector &v0 = cycle.motion[0];
    const GestureVector &v1 = cycle.motion[1];

    // The cosine between the two motions; a still touch has no direction and scores 0.
    const double scoreDelta = v0.normalized().dot(v1.normalized());

    // Smooth over the last nine cycles so the reported motion does not jitter; cleared entries count as zero,
    // so the motion builds up over the first cycles after the touch set changes.
    const GestureVector mean = v0.plus(v1).scaled(meanOfTwo);
    GestureVector sum = mean;
    for (const GestureVector &past : m_motionHistory)
        sum = sum.plus(past);
    const GestureVector smoothed = sum.scaled(dragSmoothingWeight);

    for (std::size_t i = m_motionHistory.size() - 1; i > 0; --i)
        m_motionHistory[i] = m_motionHistory[i - 1];
    m_motionHistory[0] = mean;

    result.motion = {smoothed.x * m_screenWidth, smoothed.y * m_screenHeight};
    result.position = toScreen(cycle.current[0].plus(cycle.current[1]).scaled(meanOfTwo));
    return scoreDelta;
}
