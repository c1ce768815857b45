/*
 * Converts an OSC time tag in NTP form to Unix microseconds: the high 32 bits are whole seconds,
 * the low 32 bits are scaled to microseconds with rounding, and the 1900 to 1970 offset is
 * subtracted.
 */
#include "tuio/OscTimeTag.h"

namespace TUIO {

namespace {

constexpr std::uint64_t immediatelyTimeTag = 1;
// From 1900-01-01 (NTP's era 0) to 1970-01-01.
constexpr std::int64_t secondsFrom1900To1970 = 2'208'988'800;
constexpr std::int64_t microsecondsPerSecond = 1'000'000;
constexpr int fractionBits = 32;
constexpr std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
constexpr std::uint64_t halfFraction = std::uint64_t{1} << (fractionBits - 1);

} // namespace

std::optional<std::int64_t> unixMicrosecondsOf(std::uint64_t oscTimeTag)
{
    if (oscTimeTag == immediatelyTimeTag)
        return std::nullopt;
    const auto seconds = static_cast<std::int64_t>(oscTimeTag >> fractionBits);
    // Fits: a fraction below 2^32 times 10^6 stays below 2^52.
    const auto fractionUs = static_cast<std::int64_t>(
        ((oscTimeTag & fractionMask) * static_cast<std::uint64_t>(microsecondsPerSecond) + halfFraction) >> fractionBits);
    // Example: fraction 0x80000000 gives (2^31·10^6 + 2^31) >> 32 = 500000 µs, and 2208988800
    // whole seconds give 0 Unix seconds.
    return (seconds - secondsFrom1900To1970) * microsecondsPerSecond + fractionUs;
}

} // namespace TUIO
