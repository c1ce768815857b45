#pragma once

#include "bench/PipelineReceiver.h"

#include <memory>
#include <string>

class GestureSession;
class LatencyLog;
class TimedTuioListener;
class TouchFrameMaker;
class TrackerMeasuring;
class ProbedCanvas;
class ProbedTuioListener;

namespace TUIO {
class TuioClient;
} // namespace TUIO

namespace datagram {
class TuioRecording;
} // namespace datagram

// The program's own chain as the window builds it: a TuioClient on a thread of its own, the bridge listener,
// the gesture session and the canvas with the readout, shown offscreen at the window's size. Build and destroy it on the
// GUI thread.
class OwnChainReceiver : public PipelineReceiver
{
public:
    // What the window may add to the chain.
    struct Extras
    {
        bool trackerStatusShown = false; // the status box, shown as after its key, reading the client's status
        bool analysis = false;           // the tracker analysis on the receiving thread, as the window has it
        bool inspectorShown = false;     // the inspector, shown as after its key (needs the analysis)
        std::string recordPath;          // every datagram recorded to this file (removed at the end), as --record
    };

    OwnChainReceiver(LatencyLog &log, int cursorCount, Extras extras);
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
    // With the analysis: its receiving-thread CPU time, and the frames it measured.
    std::int64_t analysisCpuNs() const;
    std::int64_t analysisFrames() const;

private:
    std::unique_ptr<GestureSession> m_gestures;
    std::unique_ptr<ProbedCanvas> m_canvas;
    std::unique_ptr<ProbedTuioListener> m_listener;
    std::unique_ptr<TUIO::TuioClient> m_client;
    std::unique_ptr<datagram::TuioRecording> m_recording;
    std::unique_ptr<TouchFrameMaker> m_measuringMaker;
    std::unique_ptr<TrackerMeasuring> m_measuring;
    std::unique_ptr<TimedTuioListener> m_timedMeasuring;
};
