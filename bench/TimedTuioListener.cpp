#include "bench/TimedTuioListener.h"

#include <ctime>

namespace {

constexpr std::int64_t nsPerS = 1'000'000'000;

std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * nsPerS + t.tv_nsec;
}

} // namespace

void TimedTuioListener::committedFrame(const TUIO::TuioFrame &frame)
{
    const std::int64_t before = threadCpuNs();
    m_inner.committedFrame(frame);
    m_cpuNs.fetch_add(threadCpuNs() - before, std::memory_order_relaxed);
    m_frames.fetch_add(1, std::memory_order_relaxed);
}
