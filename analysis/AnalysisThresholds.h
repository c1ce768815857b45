#pragma once

#include <cstddef>
#include <cstdint>

// Every threshold of the tracker figures in one place, as the README states them. Distances are in surface
// widths. The classes that measure take their names from here.
struct AnalysisThresholds
{
    // Touches and frames.
    static constexpr std::int64_t ghostTouchMs = 40;       // a touch that lives shorter is a ghost
    static constexpr std::int64_t brokenStrokeGapMs = 100; // an end and a new start this close in time...
    static constexpr double brokenStrokeDistance = 0.03;   // ... and in space
    static constexpr std::int64_t restingMs = 300;         // a touch this long ...
    static constexpr double restingRadius = 0.01;          // ... within this much of the surface is resting
    static constexpr std::int64_t silentSourceMs = 1000;   // a source this long without a frame fell silent
    static constexpr std::int64_t rateWindowMs = 1000;     // frames per second are counted over these windows

    // The moving finger.
    static constexpr double minStep = 0.001; // a smaller step is noise: the reports of a moving run move more
    // An interval in a run longer than 1/60 s is slow; arrivals are whole microseconds, so a sender at exactly
    // 60 a second has intervals of 16,666 and 16,667 us, neither of them slow.
    static constexpr std::int64_t slowIntervalUs = 16'667;
    static constexpr std::size_t rateReports = 10;       // a contact's rate needs this many reports in runs
    static constexpr double gapMinStep = 0.002;          // a gap is a step this long at least ...
    static constexpr double gapRatioBefore = 1.8;        // ... this many times the step before ...
    static constexpr double gapRatioAfter = 1.2;         // ... and this many times the step after
    static constexpr double teleportMinStep = 0.02;      // a teleport is a step longer than this ...
    static constexpr double teleportRatio = 5.0;         // ... and this many times the median of those around it
    static constexpr std::size_t teleportNeighbours = 5; // on each side
    static constexpr std::size_t startSteps = 5;         // a start's step against the median of this many after

    // Identities.
    static constexpr double swapDistance = 0.03;     // touches this close may have swapped ...
    static constexpr std::size_t headingReports = 3; // ... judged by three reports before and after ...
    static constexpr double swapShare = 0.25;        // ... the other's heading within this share of one's own

    // The stream.
    static constexpr double outsideMargin = 0.01;      // a position this far beyond 0..1 is off the surface
    static constexpr std::size_t speedRunReports = 10; // a run this long has its speeds compared ...
    static constexpr double speedMismatchShare = 0.5;  // ... differing by more than this share ...
    static constexpr double speedMismatchMin = 0.2;    // ... and more than this, widths a second
};
