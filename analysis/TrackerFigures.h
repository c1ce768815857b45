#pragma once

#include "analysis/MotionFigures.h"

#include <QJsonObject>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The figures a tracker analysis gives, and their forms for people and for files: the JSON of --report and
// tuio-inspect, and the lines of the inspector and of tuio-inspect's table.
struct TrackerFigures
{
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
        std::uint64_t lostFrames = 0;  // skipped frame numbers, but for those dropped here
        std::uint64_t droppedHere = 0; // skipped frame numbers whose datagrams this machine's socket dropped
        std::uint64_t lateFrames = 0;
        int contacts = 0; // down now
        int maxContacts = 0;
        std::uint64_t touches = 0;
        std::uint64_t ghostTouches = 0;
        std::uint64_t brokenStrokes = 0;
        std::uint64_t leftDown = 0;
        std::optional<Jitter> restJitter;    // none before a touch has rested
        std::optional<Spread> timeTagDelayMs; // none without time tags
        MotionFigures motion;
        std::string sender;     // address:port of its newest datagram; empty where unknown
        bool active = true;     // touches down, or heard a moment ago: what a live view shows
        std::uint64_t folded = 0; // for the others row: the sources no longer followed that it holds
    };

    struct RunFigures
    {
        double durationS = 0.0;
        std::uint64_t malformedDatagrams = 0;
        std::uint64_t droppedHere = 0; // datagrams of any sender this machine's socket dropped
        std::vector<SourceFigures> sources; // in the order they were first seen, then the others row if any
        int contacts = 0;                   // down now, all sources together
        int maxContacts = 0;                // the most down at once, all sources together
        std::size_t quietSources = 0;       // left out of live figures: not active (others included)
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

    // A source heard a moment ago or with touches down, for a live status: what it is now.
    struct ActiveSource
    {
        std::string source; // as in the figures
        std::string sender; // address:port of its newest datagram; empty where unknown
        double framesPerSecond = 0.0; // frames over the last second
        std::int64_t msSinceLastFrame = 0;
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
        bool broken = false; // it began a stroke the tracker had lost
        bool leftDown = false;
    };

    // What the report's figures draw, per source.
    struct SourceSeries
    {
        std::string source;
        std::vector<double> intervalsMs;              // a uniform sample of the frame intervals
        std::vector<std::pair<double, int>> contacts; // (seconds since the run began, most contacts then)
        std::vector<TimelineTouch> touches;
    };

    // The figures of a source as lines of a table for people: (what, how much), in the order of the JSON.
    static std::vector<std::pair<QString, QString>> describe(const SourceFigures &figures, QSizeF surfaceSizeMm);

    // {"duration_s", "malformed_datagrams", "max_contacts", "sources": [...]} with the keys of the README.
    static QJsonObject toJson(const RunFigures &figures);
};
