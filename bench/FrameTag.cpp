/*
 * Maps a frame index to two grid coordinates and back: its high and low base-4096 digits each
 * become 0.25 plus digit/8192.
 */
#include "bench/FrameTag.h"

#include <cmath>

namespace {

constexpr std::int64_t digitBase = 4096; // index = high * digitBase + low
constexpr double unitsPerOne = 8192.0;    // coordinate step 1/8192
constexpr double origin = 0.25;

double coordinate(std::int64_t digit)
{
    return origin + static_cast<double>(digit) / unitsPerOne;
}

// The digit a coordinate carries, or -1 when it is not on the grid.
std::int64_t digit(double coordinateValue)
{
    const double units = (coordinateValue - origin) * unitsPerOne;
    const double rounded = std::round(units);
    // Off-grid values and digits below 0 or at 4096 and above are rejected, so decode returns -1
    // for an untagged position.
    if (rounded != units || rounded < 0.0 || rounded >= static_cast<double>(digitBase))
        return -1;
    return static_cast<std::int64_t>(rounded);
}

} // namespace

FrameTag::Position FrameTag::encode(std::int64_t index)
{
    // Negative or too-large indices wrap into [0, capacity); index 4097 gives digits 1 and 1, so x
    // = y = 0.25 + 1/8192.
    const std::int64_t wrapped = ((index % capacity) + capacity) % capacity;
    return {static_cast<float>(coordinate(wrapped / digitBase)), static_cast<float>(coordinate(wrapped % digitBase))};
}

std::int64_t FrameTag::decode(double x, double y)
{
    const std::int64_t high = digit(x);
    const std::int64_t low = digit(y);
    if (high < 0 || low < 0)
        return -1;
    return high * digitBase + low;
}
