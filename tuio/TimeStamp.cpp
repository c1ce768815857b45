#include "tuio/TimeStamp.h"

#include <atomic>
#include <chrono>

namespace TUIO {

namespace {

constexpr std::int64_t millisecondsPerSecond = 1000;
constexpr std::int32_t microsecondsPerMillisecond = 1000;
constexpr std::int32_t microsecondsPerSecond = 1000000;

std::int64_t steadyMilliseconds()
{
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

// Process-wide: every client of the process shares one session clock, and the receiving threads read it.
std::atomic<TimeStamp::MillisecondClock> s_clock{&steadyMilliseconds};
std::atomic<TimeStamp> s_sessionStart{TimeStamp()};

} // namespace

std::int32_t TimeStamp::inMilliseconds() const
{
    // In 64 bits, then wrapped to 32: a session time past 24.8 days overflows the 32-bit product, and signed
    // overflow must not be left to chance. Differences of nearby times stay exact.
    const std::int64_t ms = std::int64_t{m_seconds} * millisecondsPerSecond + m_microseconds / microsecondsPerMillisecond;
    return static_cast<std::int32_t>(ms);
}

TimeStamp TimeStamp::systemNow()
{
    // Split the 64-bit count rather than a 32-bit tick counter: a 32-bit count turns negative after 24.8 days
    // of uptime, while whole seconds in 32 bits last for decades.
    const std::int64_t ms = s_clock.load()();
    return TimeStamp(static_cast<std::int32_t>(ms / millisecondsPerSecond),
                     static_cast<std::int32_t>(ms % millisecondsPerSecond) * microsecondsPerMillisecond);
}

void TimeStamp::startSession()
{
    s_sessionStart.store(systemNow());
}

TimeStamp TimeStamp::sessionNow()
{
    return systemNow() - s_sessionStart.load();
}

TimeStamp TimeStamp::sessionTimeAt(std::int64_t steadyUs)
{
    // Floored to the millisecond, so that a time before the clock's epoch (a file's) does not round up.
    std::int64_t ms = steadyUs / microsecondsPerMillisecond;
    if (steadyUs % microsecondsPerMillisecond < 0)
        --ms;
    std::int64_t seconds = ms / millisecondsPerSecond;
    std::int64_t rest = ms % millisecondsPerSecond;
    if (rest < 0) {
        rest += millisecondsPerSecond;
        --seconds;
    }
    return TimeStamp(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(rest) * microsecondsPerMillisecond)
           - s_sessionStart.load();
}

void TimeStamp::setMillisecondClock(MillisecondClock clock)
{
    s_clock.store(clock ? clock : &steadyMilliseconds);
}

TimeStamp operator-(TimeStamp a, TimeStamp b)
{
    // In 64 bits, then wrapped to 32 as inMilliseconds wraps: times from a file may lie decades apart, and the
    // 32-bit difference of their seconds would be signed overflow. Differences of nearby times stay exact.
    std::int64_t seconds = std::int64_t{a.m_seconds} - b.m_seconds;
    std::int32_t microseconds = a.m_microseconds - b.m_microseconds;
    if (microseconds < 0) {
        microseconds += microsecondsPerSecond;
        --seconds;
    }
    return TimeStamp(static_cast<std::int32_t>(seconds), microseconds);
}

} // namespace TUIO
