#pragma once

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
    // The thresholds of the figures, and what the README states.
    static constexpr double minStep = 0.001;            // a smaller step is noise, not movement
    // An interval in a run longer than 1/60 s is slow; arrivals are whole microseconds, so a sender at exactly
    // 60 a second has intervals of 16,666 and 16,667 us, neither of them slow.
    static constexpr std::int64_t slowIntervalUs = 16'667;
    static constexpr std::size_t rateReports = 10;       // a contact's rate needs this many reports in runs
    static constexpr double gapMinStep = 0.002;          // a gap is a step this long at least ...
    static constexpr double gapRatioBefore = 1.8;        // ... this many times the step before ...
    static constexpr double gapRatioAfter = 1.2;         // ... and this many times the step after
    static constexpr double teleportMinStep = 0.02;      // a teleport is a step this long at least ...
    static constexpr double teleportRatio = 5.0;         // ... this many times the median of the steps around it
    static constexpr std::size_t teleportNeighbours = 5; // on each side
    static constexpr std::size_t startSteps = 5;         // a start's step against the median of this many after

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
    Position back(std::size_t back) const;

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

    double distance(double x0, double y0, double x1, double y1) const;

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
