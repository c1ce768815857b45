#pragma once

#include "bench/PipelineReceiver.h"

#include <memory>

class LatencyLog;
class ProbedCanvas;
class ProbedTuioListener;

namespace TUIO {
class TuioClient;
} // namespace TUIO

// The program's own chain as the window builds it: a TuioClient on a thread of its own, the bridge listener
// and the canvas with its gesture engine, shown offscreen at the window's size. Build and destroy it on the
// GUI thread.
class OwnChainReceiver : public PipelineReceiver
{
public:
    // trackerStatusShown: the tracker status box is shown, as after its key, and reads the client's status.
    OwnChainReceiver(LatencyLog &log, int cursorCount, bool trackerStatusShown = false);
    ~OwnChainReceiver() override;
    OwnChainReceiver(const OwnChainReceiver &) = delete;
    OwnChainReceiver &operator=(const OwnChainReceiver &) = delete;

    const char *name() const override { return "own chain"; }
    int port() const override;
    std::int64_t framesReceived() const override;
    std::int64_t receivingThreadCpuNs() const override;
    bool reachesGuiThread() const override { return true; }

    // GUI thread only. Quiet: no touch is down and no gesture is shown, so the canvas asks for no repaints.
    bool isQuiet() const;

private:
    std::unique_ptr<ProbedCanvas> m_canvas;
    std::unique_ptr<ProbedTuioListener> m_listener;
    std::unique_ptr<TUIO::TuioClient> m_client;
};
