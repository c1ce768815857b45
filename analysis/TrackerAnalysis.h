#pragma once

#include "analysis/SampleReservoir.h"
#include "touch/TouchFrame.h"
#include "touch/TouchFrameObserver.h"

#include <QJsonObject>
#include <QString>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What a tracker did, measured from the touch frames it produced, per source: its frame rate and how steady it
// is, frames lost and late, touches too short to be real, fingers lost and found again, touches left down by a
// source that fell silent, how still a resting finger stays, and how old frames are when they arrive. Fed live
// (on one thread: the GUI's) or from a recording; the figures can be read at any time.
//
// Memory stays bounded however long the run: rates go into a histogram of whole-second counts, intervals and
// delays into SampleReservoirs (exact up to 16,384 samples, a uniform sample beyond), resting touches are
// measured in stretches of at most restChunkReports reports, contacts over time merge neighbouring buckets
// when they fill up, and the timeline keeps the first timelineTouches touches of each source.
class TrackerAnalysis : public TouchFrameObserver
{
public:
    // The thresholds of the figures, and what the README states.
    static constexpr std::int64_t ghostTouchMs = 40;        // a touch that lives shorter is a ghost
    static constexpr std::int64_t brokenStrokeGapMs = 100;  // an end and a new start this close in time...
    static constexpr double brokenStrokeDistance = 0.03;    // ... and in space (of the surface's width)
    static constexpr std::int64_t restingMs = 300;          // a touch this long ...
    static constexpr double restingRadius = 0.01;           // ... within this much of the surface is resting
    static constexpr std::int64_t silentSourceMs = 1000;    // a source this long without a frame fell silent
    static constexpr std::int64_t rateWindowMs = 1000;      // frames per second are counted over these windows
    // A forward jump of frame numbers larger than a source could have sent since its last frame at this rate
    // (plus the slack) is a new numbering, not lost frames.
    static constexpr double fastestFrameRateHz = 1000.0;
    static constexpr std::int64_t frameJumpSlack = 100;
    // Bounds of what is kept.
    static constexpr std::size_t restChunkReports = 1024;
    static constexpr std::size_t timelineTouches = 5000;
    static constexpr std::size_t contactBuckets = 2048;
    static constexpr std::int64_t firstContactBucketUs = 10'000;
    static constexpr std::size_t recentMarks = 256;

    // Median and spread of a sample; in the unit the figure's name gives.
    struct Spread
    {
        double median = 0.0;
        double p95 = 0.0;
        double min = 0.0;
        double max = 0.0;
    };

    struct Jitter
    {
        double rms = 0.0; // surface units: 0..1 of the surface's width
        double max = 0.0;
        std::uint64_t reports = 0;
    };

    struct SourceFigures
    {
        std::string source;
        std::uint64_t frames = 0;
        std::optional<double> fpsMedian; // none before the first whole window
        std::optional<double> fpsMin;
        std::optional<Spread> intervalMs; // none before the second frame
        std::uint64_t lostFrames = 0;
        std::uint64_t lateFrames = 0;
        int contacts = 0; // down now
        int maxContacts = 0;
        std::uint64_t touches = 0;
        std::uint64_t ghostTouches = 0;
        std::uint64_t brokenStrokes = 0;
        std::uint64_t leftDown = 0;
        std::optional<Jitter> restJitter;    // none before a touch has rested
        std::optional<Spread> timeTagDelayMs; // none without time tags
    };

    struct RunFigures
    {
        double durationS = 0.0;
        std::uint64_t malformedDatagrams = 0;
        std::vector<SourceFigures> sources; // in the order they were first seen
        QSizeF surfaceSizeMm;               // invalid when unknown
    };

    // A touch down now, for an inspector.
    struct LiveTouch
    {
        std::string source;
        int id = 0;
        double x = 0.0; // surface units
        double y = 0.0;
        double speed = 0.0; // surface widths per second, over the last few reports
        double dx = 0.0;    // movement over the last few reports, surface units
        double dy = 0.0;
        std::int64_t ageUs = 0;
        double updatesPerSecond = 0.0; // reports over the last second (or the touch's age, when younger)
    };

    // A place on the surface where something went wrong.
    struct Mark
    {
        enum class Kind { Ghost, BrokenStroke };
        Kind kind = Kind::Ghost;
        std::string source;
        double x = 0.0; // surface units
        double y = 0.0;
        std::int64_t atUs = 0; // arrival clock
    };

    // One touch of the timeline, times in seconds since the run began.
    struct TimelineTouch
    {
        int id = 0;
        double downS = 0.0;
        std::optional<double> upS; // none while down
        bool ghost = false;
        bool broken = false;   // it began a stroke the tracker had lost
        bool leftDown = false;
    };

    // What the report's figures draw, per source.
    struct SourceSeries
    {
        std::string source;
        std::vector<double> intervalsMs;                 // a uniform sample of the frame intervals
        std::vector<std::pair<double, int>> contacts;    // (seconds since the run began, most contacts then)
        std::vector<TimelineTouch> touches;
    };

