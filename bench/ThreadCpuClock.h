#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

// The CPU time that one thread has used, readable from any other thread while that thread lives. The thread
// to be measured captures itself once; receivers do it on their first datagram.
class ThreadCpuClock
{
public:
    // On the thread to be measured; later calls, from any thread, change nothing.
    void captureCurrentThread();
    bool isCaptured() const { return m_captured.load(std::memory_order_acquire); }
    // Nanoseconds of CPU time used by the captured thread so far; 0 before the capture.
    std::int64_t cpuNs() const;

private:
    std::atomic<bool> m_captured{false};
    clockid_t m_clock{};
};
