#pragma once

#include <cstdint>

namespace TUIO {

// A time in whole seconds and microseconds. Entities and the client hold session times: the time elapsed
// since the process-wide session start (startSession). A plain value, copied freely.
class TimeStamp
{
public:
    // A monotonic millisecond count. The default reads std::chrono::steady_clock; tests put a fake in place.
    using MillisecondClock = std::int64_t (*)();

    constexpr TimeStamp() = default;
    constexpr TimeStamp(std::int32_t seconds, std::int32_t microseconds)
        : m_seconds(seconds)
        , m_microseconds(microseconds)
    {
    }

    constexpr std::int32_t seconds() const { return m_seconds; }
    constexpr std::int32_t microseconds() const { return m_microseconds; }

    // seconds * 1000 + microseconds / 1000, truncating.
    std::int32_t inMilliseconds() const;

    // The clock now, in whole milliseconds: microseconds is always a multiple of 1000.
    static TimeStamp systemNow();
    // Makes systemNow the session start, for every TimeStamp of the process.
    static void startSession();
    // systemNow minus the session start; systemNow itself before the first startSession.
    static TimeStamp sessionNow();
    // The session time of a moment given in microseconds on the steady clock (a datagram's arrival), in whole
    // milliseconds as sessionNow gives it.
    static TimeStamp sessionTimeAt(std::int64_t steadyUs);
    // nullptr restores the steady clock. Set it before any client starts; it is read from the receiving thread.
    static void setMillisecondClock(MillisecondClock clock);

    // Componentwise, with at most one borrow of a second into the microseconds.
    friend TimeStamp operator-(TimeStamp a, TimeStamp b);
    friend constexpr bool operator==(TimeStamp a, TimeStamp b) = default;

private:
    std::int32_t m_seconds = 0;
    std::int32_t m_microseconds = 0;
};

} // namespace TUIO
