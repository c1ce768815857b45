#pragma once

#include "analysis/AnalysisRun.h"
#include "analysis/SourceAnalysis.h"
#include "analysis/TrackerFigures.h"
#include "touch/TouchFrame.h"
#include "touch/TouchFrameObserver.h"

#include <QJsonObject>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a tracker did, measured from the touch frames it produced, per source: its frame rate and how steady it
// is, frames lost and late, touches too short to be real, fingers lost and found again, touches left down by a
// source that fell silent, how still a resting finger stays, and how old frames are when they arrive. Fed live
// (on one thread: the GUI's) or from a recording; the figures can be read at any time.
//
// Sources are told apart as the receiver tells them (its slot and serial, where the frames carry them), so a
// sender that takes another's label is a source of its own. The analysis follows the sources the receiver
// keeps: when the receiver gives a source's slot to a new one, the old one's figures are folded into one
// "others" row; without the receiver's tell, beyond maxSources the least recently heard is folded.
//
// Memory stays bounded however long the run and however many sources: rates go into a histogram of
// whole-second counts, intervals and delays into SampleReservoirs (exact up to 16,384 samples, a uniform sample
// beyond), resting touches are measured in stretches of at most restChunkReports reports, contacts over time
// merge neighbouring buckets when they fill up, and the timeline keeps the first timelineTouches touches of
// each source.
class TrackerAnalysis : public TouchFrameObserver
{
public:
    using Spread = TrackerFigures::Spread;
    using Jitter = TrackerFigures::Jitter;
    using SourceFigures = TrackerFigures::SourceFigures;
    using RunFigures = TrackerFigures::RunFigures;
    using LiveTouch = TrackerFigures::LiveTouch;
    using Mark = TrackerFigures::Mark;
    using TimelineTouch = TrackerFigures::TimelineTouch;
    using SourceSeries = TrackerFigures::SourceSeries;

    static constexpr std::int64_t ghostTouchMs = SourceAnalysis::ghostTouchMs;
    static constexpr std::int64_t silentSourceMs = SourceAnalysis::silentSourceMs;
    static constexpr std::size_t timelineTouches = SourceAnalysis::timelineTouches;
    static constexpr std::size_t contactBuckets = SourceAnalysis::contactBuckets;
    static constexpr std::size_t recentMarks = AnalysisRun::recentMarks;
    // Sources followed at once, whatever feeds the analysis: above the receiver's own bound.
    static constexpr std::size_t maxSources = 256;
    // A source this long without a frame, with nothing down, is no longer active (it leaves live views).
    static constexpr std::int64_t inactiveSourceMs = 5000;
    static constexpr const char *othersName = "others";

    TrackerAnalysis() = default;

    // Millimetres; an invalid or empty size means unknown (figures stay in surface units).
    void setSurfaceSizeMm(QSizeF size);
    QSizeF surfaceSizeMm() const { return m_run.surfaceMm; }

    void touchFrame(const TouchFrame &frame) override;
    // A finger command as the source sent it, for the figures the frames no longer show.
    void trackerMessage(const TrackerMessage &message) override;
    // A frame the source sent that was dropped as late (given as a frame without changes). A late frame whose
    // number was counted as lost is not lost after all.
    void noteLateFrame(const TouchFrame &late);
    void noteLateFrame(const std::string &source, std::int64_t frameNumber, std::int64_t arrivalUs);
    // A datagram arrived (sound or not): the run lasts at least until then.
    void noteArrival(std::int64_t arrivalUs);
    // The count of malformed datagrams of the run, as the receiver keeps it.
    void setMalformedDatagrams(std::uint64_t count) { m_malformedDatagrams = count; }
    // The count of datagrams the receiving socket dropped, as a datagram came with it (frames bring it too).
    void noteDroppedHere(std::uint64_t total) { m_droppedHereSeen = std::max(m_droppedHereSeen, total); }
    // The clock moves on without frames (live use): touches of sources silent for longer than
    // silentSourceMs count as left down. On the frames' arrival clock.
    void advanceTo(std::int64_t nowUs);

    RunFigures figures() const;
    // The figures of the active sources alone, for a live view; the rest are counted in quietSources.
    RunFigures liveFigures() const;
    std::vector<SourceSeries> series() const;
    std::vector<LiveTouch> liveTouches() const;
    // The active sources (see SourceFigures::active), in the order first seen; cheap enough for every refresh.
    std::vector<TrackerFigures::ActiveSource> activeSources() const;
    // The newest marks, oldest first; at most recentMarks.
    const std::deque<Mark> &marks() const { return m_run.marks; }
    // Counts every mark ever made, so a painter can tell which are new.
    std::uint64_t markCount() const { return m_run.markCount; }

    static std::vector<std::pair<QString, QString>> describe(const SourceFigures &figures, QSizeF surfaceSizeMm)
    {
        return TrackerFigures::describe(figures, surfaceSizeMm);
    }
    static QJsonObject toJson(const RunFigures &figures) { return TrackerFigures::toJson(figures); }
    QJsonObject toJson() const { return toJson(figures()); }

private:
    struct Row
    {
        SourceAnalysis analysis;
        std::uint32_t slot = 0;
        std::uint64_t serial = 0; // 0: told by its name alone
        std::uint32_t senderAddress = 0;
        std::uint16_t senderPort = 0;
        std::string shownName; // its label, numbered when another row has the same
    };

    // The row of a source as the receiver tells it (serial 0: by its name alone), made when new.
    Row &rowFor(std::string_view label, std::uint32_t slot, std::uint64_t serial);
    Row &rowFor(const TouchFrame &frame);
    void fold(std::size_t index);
    bool isActive(const Row &row) const;
    RunFigures figures(bool activeOnly) const;
    void checkSilence(std::int64_t nowUs);

    AnalysisRun m_run;
    std::vector<Row> m_rows; // in the order first seen
    std::size_t m_lastRow = 0;
    std::optional<SourceAnalysis> m_others;
    std::uint64_t m_folded = 0;
    int m_contacts = 0;
    int m_maxContacts = 0;
    bool m_anyArrival = false;
    std::int64_t m_lastUs = 0;
    std::int64_t m_nextSilenceCheckUs = 0;
    std::uint64_t m_malformedDatagrams = 0;
    std::uint64_t m_droppedHereSeen = 0;
    // The source name each sender gave last, to see it change; at most senderNamesKept senders.
    static constexpr std::size_t senderNamesKept = 256;
    std::unordered_map<std::uint64_t, std::string> m_senderNames;
};
