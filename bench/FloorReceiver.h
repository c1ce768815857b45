#pragma once

#include "bench/PipelineReceiver.h"
#include "bench/ThreadCpuClock.h"

#include <atomic>
#include <thread>

class LatencyLog;
class QObject;

namespace osc {
class ReceivedMessage;
} // namespace osc

// The least any TUIO receiver has to do: a bare UDP socket on a thread of its own that receives each datagram,
// parses it with oscpack and posts one FloorTouchEvent per cursor "set" to a QObject on the GUI thread. No
// frame logic, no lists, no ids. Like the own chain's listener, it notes when it is about to post a frame's
// first touch.
class FloorReceiver : public PipelineReceiver
{
public:
    FloorReceiver(QObject *target, LatencyLog &log, std::int32_t firstSessionId, std::int32_t lastSessionId);
    ~FloorReceiver() override;
    FloorReceiver(const FloorReceiver &) = delete;
    FloorReceiver &operator=(const FloorReceiver &) = delete;

    const char *name() const override { return "floor"; }
    int port() const override { return m_port; }
    std::int64_t framesReceived() const override { return m_frames.load(std::memory_order_acquire); }
    std::int64_t receivingThreadCpuNs() const override { return m_cpuClock.cpuNs(); }
    bool reachesGuiThread() const override { return true; }

private:
    void run();
    void handleMessage(const osc::ReceivedMessage &message);

    QObject *m_target = nullptr;
    LatencyLog &m_log;
    std::int32_t m_firstSessionId = 0;
    std::int32_t m_lastSessionId = 0;
    std::int64_t m_firstPostNs = 0; // of the frame being parsed
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_frames{0};
    ThreadCpuClock m_cpuClock;
    std::thread m_thread;
};
