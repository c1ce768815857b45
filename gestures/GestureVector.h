#pragma once

#include <cmath>

// Two-component vector of the gesture engine: normalized touch positions and motions, pixel positions,
// directions. Every operation returns a new value and leaves its operands unchanged.
struct GestureVector
{
    double x = 0.0;
    double y = 0.0;

    GestureVector plus(const GestureVector &o) const { return {x + o.x, y + o.y}; }
    GestureVector minus(const GestureVector &o) const { return {x - o.x, y - o.y}; }
    GestureVector scaled(double s) const { return {x * s, y * s}; }
    double dot(const GestureVector &o) const { return x * o.x + y * o.y; }
    double distanceTo(const GestureVector &o) const { return minus(o).length(); }
    double length() const { return std::sqrt(x * x + y * y); }

    // The zero vector stays zero, so a still touch has no direction and every dot product with it is 0.
    GestureVector normalized() const
    {
        const double len = length();
        if (len == 0.0)
            return {};
        const double r = 1.0 / len;
        return {x * r, y * r};
    }

    // Unsigned angle to o in degrees, 0 to 180; 90 when either vector is zero.
    double angleTo(GestureVector o) const;

    bool operator==(const GestureVector &) const = default;
};

// a - b in degrees, taken across the +-180 seam for angles on opposite sides of it.
double angleDifference(double a, double b);

inline double interpolate(double t, double a, double b)
{
    return a + (b - a) * t;
}

// Linear map of v from [inLow, inHigh] onto [outLow, outHigh], without clamping.
inline double mapRange(double v, double inLow, double inHigh, double outLow, double outHigh)
{
    return outLow + (v - inLow) / (inHigh - inLow) * (outHigh - outLow);
}

// Lower bound tested first; NaN passes through unchanged.
inline double clampToRange(double v, double lo, double hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}
