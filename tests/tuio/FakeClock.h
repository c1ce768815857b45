#pragma once

#include "datagram/Datagram.h"
#include "tuio/TimeStamp.h"

#include <atomic>
#include <cstdint>

// A settable millisecond clock for the TUIO session time and the datagrams' arrivals, so tests step time
// instead of sleeping.
class FakeClock
{
public:
    // Installs the fake at 0 ms and starts the session there.
    static void install()
    {
        s_ms = 0;
        TUIO::TimeStamp::setMillisecondClock(&now);
        datagram::ArrivalClock::setSteadyClock(&nowUs);
        TUIO::TimeStamp::startSession();
    }
    static void set(std::int64_t ms) { s_ms = ms; }
    static void advance(std::int64_t ms) { s_ms += ms; }
    static std::int64_t now() { return s_ms.load(); }
    static std::int64_t nowUs() { return s_ms.load() * 1000; }

private:
    static inline std::atomic<std::int64_t> s_ms{0};
};
