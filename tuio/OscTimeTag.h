#pragma once

#include <cstdint>
#include <optional>

namespace TUIO {

// An OSC time tag (NTP format: seconds since 1900 in the high 32 bits, a binary fraction of a second in the
// low 32) as microseconds since the Unix epoch, the fraction rounded to the nearest microsecond. None for 1,
// which means "immediately" and names no time.
std::optional<std::int64_t> unixMicrosecondsOf(std::uint64_t oscTimeTag);

} // namespace TUIO