    TrackerAnalysis() = default;

    // Millimetres; an invalid or empty size means unknown (figures stay in surface units).
    void setSurfaceSizeMm(QSizeF size);
    QSizeF surfaceSizeMm() const { return m_surfaceMm; }

    void touchFrame(const TouchFrame &frame) override;
    // A frame the source sent that was dropped as late. A late frame whose number was counted as lost is not
    // lost after all.
    void noteLateFrame(const std::string &source, std::int64_t frameNumber, std::int64_t arrivalUs);
    // A datagram arrived (sound or not): the run lasts at least until then.
    void noteArrival(std::int64_t arrivalUs);
    // The count of malformed datagrams of the run, as the receiver keeps it.
    void setMalformedDatagrams(std::uint64_t count) { m_malformedDatagrams = count; }
    // The clock moves on without frames (live use): touches of sources silent for longer than
    // silentSourceMs count as left down. On the frames' arrival clock.
    void advanceTo(std::int64_t nowUs);

    RunFigures figures() const;
    std::vector<SourceSeries> series() const;
    std::vector<LiveTouch> liveTouches() const;
    // The newest marks, oldest first; at most recentMarks.
    const std::deque<Mark> &marks() const { return m_marks; }
    // Counts every mark ever made, so a painter can tell which are new.
    std::uint64_t markCount() const { return m_markCount; }

    // The figures of a source as lines of a table for people: (what, how much), in the order of the JSON.
    static std::vector<std::pair<QString, QString>> describe(const SourceFigures &figures, QSizeF surfaceSizeMm);

    // "WIDTHxHEIGHT" in millimetres, such as "1000x600" or "527.04x296.46"; an invalid size when text is not one.
    static QSizeF parseSurfaceSizeMm(const QString &text);

    // {"duration_s", "malformed_datagrams", "sources": [...]} with the keys of the README.
    static QJsonObject toJson(const RunFigures &figures);
    QJsonObject toJson() const { return toJson(figures()); }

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

    struct Source
    {
        std::string name;
        std::uint64_t frames = 0;
        std::int64_t firstUs = 0;
        std::int64_t lastUs = 0;
        // Whole-window frame counts: count -> windows with that count.
        std::unordered_map<std::uint64_t, std::uint64_t> windowCounts;
        std::uint64_t wholeWindows = 0;
        std::int64_t windowStartUs = 0;
        std::uint64_t framesInWindow = 0;
        SampleReservoir intervalsMs;
        SampleReservoir delaysMs;
        std::int64_t lastFrameNumber = -1;
        std::uint64_t lostFrames = 0;
        std::deque<std::int64_t> skippedNumbers; // the newest numbers counted as lost
        std::uint64_t lateFrames = 0;
        std::vector<Touch> down;
        int maxContacts = 0;
        std::uint64_t touches = 0;
        std::uint64_t ghosts = 0;
        std::uint64_t broken = 0;
        std::uint64_t leftDown = 0;
        std::deque<Ending> endings; // touches that ended within brokenStrokeGapMs
        RestTotals rest;
        std::vector<std::pair<std::int64_t, int>> contactBuckets; // (bucket start, most contacts)
        std::int64_t contactBucketUs = firstContactBucketUs;
        std::vector<TimelineTouch> timeline;
    };

    static constexpr std::size_t noTimeline = ~std::size_t{0};
    static constexpr std::size_t skippedNumbersKept = 256;

    Source &sourceNamed(const std::string &name);
    void countFrame(Source &source, const TouchFrame &frame);
    void countFrameNumber(Source &source, std::int64_t frameNumber, std::int64_t arrivalUs);
    void touchDown(Source &source, const TouchChange &change, std::int64_t atUs);
    void touchMoved(Source &source, Touch &touch, const TouchChange &change, std::int64_t atUs);
    void touchUp(Source &source, std::size_t index, std::int64_t atUs);
    void noteContacts(Source &source, std::int64_t atUs);
    void checkSilence(std::int64_t nowUs);
    void closeRest(Source &source, Touch &touch, std::int64_t endUs);
    void addRest(RestTotals &totals, const RestStretch &stretch) const;
    void addMark(Mark::Kind kind, const Source &source, double x, double y, std::int64_t atUs);
    double distance(double x0, double y0, double x1, double y1) const;
    double secondsSinceStart(std::int64_t us) const;
    static void addReport(Touch &touch, double x, double y, std::int64_t atUs);

    QSizeF m_surfaceMm;
    std::vector<Source> m_sources;
    std::unordered_map<std::string, std::size_t> m_sourceIndex;
    std::size_t m_lastSource = 0;
    bool m_anyArrival = false;
    std::int64_t m_firstUs = 0;
    std::int64_t m_lastUs = 0;
    std::int64_t m_nextSilenceCheckUs = 0;
    std::uint64_t m_malformedDatagrams = 0;
    std::deque<Mark> m_marks;
    std::uint64_t m_markCount = 0;
};
