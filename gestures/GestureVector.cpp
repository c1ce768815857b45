#include "gestures/GestureVector.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfTurnDegrees = 180.0;
constexpr double fullTurnDegrees = 360.0;
// Angles beyond this on opposite sides are taken to lie across the +-180 seam.
constexpr double seamSideDegrees = 90.0;

} // namespace

double GestureVector::angleTo(GestureVector o) const
{
    const GestureVector u = o.normalized();
    const GestureVector t = normalized();
    // Rounding can push the dot product of two equal directions just past 1, where acos has no value.
    const double c = clampToRange(t.x * u.x + t.y * u.y, -1.0, 1.0);
    return std::acos(c) * halfTurnDegrees / pi;
}

double angleDifference(double a, double b)
{
    if (a < -seamSideDegrees && b > seamSideDegrees)
        return (a + fullTurnDegrees) - b;
    if (a > seamSideDegrees && b < -seamSideDegrees)
        return a - (b + fullTurnDegrees);
    return a - b;
}
