#pragma once

#include "analysis/AnalysisThresholds.h"
#include "analysis/SampleReservoir.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// How one touch moves, report by report: its moving runs (consecutive reports each at least minStep from the
// one before), and in them its report rate, the long intervals and the gaps (a step much longer than its
// neighbours: a report lost); its teleports (a step far longer than the steps around it); and how it starts
// from rest (the step that leaves a rest against the steps after it). Fed the touch's reports in order, with
// distances in surface widths; what it finds goes into the source's Totals.
//
// A step is decided once the five steps after it are known (or the touch ends), so a touch keeps only its
// newest stepsKept steps: its memory is fixed however long it lives.
class TouchMotion
{
public:
    // The thresholds of the figures (AnalysisThresholds).
    static constexpr double minStep = AnalysisThresholds::minStep;
    static constexpr std::int64_t slowIntervalUs = AnalysisThresholds::slowIntervalUs;
    static constexpr std::size_t rateReports = AnalysisThresholds::rateReports;
    static constexpr double gapMinStep = AnalysisThresholds::gapMinStep;
    static constexpr double gapRatioBefore = AnalysisThresholds::gapRatioBefore;
    static constexpr double gapRatioAfter = AnalysisThresholds::gapRatioAfter;
    static constexpr double teleportMinStep = AnalysisThresholds::teleportMinStep;
    static constexpr double teleportRatio = AnalysisThresholds::teleportRatio;
    static constexpr std::size_t teleportNeighbours = AnalysisThresholds::teleportNeighbours;
    static constexpr std::size_t startSteps = AnalysisThresholds::startSteps;

    // What every touch of a source added up to.
    struct Totals
    {
        // Medians over touches: a sample of the first thousand and more.
        static constexpr std::size_t touchSamples = 1024;
        SampleReservoir contactRatesHz{touchSamples}; // one per touch with rateReports reports in runs
        std::uint64_t runIntervals = 0;
        std::uint64_t slowRunIntervals = 0;
        std::uint64_t gaps = 0;
        double gapRatioMax = 0.0;
        std::uint64_t teleports = 0;
        SampleReservoir startJumps{touchSamples}; // the step leaving a rest against the median of those after
        SampleReservoir startSteps{touchSamples}; // that step's length
        double startJumpMax = 0.0;
    };

    // The figures of a source from its Totals.
    struct Figures
    {
        std::optional<double> contactRateMinHz; // none before a touch has rateReports reports in runs
        std::optional<double> contactRateMedianHz;
        std::optional<double> slowIntervalsPct; // none without an interval in a run
        std::uint64_t gaps = 0;
        std::optional<double> gapRatioMax; // none without a gap
        std::uint64_t teleports = 0;
        std::optional<double> startJumpMedian; // none before a touch has started from rest
        std::optional<double> startJumpMax;
        std::optional<double> firstStep; // surface widths
    };
    static Figures figures(const Totals &totals);

    // restingRadius and restingUs: the rest rule of the resting jitter; aspect: the surface's height over its
    // width, so that distances are in widths.
    TouchMotion(double restingRadius, std::int64_t restingUs, double aspect);

    // The touch's reports, its first one first.
    void report(double x, double y, std::int64_t atUs, Totals &totals);
    // The touch has ended: its undecided steps are decided with the steps there are, its rate counted. A copy
    // ended into a copy of the totals gives the figures of a touch still down.
    void end(Totals &totals);

    // The touch's newest positions, for those who follow it: back 0 is the newest, at most stepsKept - 1 back.
    struct Position
    {
        double x = 0.0;
        double y = 0.0;
    };
    std::uint64_t reports() const { return m_reports; }
    Position back(std::size_t back) const
    {
        if (back >= m_reports || back >= stepsKept)
            return {};
        const Step &step = at(m_reports - 1 - back);
        return {step.x, step.y};
    }

    static constexpr std::size_t stepsKept = 16;

private:
    struct Step
    {
        double x = 0.0; // the report the step ends at
        double y = 0.0;
        double length = 0.0;    // 0 for the first report, which has no step
        bool inRun = false;     // this report and the one before both move: the step lies inside a run
        bool leavesRest = false; // the step leaves a rest of at least restingUs
        bool decided = false;
    };

    const Step &at(std::uint64_t index) const { return m_steps[index % stepsKept]; }
    Step &at(std::uint64_t index) { return m_steps[index % stepsKept]; }
    // Decides step index (1 and up) with the steps known up to last.
    void decide(std::uint64_t index, std::uint64_t last, Totals &totals);

    double squaredDistance(double x0, double y0, double x1, double y1) const;

    double m_restingRadius;
    std::int64_t m_restingUs;
    double m_aspect;
    std::array<Step, stepsKept> m_steps{};
    std::uint64_t m_reports = 0; // report n is at(n - 1)
    std::uint64_t m_decided = 1; // steps below this index are decided (report 0 has none)
    bool m_previousMoved = false;
    std::int64_t m_previousUs = 0;
    // The rest the touch is in: where and when it began.
    double m_restX = 0.0;
    double m_restY = 0.0;
    std::int64_t m_restUs = 0;
    // Reports inside runs and the time their intervals span, for the rate.
    std::uint64_t m_runReports = 0;
    std::uint64_t m_runIntervals = 0;
    std::int64_t m_runUs = 0;
};
