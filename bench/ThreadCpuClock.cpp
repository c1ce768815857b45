/*
 * Captures a thread's CPU clock id once and reads it as nanoseconds, answering 0 before capture or
 * on a failed read.
 */
#include "bench/ThreadCpuClock.h"

#include <pthread.h>

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

} // namespace

void ThreadCpuClock::captureCurrentThread()
{
    if (isCaptured())
        return;
    if (pthread_getcpuclockid(pthread_self(), &m_clock) == 0)
        m_captured.store(true, std::memory_order_release);
}

std::int64_t ThreadCpuClock::cpuNs() const
{
    if (!isCaptured())
        return 0;
    timespec now{};
    if (clock_gettime(m_clock, &now) != 0)
        return 0;
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}
