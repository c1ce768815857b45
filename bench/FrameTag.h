#pragma once

#include <cstdint>

// Carries a frame's index in one cursor's position, so a receiver that sees only touch positions can tell
// which frame a touch came from. Both coordinates are multiples of 1/8192 between 0.25 and 0.75, which a
// float holds exactly, so the index survives the trip through TUIO's floats and the canvas's doubles.
class FrameTag
{
public:
    static constexpr std::int64_t capacity = std::int64_t{4096} * 4096; // distinct indices

    struct Position
    {
        float x = 0.0F;
        float y = 0.0F;
    };

    static Position encode(std::int64_t index);
    // -1 for a position that no index encodes.
    static std::int64_t decode(double x, double y);
};
