#pragma once

#include <chrono>
#include <cstdint>

// The arrival times a touch source stamps on a frame when nothing before it measured them.
namespace TouchClock {

// Microseconds on the monotonic clock.
inline std::int64_t steadyNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Microseconds since the Unix epoch.
inline std::int64_t wallNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace TouchClock
