/*
 * Applies the placement: a position is flipped, then moved by the correction when there is one; an
 * angle is only flipped and wrapped.
 */
#include "pipeline/TouchPlacement.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double fullTurnRadians = 2.0 * std::numbers::pi;

} // namespace

QPointF TouchPlacement::place(QPointF tracker) const
{
    const QPointF flipped(flipX ? 1.0 - tracker.x() : tracker.x(), flipY ? 1.0 - tracker.y() : tracker.y());
    return correction ? correction->map(flipped).value_or(flipped) : flipped;
}

double TouchPlacement::placeAngle(double radians) const
{
    if (flipX)
        radians = std::numbers::pi - radians;
    if (flipY)
        radians = -radians;
    const double wrapped = std::fmod(radians, fullTurnRadians);
    // fmod keeps the sign, so -pi/2 becomes 3 pi/2.
    return wrapped < 0.0 ? wrapped + fullTurnRadians : wrapped;
}
