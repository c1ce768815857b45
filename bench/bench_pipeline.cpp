// The whole touch road measured against its floor and a peer, in one run. A thread of this program sends the
// same loopback UDP stream of TUIO frames, each frame stamped just before it is sent, to three receivers in
// turn:
//   floor      a bare UDP socket thread: receive, parse with oscpack, post one minimal event per cursor to a
//              QObject on the GUI thread;
//   peer       a liblo server thread decoding the stream with one handler call per message;
//   own chain  TuioClient -> MyTuioListener -> QPaintWidget (offscreen, gesture engine on).
// For each it prints the CPU time per frame on the receiving thread, on the GUI thread and in total, and, for
// the floor and the own chain, the latency from sending a frame to the GUI thread having handled the frame's
// last touch; for frames of 10 cursors at 200 and 2,000 frames per second, and of 40 and 100 cursors at 200.
// Then the ratios own/floor and own/peer. --blobs gives each cursor a blob of its own session id in the same
// bundle (frames of up to CursorFrames::maxCursorsWithBlobs cursors), as camera trackers send a finger's
// contact. The receivers take turns in short segments, round after round, so that a change in the machine's
// load falls on all three alike.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int defaultRounds = 5; // turns per receiver and rate
constexpr int quickRounds = 1;
constexpr int quickFrameDivisor = 4;

// Per turn: 1.2 s at 200 fps, 0.6 s at 2,000 fps. The larger frames run at the goal rate only.
constexpr RatePlan goalRate{200.0, 240};
constexpr RatePlan fastRate{2000.0, 1200};
constexpr double goalRateFps = 200.0;

struct Workload
{
    int cursorsPerFrame = 0;
    std::vector<RatePlan> rates;
};

const std::vector<Workload> allWorkloads{{10, {goalRate, fastRate}}, {40, {goalRate}}, {100, {goalRate}}};
constexpr int goalCursors = 10;

// Goals, as ratios of the own chain to the floor or the peer.
constexpr double cpuToPeerGoal = 1.0;
constexpr double totalCpuToFloorGoal = 1.6;
constexpr double latencyMedianToFloorGoal = 1.2;
constexpr double latencyP99ToFloorGoal = 1.5;

constexpr double nanosecondsPerMicrosecond = 1000.0;
constexpr double median = 0.5;
constexpr double percentile99 = 0.99;

constexpr std::size_t floorIndex = 0;
constexpr std::size_t peerIndex = 1;
constexpr std::size_t ownIndex = 2;
constexpr std::size_t receiverCount = 3;

using Receivers = std::array<PipelineReceiver *, receiverCount>;
using Tallies = std::array<PipelineTally, receiverCount>;

struct Options
{
    int rounds = defaultRounds;
    int frameDivisor = 1;
    int onlyCursors = 0; // 0: every workload
    bool blobs = false;
    OwnChainReceiver::Extras extras; // --status, --analysis, --inspector, --record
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

double receiverCpuUs(const PipelineTally &t)
{
    return perFrameUs(t.receiverCpuNs, t.receiverFrames);
}

// Every thread that works on a frame: the receiving thread and, where the frame goes on, the GUI thread.
double totalCpuUs(const PipelineTally &t, bool reachesGuiThread)
{
    const double receiving = receiverCpuUs(t);
    return reachesGuiThread ? receiving + perFrameUs(t.guiCpuNs, t.guiFrames) : receiving;
}

// Everything one cursor count needs: its frames, its log and the three receivers, built on the GUI thread.
struct Bench
{
    Bench(int cursors, int longestTurn, bool blobs, OwnChainReceiver::Extras extras)
        : frames(cursors, longestTurn, blobs)
        , log(longestTurn)
        , floorTarget(log, CursorFrames::firstSessionId, frames.lastSessionId())
        , floor(&floorTarget, log, CursorFrames::firstSessionId, frames.lastSessionId())
        , own(log, cursors, extras)
    {
    }

    Receivers receivers() { return {&floor, &peer, &own}; }

