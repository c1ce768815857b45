/*
 * Runs one benchmark turn against a receiver: warm-up frames, then measured frames at the plan's
 * rate, then a lift of every cursor. Receiver and GUI CPU time are sampled around the measured
 * frames and added to a tally, and for receivers that reach the GUI thread the log's latencies,
 * stages and paints are appended too. Empty blocking calls onto the GUI thread mark points where
 * all earlier posted events are handled.
 */
#include "bench/PipelineConductor.h"

#include "bench/CursorFrames.h"
#include "bench/LatencyLog.h"
#include "bench/OwnChainReceiver.h"
#include "bench/PipelineReceiver.h"
#include "bench/ThreadCpuClock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto receiveTimeout = 1000ms; // for the last frames of a turn to arrive
constexpr auto quietTimeout = 3000ms;   // for the canvas to stop asking for repaints after a lift
constexpr auto pollInterval = 1ms;
constexpr auto quietPollInterval = 20ms;

// Runs f on the GUI thread and waits for it. Queued behind everything posted before it, it also waits until
// the GUI thread has handled all of that.
template<typename F>
void onGuiThread(F f)
{
    // Blocks the caller until the GUI thread has run f; calling it from the GUI thread itself
    // would deadlock under Qt's blocking queued connection.
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

template<typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds timeout, std::chrono::milliseconds interval)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Checks before sleeping, so a predicate already true returns at once; false means the timeout
    // passed.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace

PipelineConductor::PipelineConductor(const CursorFrames &frames, LatencyLog &log, const ThreadCpuClock &guiClock,
                                     OwnChainReceiver &own)
    : m_frames(frames)
    , m_log(log)
    , m_guiClock(guiClock)
    , m_own(own)
{
}

void PipelineConductor::runTurn(PipelineReceiver &receiver, const RatePlan &plan, PipelineTally &tally)
{
    // Zeroes the stamps so a frame from an earlier turn cannot count in this one.
    m_log.clear();
    const int port = receiver.port();

    const std::int64_t atStart = receiver.framesReceived();
    m_sender.send(m_frames, 0, warmUpFrames, plan.framesPerSecond, port, m_log);
    waitFor([&] { return receiver.framesReceived() >= atStart + warmUpFrames; }, receiveTimeout, pollInterval);
    // Lets the GUI thread finish the warm-up events before GUI CPU time is sampled.
    onGuiThread([] {});

    const std::int64_t cpuBefore = receiver.receivingThreadCpuNs();
    const std::int64_t guiCpuBefore = m_guiClock.cpuNs();
    const std::int64_t framesBefore = receiver.framesReceived();
    m_sender.send(m_frames, warmUpFrames, plan.measuredFrames, plan.framesPerSecond, port, m_log);
    waitFor([&] { return receiver.framesReceived() >= framesBefore + plan.measuredFrames; }, receiveTimeout,
            pollInterval);
    tally.receiverCpuNs += receiver.receivingThreadCpuNs() - cpuBefore;
    tally.receiverFrames += receiver.framesReceived() - framesBefore;
    tally.framesSent += plan.measuredFrames;

    if (receiver.reachesGuiThread()) {
        // Measured frames use indices warmUpFrames to warmUpFrames + measuredFrames - 1: with 100
        // warm-up and 1000 measured frames, last is 1099.
        const int last = warmUpFrames + plan.measuredFrames - 1;
        waitFor([&] { return m_log.isHandled(last); }, receiveTimeout, pollInterval);
        // Waits for events still queued behind the last handled frame before GUI CPU is read.
        onGuiThread([] {});
        tally.guiCpuNs += m_guiClock.cpuNs() - guiCpuBefore;
        tally.guiFrames += plan.measuredFrames;
        const std::vector<double> latencies = m_log.latenciesUs(warmUpFrames, plan.measuredFrames);
        tally.latenciesUs.insert(tally.latenciesUs.end(), latencies.begin(), latencies.end());
        m_log.appendStagesUs(warmUpFrames, plan.measuredFrames, tally.toFirstPostUs, tally.toGuiStartUs,
                             tally.guiSpanUs);
        m_log.appendPaintsUs(warmUpFrames, plan.measuredFrames, tally.paintUs);
    }
    liftEveryCursor(receiver);
}

// So the next turn, whoever's it is, starts with a canvas that asks for no repaints.
void PipelineConductor::liftEveryCursor(PipelineReceiver &receiver)
{
    const std::int64_t beforeLift = receiver.framesReceived();
    m_sender.sendDatagram(m_frames.liftData(), m_frames.liftSize(), receiver.port());
    waitFor([&] { return receiver.framesReceived() > beforeLift; }, receiveTimeout, pollInterval);
    // Only the own chain has a canvas to settle; other receivers are done once the lift arrives.
    if (&receiver != &m_own)
        return;
    waitFor(
        [&] {
            bool quiet = false;
            // isQuiet is GUI-thread only, so each poll runs it there and waits for the answer.
            onGuiThread([&] { quiet = m_own.isQuiet(); });
            return quiet;
        },
        quietTimeout, quietPollInterval);
}
