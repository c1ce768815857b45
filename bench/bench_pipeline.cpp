// The whole touch road measured against its floor and a peer, in one run. A thread of this program sends the
// same loopback UDP stream of 10-cursor TUIO frames, each frame stamped just before it is sent, to three
// receivers in turn:
//   floor      a bare UDP socket thread: receive, parse with oscpack, post one minimal event per cursor to a
//              QObject on the GUI thread;
//   peer       a liblo server thread decoding the stream with one handler call per message;
//   own chain  TuioClient -> MyTuioListener -> QPaintWidget (offscreen, gesture engine on).
// For each it prints the CPU time per frame on the receiving thread and, for the floor and the own chain, the
// latency from sending a frame to the GUI thread having handled the frame's last touch event, at 200 and at
// 2,000 frames per second; then the ratios own/floor and own/peer. The receivers take turns in short
// segments, round after round, so that a change in the machine's load falls on all three alike.
#include "bench/CursorFrames.h"
#include "bench/FloorReceiver.h"
#include "bench/FloorTarget.h"
#include "bench/FrameSender.h"
#include "bench/LatencyLog.h"
#include "bench/OwnChainReceiver.h"
#include "bench/PeerReceiver.h"
#include "bench/PipelineConductor.h"
#include "bench/ThreadCpuClock.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int cursorsPerFrame = 10;
constexpr int defaultRounds = 5; // turns per receiver and rate
constexpr int quickRounds = 1;
constexpr int quickFrameDivisor = 4;

// Per turn: 1.2 s at 200 fps, 0.6 s at 2,000 fps.
constexpr std::array ratePlans{RatePlan{200.0, 240}, RatePlan{2000.0, 1200}};
constexpr double goalRateFps = 200.0;

// Goals, as ratios of the own chain to the floor or the peer.
constexpr double cpuToPeerGoal = 1.0;
constexpr double latencyMedianToFloorGoal = 1.2;
constexpr double latencyP99ToFloorGoal = 1.5;

constexpr double nanosecondsPerMicrosecond = 1000.0;
constexpr double median = 0.5;
constexpr double percentile99 = 0.99;

struct Options
{
    int rounds = defaultRounds;
    int frameDivisor = 1;
};

// Nearest rank: the smallest value with at least that share of the values at or below it.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

double perFrameUs(std::int64_t ns, std::int64_t frames)
{
    if (frames <= 0)
        return NAN;
    return static_cast<double>(ns) / static_cast<double>(frames) / nanosecondsPerMicrosecond;
}

void printRate(const RatePlan &plan, const std::array<PipelineReceiver *, 3> &receivers,
               const std::array<PipelineTally, 3> &tallies)
{
    std::printf("\n%.0f frames per second, %lld measured frames per receiver\n", plan.framesPerSecond,
                static_cast<long long>(tallies[0].framesSent));
    std::printf("  %-14s %14s %14s %14s %14s %9s\n", "receiver", "recv CPU/frame", "GUI CPU/frame",
                "latency median", "latency p99", "missing");
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const PipelineTally &t = tallies[i];
        const long long missingOnReceiver = t.framesSent - t.receiverFrames;
        if (receivers[i]->reachesGuiThread()) {
            const long long missingOnGui = t.framesSent - static_cast<long long>(t.latenciesUs.size());
            std::printf("  %-14s %11.2f us %11.2f us %11.1f us %11.1f us %9lld\n", receivers[i]->name(),
                        perFrameUs(t.receiverCpuNs, t.receiverFrames), perFrameUs(t.guiCpuNs, t.guiFrames),
                        percentile(t.latenciesUs, median), percentile(t.latenciesUs, percentile99),
                        std::max(missingOnReceiver, missingOnGui));
        } else {
            std::printf("  %-14s %11.2f us %14s %14s %14s %9lld\n", receivers[i]->name(),
                        perFrameUs(t.receiverCpuNs, t.receiverFrames), "-", "-", "-", missingOnReceiver);
        }
    }
    std::printf("  latency stages, median / p99: sent -> about to post the first touch | -> GUI thread starts on "
                "it | GUI thread's span over the frame\n");
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const PipelineTally &t = tallies[i];
        if (!receivers[i]->reachesGuiThread())
            continue;
        std::printf("  %-14s %7.1f / %6.1f us %7.1f / %6.1f us %7.1f / %6.1f us\n", receivers[i]->name(),
                    percentile(t.toFirstPostUs, median), percentile(t.toFirstPostUs, percentile99),
                    percentile(t.toGuiStartUs, median), percentile(t.toGuiStartUs, percentile99),
                    percentile(t.guiSpanUs, median), percentile(t.guiSpanUs, percentile99));
    }
}

struct Ratios
{
    double cpuToFloor = NAN;
    double cpuToPeer = NAN;
    double medianToFloor = NAN;
    double p99ToFloor = NAN;
};