    CursorFrames frames;
    LatencyLog log;
    FloorTarget floorTarget;
    FloorReceiver floor;
    PeerReceiver peer;
    OwnChainReceiver own;
    std::vector<Tallies> tallies; // per rate of the workload
};

void printRate(int cursors, const RatePlan &plan, const Receivers &receivers, const Tallies &tallies)
{
    std::printf("\n%d cursors, %.0f frames per second, %lld measured frames per receiver\n", cursors,
                plan.framesPerSecond, static_cast<long long>(tallies[0].framesSent));
    std::printf("  %-14s %14s %14s %14s %14s %14s %9s\n", "receiver", "recv CPU/frame", "GUI CPU/frame",
                "total CPU/frame", "latency median", "latency p99", "missing");
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const PipelineTally &t = tallies[i];
        const bool gui = receivers[i]->reachesGuiThread();
        const long long missingOnReceiver = t.framesSent - t.receiverFrames;
        if (gui) {
            const long long missingOnGui = t.framesSent - static_cast<long long>(t.latenciesUs.size());
            std::printf("  %-14s %11.2f us %11.2f us %12.2f us %11.1f us %11.1f us %9lld\n", receivers[i]->name(),
                        receiverCpuUs(t), perFrameUs(t.guiCpuNs, t.guiFrames), totalCpuUs(t, gui),
                        percentile(t.latenciesUs, median), percentile(t.latenciesUs, percentile99),
                        std::max(missingOnReceiver, missingOnGui));
        } else {
            std::printf("  %-14s %11.2f us %14s %12.2f us %14s %14s %9lld\n", receivers[i]->name(),
                        receiverCpuUs(t), "-", totalCpuUs(t, gui), "-", "-", missingOnReceiver);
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
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const PipelineTally &t = tallies[i];
        if (t.paintUs.empty())
            continue;
        std::printf("  %-14s paint after handling (frames painted while handled: %zu), median / p99: %.1f / %.1f us\n",
                    receivers[i]->name(), t.paintUs.size(), percentile(t.paintUs, median),
                    percentile(t.paintUs, percentile99));
    }
}

struct Ratios
{
    double cpuToFloor = NAN;
    double cpuToPeer = NAN;
    double medianToFloor = NAN;
    double p99ToFloor = NAN;
    double totalCpuToFloor = NAN;
};

Ratios ratios(const Tallies &t)
{
    const PipelineTally &floor = t[floorIndex];
    const PipelineTally &own = t[ownIndex];
    const double ownCpu = receiverCpuUs(own);
    return {ownCpu / receiverCpuUs(floor), ownCpu / receiverCpuUs(t[peerIndex]),
            percentile(own.latenciesUs, median) / percentile(floor.latenciesUs, median),
            percentile(own.latenciesUs, percentile99) / percentile(floor.latenciesUs, percentile99),
            totalCpuUs(own, true) / totalCpuUs(floor, true)};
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
        const std::string cursorsPrefix = "--cursors=";
        const std::string recordPrefix = "--record=";
        if (argument.rfind(cursorsPrefix, 0) == 0) {
            options.onlyCursors = std::atoi(argument.c_str() + cursorsPrefix.size());
        } else if (argument == "--status") {
            options.extras.trackerStatusShown = true;
        } else if (argument == "--analysis") {
            options.extras.analysis = true;
        } else if (argument == "--inspector") {
            options.extras.analysis = true;
            options.extras.inspectorShown = true;
        } else if (argument == "--blobs") {
            options.blobs = true;
        } else if (argument.rfind(recordPrefix, 0) == 0) {
            options.extras.recordPath = argument.substr(recordPrefix.size());
        } else if (argument == "--quick") {
            options.rounds = quickRounds;
            options.frameDivisor = quickFrameDivisor;
        } else if (argument.rfind(roundsPrefix, 0) == 0) {
            options.rounds = std::max(1, std::atoi(argument.c_str() + roundsPrefix.size()));
        } else {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--quick] [--cursors=10|40|100] [--status] [--analysis] [--inspector] [--record=FILE] [--blobs]\n", argv[0]);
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

    std::vector<Workload> workloads;
    for (const Workload &workload : allWorkloads) {
        if (options.onlyCursors == 0 || options.onlyCursors == workload.cursorsPerFrame)
            workloads.push_back(workload);
    }
    if (workloads.empty()) {
        std::fprintf(stderr, "no workload of %d cursors\n", options.onlyCursors);
        return 2;
    }
    std::vector<std::unique_ptr<Bench>> benches;
    for (const Workload &workload : workloads) {
        int longestTurn = 0;
        for (const RatePlan &plan : workload.rates)
            longestTurn = std::max(longestTurn, PipelineConductor::warmUpFrames + plan.measuredFrames);
        benches.push_back(std::make_unique<Bench>(workload.cursorsPerFrame, longestTurn, options.blobs, options.extras));
        benches.back()->tallies.resize(workload.rates.size());
    }

    std::thread conductorThread([&] {
        for (std::size_t w = 0; w < workloads.size(); ++w) {
            Bench &bench = *benches[w];
            PipelineConductor conductor(bench.frames, bench.log, guiClock, bench.own);
            for (std::size_t r = 0; r < workloads[w].rates.size(); ++r) {
                const RatePlan &rate = workloads[w].rates[r];
                const RatePlan plan{rate.framesPerSecond, rate.measuredFrames / options.frameDivisor};
                for (int round = 0; round < options.rounds; ++round) {
                    for (std::size_t i = 0; i < receiverCount; ++i)
                        conductor.runTurn(*bench.receivers()[i], plan, bench.tallies[r][i]);
                }
            }
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const auto started = std::chrono::steady_clock::now();
    app.exec();
    conductorThread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("bench_pipeline: TUIO cursor frames over loopback UDP; %d rounds, receivers taking turns; %.1f s%s%s\n",
                options.rounds, seconds, options.blobs ? "; a blob beside each cursor (up to 20 cursors)" : "",
                !options.extras.recordPath.empty() ? "; the own chain recording" : "");
    std::printf("CPU/frame: a thread's CPU time per frame; total: the receiving and the GUI thread together. "
                "Latency: from just before sending a frame to the GUI thread having handled its last touch.\n");
    for (std::size_t w = 0; w < workloads.size(); ++w) {
        for (std::size_t r = 0; r < workloads[w].rates.size(); ++r)
            printRate(workloads[w].cursorsPerFrame, workloads[w].rates[r], benches[w]->receivers(),
                      benches[w]->tallies[r]);
    }

    std::printf("\nratios (own chain / floor, own chain / peer)\n");
    for (std::size_t w = 0; w < workloads.size(); ++w) {
        for (std::size_t r = 0; r < workloads[w].rates.size(); ++r) {
            const Ratios q = ratios(benches[w]->tallies[r]);
            std::printf("  %3d cursors, %4.0f fps: CPU own/floor %.2f, own/peer %.2f; latency own/floor median "
                        "%.2f, p99 %.2f; total CPU own/floor %.2f\n",
                        workloads[w].cursorsPerFrame, workloads[w].rates[r].framesPerSecond, q.cpuToFloor,
                        q.cpuToPeer, q.medianToFloor, q.p99ToFloor, q.totalCpuToFloor);
        }
    }

    std::printf("\nown chain's total CPU per cursor at %.0f fps\n", goalRateFps);
    for (std::size_t w = 0; w < workloads.size(); ++w) {
        const PipelineTally &own = benches[w]->tallies[0][ownIndex];
        std::printf("  %3d cursors: %.2f us per cursor\n", workloads[w].cursorsPerFrame,
                    totalCpuUs(own, true) / workloads[w].cursorsPerFrame);
    }

    if (options.extras.analysis) {
        std::printf("\ntracker analysis on the receiving thread%s: CPU per frame, and its share of the own "
                    "chain's total at %.0f fps\n",
                    options.extras.inspectorShown ? " (inspector shown)" : "", goalRateFps);
        for (std::size_t w = 0; w < workloads.size(); ++w) {
            const OwnChainReceiver &own = benches[w]->own;
            const double analysisUs =
                own.analysisFrames() > 0 ? double(own.analysisCpuNs()) / double(own.analysisFrames()) / 1000.0 : 0.0;
            const double totalUs = totalCpuUs(benches[w]->tallies[0][ownIndex], true);
            std::printf("  %3d cursors: %.2f us per frame, %.1f %% of %.2f us\n", workloads[w].cursorsPerFrame,
                        analysisUs, totalUs > 0 ? 100.0 * analysisUs / totalUs : 0.0, totalUs);
        }
    }

    std::printf("\ngoals (%d cursors)\n", goalCursors);
    for (std::size_t w = 0; w < workloads.size(); ++w) {
        if (workloads[w].cursorsPerFrame != goalCursors)
            continue;
        for (std::size_t r = 0; r < workloads[w].rates.size(); ++r) {
            const double fps = workloads[w].rates[r].framesPerSecond;
            const Ratios q = ratios(benches[w]->tallies[r]);
            std::printf("  receiving CPU own/peer <= %.1f at %.0f fps: %.2f, %s\n", cpuToPeerGoal, fps, q.cpuToPeer,
                        verdict(q.cpuToPeer, cpuToPeerGoal));
            if (fps != goalRateFps)
                continue;
            std::printf("  total CPU own/floor <= %.1f at %.0f fps: %.2f, %s\n", totalCpuToFloorGoal, fps,
                        q.totalCpuToFloor, verdict(q.totalCpuToFloor, totalCpuToFloorGoal));
            std::printf("  latency own/floor median <= %.1f at %.0f fps: %.2f, %s\n", latencyMedianToFloorGoal, fps,
                        q.medianToFloor, verdict(q.medianToFloor, latencyMedianToFloorGoal));
            std::printf("  latency own/floor p99 <= %.1f at %.0f fps: %.2f, %s\n", latencyP99ToFloorGoal, fps,
                        q.p99ToFloor, verdict(q.p99ToFloor, latencyP99ToFloorGoal));
        }
    }
    return 0;
}
