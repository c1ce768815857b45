#pragma once

#include "bench/PipelineReceiver.h"
#include "bench/ThreadCpuClock.h"

#include <lo/lo.h>

#include <atomic>

// An independent OSC implementation as the peer: a liblo server thread that decodes the stream with one
// handler call per "/tuio/2Dcur" message and reads every argument, but keeps no frame state and posts
// nothing.
class PeerReceiver : public PipelineReceiver
{
public:
    PeerReceiver();
    ~PeerReceiver() override;
    PeerReceiver(const PeerReceiver &) = delete;
    PeerReceiver &operator=(const PeerReceiver &) = delete;

    const char *name() const override { return "peer (liblo)"; }
    int port() const override { return m_port; }
    std::int64_t framesReceived() const override { return m_frames.load(std::memory_order_acquire); }
    std::int64_t receivingThreadCpuNs() const override { return m_cpuClock.cpuNs(); }
    bool reachesGuiThread() const override { return false; }

    // A sum over everything decoded, so that no reading can be left out by the optimiser.
    double checksum() const { return m_checksum; }

private:
    static int onCursorMessage(const char *path, const char *types, lo_arg **argv, int argc, lo_message message,
                               void *userData);
    void handle(const char *types, lo_arg **argv, int argc);

    lo_server_thread m_server = nullptr;
    int m_port = 0;
    std::atomic<std::int64_t> m_frames{0};
    double m_checksum = 0.0; // receiving thread only
    ThreadCpuClock m_cpuClock;
};
