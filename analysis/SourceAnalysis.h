#pragma once

#include "analysis/AnalysisRun.h"
#include "analysis/AnalysisThresholds.h"
#include "analysis/MotionAnalysis.h"
#include "analysis/SampleReservoir.h"
#include "analysis/TrackerFigures.h"
#include "touch/TouchFrame.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// The measuring of one source's frames: its rate and how steady it is, frames lost and late, ghosts, broken
// strokes, touches left down, rest jitter, time tag delays, and what the report draws of it. Bounded memory
// however long it runs (see TrackerAnalysis).
class SourceAnalysis
{
public:
    // The thresholds of the figures (AnalysisThresholds).
    static constexpr std::int64_t ghostTouchMs = AnalysisThresholds::ghostTouchMs;
    static constexpr std::int64_t brokenStrokeGapMs = AnalysisThresholds::brokenStrokeGapMs;
    static constexpr double brokenStrokeDistance = AnalysisThresholds::brokenStrokeDistance;
    static constexpr std::int64_t restingMs = AnalysisThresholds::restingMs;
    static constexpr double restingRadius = AnalysisThresholds::restingRadius;
    static constexpr std::int64_t silentSourceMs = AnalysisThresholds::silentSourceMs;
    static constexpr std::int64_t rateWindowMs = AnalysisThresholds::rateWindowMs;
    // A forward jump of frame numbers larger than a source could have sent since its last frame at this rate
    // (plus the slack) is a new numbering, not lost frames.
    static constexpr double fastestFrameRateHz = 1000.0;
    static constexpr std::int64_t frameJumpSlack = 100;
    // Bounds of what is kept.
    static constexpr std::size_t restChunkReports = 1024;
    static constexpr std::size_t timelineTouches = 5000;
    static constexpr std::size_t contactBuckets = 2048;
    static constexpr std::int64_t firstContactBucketUs = 10'000;

    explicit SourceAnalysis(std::string name);

    const std::string &name() const { return m_name; }
    std::int64_t lastUs() const { return m_lastUs; }
    // Frames that arrived within the second before nowUs.
    std::size_t framesInLastSecond(std::int64_t nowUs) const;
    int contactsDown() const { return static_cast<int>(m_down.size()); }

    void touchFrame(const TouchFrame &frame, AnalysisRun &run);
    // Adds the figures of a source no longer followed: counts add up, rates and intervals join the samples.
    // Its timeline and contacts over time are not kept.
    void absorb(const SourceAnalysis &gone);
    void noteLateFrame(std::int64_t frameNumber);
    // Touches of a source silent since longer than silentSourceMs count as left down.
    void checkSilence(std::int64_t nowUs);
    // The moving fingers and their identities; also fed the source's commands as read.
    MotionAnalysis &motion() { return m_motion; }

    TrackerFigures::SourceFigures figures(const AnalysisRun &run) const;
    TrackerFigures::SourceSeries series() const;
    void addLiveTouches(std::vector<TrackerFigures::LiveTouch> &live, std::int64_t nowUs, const AnalysisRun &run) const;

private:
    struct Report
    {
        double x = 0.0;
        double y = 0.0;
        std::int64_t atUs = 0;
    };

    // Reports of a touch while it stays within restingRadius of the first.
    struct RestStretch
    {
        std::int64_t startUs = 0;
        std::vector<Report> reports;
    };

    struct RestTotals
    {
        std::uint64_t reports = 0;
        double sumSquares = 0.0;
        double max = 0.0;
    };

    struct Touch
    {
        int id = 0;
        std::int64_t downUs = 0;
        std::int64_t downFrame = 0; // the source's frame count when it went down
        double x = 0.0;
        double y = 0.0;
        bool leftDown = false;
        std::size_t timelineIndex = noTimeline;
        RestStretch rest;
        std::array<Report, 8> recent{}; // a ring of the newest reports
        std::size_t recentCount = 0;
        std::size_t recentNewest = 0;
        std::deque<std::int64_t> lastSecond; // report times within the last second
    };

    struct Ending
    {
        std::int64_t atUs = 0;
        double x = 0.0;
        double y = 0.0;
    };

    static constexpr std::size_t noTimeline = ~std::size_t{0};
    static constexpr std::size_t skippedNumbersKept = 256;

    void countFrame(const TouchFrame &frame, AnalysisRun &run);
    void countFrameNumber(std::int64_t frameNumber, std::int64_t arrivalUs, AnalysisRun &run);
    void touchDown(const TouchChange &change, std::int64_t atUs, AnalysisRun &run);
    void touchMoved(Touch &touch, const TouchChange &change, std::int64_t atUs, const AnalysisRun &run);
    void touchUp(std::size_t index, std::int64_t atUs, AnalysisRun &run);
    void noteContacts(std::int64_t atUs, const AnalysisRun &run);
    void closeRest(Touch &touch, std::int64_t endUs, const AnalysisRun &run);
    static void addRest(RestTotals &totals, const RestStretch &stretch, const AnalysisRun &run);
    static void addReport(Touch &touch, double x, double y, std::int64_t atUs);

    std::string m_name;
    std::uint64_t m_frames = 0;
    std::int64_t m_firstUs = 0;
    std::int64_t m_lastUs = 0;
    // Whole-window frame counts: count -> windows with that count.
    std::unordered_map<std::uint64_t, std::uint64_t> m_windowCounts;
    std::uint64_t m_wholeWindows = 0;
    std::int64_t m_windowStartUs = 0;
    std::uint64_t m_framesInWindow = 0;
    std::deque<std::int64_t> m_recentFrames; // arrivals within the last second, at most recentFramesKept
    static constexpr std::size_t recentFramesKept = 4096;
    SampleReservoir m_intervalsMs;
    SampleReservoir m_delaysMs;
    std::int64_t m_lastFrameNumber = -1;
    std::uint64_t m_lostFrames = 0;
    std::uint64_t m_droppedHere = 0; // skipped numbers this machine dropped
    std::uint64_t m_dropsBefore = 0; // the run's drops before its newest frame: none of them were its frames
    std::deque<std::int64_t> m_skippedNumbers; // the newest numbers counted as lost
    std::uint64_t m_lateFrames = 0;
    std::vector<Touch> m_down;
    int m_maxContacts = 0;
    std::uint64_t m_touches = 0;
    std::uint64_t m_ghosts = 0;
    std::uint64_t m_broken = 0;
    std::uint64_t m_leftDown = 0;
    std::deque<Ending> m_endings; // touches that ended within brokenStrokeGapMs
    RestTotals m_rest;
    std::vector<std::pair<std::int64_t, int>> m_contactBuckets; // (bucket start, most contacts)
    std::int64_t m_contactBucketUs = firstContactBucketUs;
    std::vector<TrackerFigures::TimelineTouch> m_timeline;
    MotionAnalysis m_motion{restingRadius, restingMs * 1000};
};