Ratios ratios(const PipelineTally &floor, const PipelineTally &peer, const PipelineTally &own)
{
    const double ownCpu = perFrameUs(own.receiverCpuNs, own.receiverFrames);
    return {ownCpu / perFrameUs(floor.receiverCpuNs, floor.receiverFrames),
            ownCpu / perFrameUs(peer.receiverCpuNs, peer.receiverFrames),
            percentile(own.latenciesUs, median) / percentile(floor.latenciesUs, median),
            percentile(own.latenciesUs, percentile99) / percentile(floor.latenciesUs, percentile99)};
}

const char *verdict(double ratio, double goal)
{
    return ratio <= goal ? "met" : "NOT met";
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string roundsPrefix = "--rounds=";
        if (argument == "--quick") {
            options.rounds = quickRounds;
            options.frameDivisor = quickFrameDivisor;
        } else if (argument.rfind(roundsPrefix, 0) == 0) {
            options.rounds = std::max(1, std::atoi(argument.c_str() + roundsPrefix.size()));
        } else {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--quick]\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    // Measured offscreen unless a platform is named: a real display adds its own, unrelated costs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ThreadCpuClock guiClock;
    guiClock.captureCurrentThread();

    int longestTurn = 0;
    for (const RatePlan &plan : ratePlans)
        longestTurn = std::max(longestTurn, PipelineConductor::warmUpFrames + plan.measuredFrames);
    const CursorFrames frames(cursorsPerFrame, longestTurn);
    LatencyLog log(longestTurn);

    FloorTarget floorTarget(log, CursorFrames::firstSessionId, frames.lastSessionId());
    FloorReceiver floor(&floorTarget, log, CursorFrames::firstSessionId, frames.lastSessionId());
    PeerReceiver peer;
    OwnChainReceiver own(log, cursorsPerFrame);
    const std::array<PipelineReceiver *, 3> receivers{&floor, &peer, &own};
    constexpr std::size_t floorIndex = 0;
    constexpr std::size_t peerIndex = 1;
    constexpr std::size_t ownIndex = 2;

    std::array<std::array<PipelineTally, 3>, ratePlans.size()> tallies;
    std::thread conductorThread([&] {
        PipelineConductor conductor(frames, log, guiClock, own);
        for (std::size_t r = 0; r < ratePlans.size(); ++r) {
            const RatePlan plan{ratePlans[r].framesPerSecond, ratePlans[r].measuredFrames / options.frameDivisor};
            for (int round = 0; round < options.rounds; ++round) {
                for (std::size_t i = 0; i < receivers.size(); ++i)
                    conductor.runTurn(*receivers[i], plan, tallies[r][i]);
            }
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const auto started = std::chrono::steady_clock::now();
    app.exec();
    conductorThread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("bench_pipeline: %d-cursor TUIO frames over loopback UDP; %d rounds, receivers taking turns; "
                "%.1f s\n",
                cursorsPerFrame, options.rounds, seconds);
    std::printf("CPU/frame: receiving thread's CPU time per frame. Latency: from just before sending a frame to "
                "the GUI thread having handled its last touch event.\n");
    for (std::size_t r = 0; r < ratePlans.size(); ++r)
        printRate(ratePlans[r], receivers, tallies[r]);

    std::printf("\nratios (own chain / floor, own chain / peer)\n");
    for (std::size_t r = 0; r < ratePlans.size(); ++r) {
        const auto &t = tallies[r];
        const Ratios q = ratios(t[floorIndex], t[peerIndex], t[ownIndex]);
        std::printf("  %6.0f fps: CPU own/floor %.2f, own/peer %.2f; latency own/floor median %.2f, p99 %.2f\n",
                    ratePlans[r].framesPerSecond, q.cpuToFloor, q.cpuToPeer, q.medianToFloor, q.p99ToFloor);
    }

    std::printf("\ngoals\n");
    for (std::size_t r = 0; r < ratePlans.size(); ++r) {
        const auto &t = tallies[r];
        const Ratios q = ratios(t[floorIndex], t[peerIndex], t[ownIndex]);
        std::printf("  CPU own/peer <= %.1f at %.0f fps: %.2f, %s\n", cpuToPeerGoal, ratePlans[r].framesPerSecond,
                    q.cpuToPeer, verdict(q.cpuToPeer, cpuToPeerGoal));
        if (ratePlans[r].framesPerSecond != goalRateFps)
            continue;
        std::printf("  latency own/floor median <= %.1f at %.0f fps: %.2f, %s\n", latencyMedianToFloorGoal,
                    goalRateFps, q.medianToFloor, verdict(q.medianToFloor, latencyMedianToFloorGoal));
        std::printf("  latency own/floor p99 <= %.1f at %.0f fps: %.2f, %s\n", latencyP99ToFloorGoal, goalRateFps,
                    q.p99ToFloor, verdict(q.p99ToFloor, latencyP99ToFloorGoal));
    }
    return 0;
}
