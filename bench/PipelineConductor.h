#pragma once

#include "bench/FrameSender.h"

#include <cstdint>
#include <vector>

class CursorFrames;
class LatencyLog;
class OwnChainReceiver;
class PipelineReceiver;
class ThreadCpuClock;

// One stream rate and how many frames a receiver gets measured at it per turn.
struct RatePlan
{
    double framesPerSecond = 0.0;
    int measuredFrames = 0;
};

// What one receiver's turns at one rate added up to.
struct PipelineTally
{
    std::int64_t receiverCpuNs = 0;
    std::int64_t receiverFrames = 0;
    std::int64_t guiCpuNs = 0;
    std::int64_t guiFrames = 0;
    std::int64_t framesSent = 0;
    std::vector<double> latenciesUs;
    // The latency's stages, frame by frame: sent to about to post the first touch, posting to the GUI thread
    // starting on the frame, and the GUI thread's span over the frame's touches.
    std::vector<double> toFirstPostUs;
    std::vector<double> toGuiStartUs;
    std::vector<double> guiSpanUs;
    // From handling the frame to the end of the paint that shows it, for frames painted while handled.
    std::vector<double> paintUs;
};

// Gives a receiver its turn: warm-up frames, the measured frames at the plan's rate with the receiving
// thread's CPU clock read before and after, the latencies of the frames that reach the GUI thread, and at
// the end a frame that lifts every cursor. Runs on its own thread, which is also the sending thread, while
// the GUI thread runs the event loop.
class PipelineConductor
{
public:
    static constexpr int warmUpFrames = 50; // per turn, not measured; the first adds the cursors

    PipelineConductor(const CursorFrames &frames, LatencyLog &log, const ThreadCpuClock &guiClock,
                      OwnChainReceiver &own);

    void runTurn(PipelineReceiver &receiver, const RatePlan &plan, PipelineTally &tally);

private:
    void liftEveryCursor(PipelineReceiver &receiver);

    const CursorFrames &m_frames;
    LatencyLog &m_log;
    const ThreadCpuClock &m_guiClock;
    OwnChainReceiver &m_own;
    FrameSender m_sender;
};
