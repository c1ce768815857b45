/*
 * Exercises TrackerAnalysis by feeding it frames and checking what figures(), toJson(), series(),
 * marks(), liveTouches(), activeSources() and liveFigures() report. Most tests build TouchFrames
 * directly through Feed, which numbers them one after another and turns milliseconds into arrival
 * and wall clocks; play runs a timed Script through Feed at a fixed period. Receiver instead takes
 * the whole live path: TUIO bundles are written, handed to a TuioClient, and reach the analysis
 * through TouchPipeline and TouchFrameMaker. Data-driven rows cover frame rates and intervals,
 * lost, late and locally dropped frames, ghosts and broken strokes, touches left down, rest
 * jitter, time-tag delay, per-source separation, JSON keys, bounded memory and the folding of
 * surplus sources into an others row.
 */
#include "analysis/TrackerAnalysis.h"
#include "touch/TouchFrame.h"
#include "pipeline/TouchFrameMaker.h"
#include "pipeline/TouchPipeline.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// All times in these tests are written in milliseconds and handed to the analysis in microseconds.
constexpr std::int64_t usPerMs = 1000;
// Default source of every Feed, so noteLateFrame calls can name the same source that Feed frames
// go to.
const std::string trackerName = "tracker";

TouchChange down(int id, double x, double y)
{
    return TouchChange{TouchInputKind::TouchDown, id, x, y};
}

TouchChange move(int id, double x, double y)
{
    return TouchChange{TouchInputKind::TouchMove, id, x, y};
}

TouchChange up(int id)
{
    // An up carries no position, only the id being lifted.
    return TouchChange{TouchInputKind::TouchUp, id};
}

// Frames of one source, numbered one after the other unless told otherwise.
class Feed
{
public:
    // Holds the analysis by reference, so the analysis must outlive the Feed.
    explicit Feed(TrackerAnalysis &analysis, std::string source = trackerName)
        : m_analysis(analysis), m_source(std::move(source))
    {
    }

    // Takes the number after the last frame sent, starting at 1, so a run of frame() calls never
    // skips a number.
    void frame(double ms, std::vector<TouchChange> changes = {}) { numbered(m_next, ms, std::move(changes)); }

    // Without trackerAgeMs the frame has no tracker time tag. With it, the tag is that many ms
    // before the wall arrival: ms 10 with age 5 gives arrivalUs 10000, wall start + 10000 and tag
    // start + 5000.
    void numbered(std::int64_t frameNumber, double ms, std::vector<TouchChange> changes = {},
                  std::optional<double> trackerAgeMs = {})
    {
        TouchFrame f;
        f.source = m_source;
        f.frameNumber = frameNumber;
        // Rounded rather than truncated, so 1000/60 ms steps land on the nearest microsecond and
        // do not drift low.
        f.arrivalUs = std::llround(ms * usPerMs);
        f.arrivalWallUs = wallStartUs + f.arrivalUs;
        if (trackerAgeMs)
            f.trackerTimeUs = f.arrivalWallUs - std::llround(*trackerAgeMs * usPerMs);
        f.changes = std::move(changes);
        m_analysis.touchFrame(f);
        // Continuing from the given number lets a numbered() call followed by frame() go on from
        // wherever it left off.
        m_next = frameNumber + 1;
    }

    // Fixed wall-clock origin in microseconds, shared with Receiver, so both paths stamp frames on
    // the same epoch.
    static constexpr std::int64_t wallStartUs = 1'700'000'000'000'000;

private:
    TrackerAnalysis &m_analysis;
    std::string m_source;
    std::int64_t m_next = 1;
};

// A frame's touches in a script: at ms, these changes.
struct Step
{
    double ms = 0.0;
    std::vector<TouchChange> changes;
};
using Script = std::vector<Step>;

// Frames every periodMs from 0 to untilMs with the script's changes on the frame at or after their time.
void play(TrackerAnalysis &analysis, const Script &script, double periodMs, double untilMs)
{
    // A fresh Feed per call, so each play starts at frame 1 on the default source.
    Feed feed(analysis);
    auto next = script.begin();
    // The 1e-9 slack keeps the last frame despite float sums of periodMs: a 10 ms period up to
    // 1000 ms gives 101 frames, at 0, 10, …, 1000.
    for (double ms = 0.0; ms <= untilMs + 1e-9; ms += periodMs) {
        std::vector<TouchChange> changes;
        // Every step due by this frame is merged into it, so a step at 35 ms with a 10 ms period
        // lands on the 40 ms frame, and two steps within one period share a frame.
        while (next != script.end() && next->ms <= ms + 1e-9) {
            changes.insert(changes.end(), next->changes.begin(), next->changes.end());
            ++next;
        }
        // Frames go out even with no changes, so the intervals keep running between touches.
        feed.frame(ms, std::move(changes));
    }
}

// qFatal aborts the whole test binary, not just the current test, when there is not exactly one
// source.
TrackerAnalysis::SourceFigures only(const TrackerAnalysis &analysis)
{
    const auto figures = analysis.figures();
    if (figures.sources.size() != 1)
        qFatal("expected one source, got %zu", figures.sources.size());
    return figures.sources.front();
}

// The whole way live frames take: datagrams from senders into the program's own client, its frames measured.
class Receiver
{
public:
    const TrackerAnalysis &analysis() const { return m_pipeline.analysis(); }

    // A frame of one cursor at x (none when id is 0), numbered frameNumber, optionally naming its source.
    void send(const TUIO::Endpoint &sender, double ms, std::int32_t frameNumber, std::int32_t id, float x,
              const std::string &sourceName = {})
    {
        // The bundle order is an optional source message, then alive with the cursor's set, then
        // fseq closing the frame. An id of 0 sends an empty alive list, which lifts every cursor.
        TUIO::TuioFrameWriter w;
        w.beginBundle();
        if (!sourceName.empty())
            w.source(TUIO::TuioProfile::Cursor2D, sourceName);
        if (id != 0)
            w.alive(TUIO::TuioProfile::Cursor2D, {id}).cursorSet(id, x, 0.5F);
        else
            w.alive(TUIO::TuioProfile::Cursor2D, {});
        w.fseq(TUIO::TuioProfile::Cursor2D, frameNumber).endBundle();
        // Same millisecond-to-microsecond rounding and wall offset as Feed, so packets carry both
        // a monotonic and a wall arrival time.
        const std::int64_t atUs = std::llround(ms * usPerMs);
        m_client.onPacket(w.data(), static_cast<int>(w.size()), sender, atUs, Feed::wallStartUs + atUs);
    }

    // A frame of count cursors with session ids from firstId, all at one place per cursor.
    void sendMany(const TUIO::Endpoint &sender, double ms, std::int32_t frameNumber, int count, std::int32_t firstId)
    {
        TUIO::TuioFrameWriter w;
        w.beginBundle();
        std::vector<std::int32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(firstId + i);
        // Every id is alive in the same bundle, so count cursors are down at once; a count of 0
        // lifts them all.
        w.alive(TUIO::TuioProfile::Cursor2D, std::span<const std::int32_t>(ids));
        for (std::int32_t id : ids)
            w.cursorSet(id, 0.1F * static_cast<float>(id % 9 + 1), 0.5F);
        w.fseq(TUIO::TuioProfile::Cursor2D, frameNumber).endBundle();
        const std::int64_t atUs = std::llround(ms * usPerMs);
        m_client.onPacket(w.data(), static_cast<int>(w.size()), sender, atUs, Feed::wallStartUs + atUs);
    }

private:
    TUIO::TuioClient m_client;
    TouchFrameMaker m_maker;
    // Declared after m_client and m_maker because it is built from references to both, and members
    // are built in declaration order.
    TouchPipeline m_pipeline{m_client, m_maker};
};

constexpr std::uint32_t localhost = 0x7F000001;

// The tolerance is relative to expected, 5% by default, so an expected value of 0 only passes on
// an exact match.
bool near(double value, double expected, double relative = 0.05)
{
    return std::abs(value - expected) <= std::abs(expected) * relative;
}

} // namespace

// Lets Script be used as a QTest data column.
Q_DECLARE_METATYPE(Script)

class TestTrackerAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void rates_data();
    void rates();
    void lostFrames_data();
    void lostFrames();
    void droppedHereIsNotLost_data();
    void droppedHereIsNotLost();
    void touches_data();
    void touches();
    void leftDown_data();
    void leftDown();
    void restJitter_data();
    void restJitter();
    void timeTagDelay();
    void sourcesAreApart();
    void jsonHasTheReportKeys();
    void longRunStaysBounded();
    void liveTouchesShowMovement();
    void sourcesAsTheReceiverKeepsThem_data();
    void sourcesAsTheReceiverKeepsThem();
    void namesAloneStayBounded();
    void summariesAcrossTrackers();
};

void TestTrackerAnalysis::rates_data()
{
    QTest::addColumn<double>("periodMs");
    // In the 100 Hz row this gives intervals of 12, 10, 8 and 10 ms in turn, so the median is 10
    // and both p95 and max are 12.
    QTest::addColumn<double>("jitterMs");   // frames at offsets 0, +j, +j, 0 of the period, over and over
    QTest::addColumn<double>("stallFromMs"); // no frames from here ...
    QTest::addColumn<double>("stallMs");     // ... for this long
    QTest::addColumn<double>("fpsMedian");
    QTest::addColumn<double>("fpsMin");
    QTest::addColumn<double>("intervalMedian");
    QTest::addColumn<double>("intervalP95");
    // In the stall row, the longest interval is the 400 ms gap plus one period: 400 + 33.333.
    QTest::addColumn<double>("intervalMax");

    QTest::addRow("60 Hz steady") << 1000.0 / 60 << 0.0 << 0.0 << 0.0 << 60.0 << 60.0 << 16.667 << 16.667 << 16.667;
    QTest::addRow("100 Hz, 2 ms jitter") << 10.0 << 2.0 << 0.0 << 0.0 << 100.0 << 100.0 << 10.0 << 12.0 << 12.0;
    // The window from 4 s to 5 s has 600 ms of frames.
    QTest::addRow("30 Hz, 400 ms stall") << 1000.0 / 30 << 0.0 << 4000.0 << 400.0 << 30.0 << 18.0 << 33.333
                                         << 33.333 << 433.333;
}

void TestTrackerAnalysis::rates()
{
    QFETCH(double, periodMs);
    QFETCH(double, jitterMs);
    QFETCH(double, stallFromMs);
    QFETCH(double, stallMs);
    QFETCH(double, fpsMedian);
    QFETCH(double, fpsMin);
    QFETCH(double, intervalMedian);
    QFETCH(double, intervalP95);
    QFETCH(double, intervalMax);

    constexpr double runMs = 10000.0;
    TrackerAnalysis analysis;
    Feed feed(analysis);
    // Frames run while k × period is under 10 s, for example 600 frames at 60 Hz, before any are
    // skipped.
    for (int k = 0; k * periodMs < runMs; ++k) {
        // Only frames with k % 4 of 1 or 2 are shifted, which gives the 0, +j, +j, 0 pattern.
        const double ms = k * periodMs + ((k % 4 == 1 || k % 4 == 2) ? jitterMs : 0.0);
        // Stalled frames are never sent, and Feed numbers only the frames it sends. The stall
        // therefore shows in the intervals and the per-second rate, never as lost frames.
        if (ms >= stallFromMs && ms < stallFromMs + stallMs)
            continue;
        feed.frame(ms);
    }
    const auto s = only(analysis);
    QVERIFY2(near(*s.fpsMedian, fpsMedian), qPrintable(QString::number(*s.fpsMedian)));
    QVERIFY2(near(*s.fpsMin, fpsMin), qPrintable(QString::number(*s.fpsMin)));
    QVERIFY2(near(s.intervalMs->median, intervalMedian), qPrintable(QString::number(s.intervalMs->median)));
    QVERIFY2(near(s.intervalMs->p95, intervalP95), qPrintable(QString::number(s.intervalMs->p95)));
    QVERIFY2(near(s.intervalMs->max, intervalMax), qPrintable(QString::number(s.intervalMs->max)));
    QCOMPARE(s.lostFrames, std::uint64_t{0});
}

void TestTrackerAnalysis::lostFrames_data()
{
    QTest::addColumn<QList<qint64>>("numbers"); // frame numbers in arrival order, every 10 ms; -N: late frame N
    QTest::addColumn<int>("lost");
    QTest::addColumn<int>("late");

    // Each row lists frame numbers as they arrive, with the expected lost and late counts.
    QTest::addRow("consecutive") << QList<qint64>{1, 2, 3, 4} << 0 << 0;
    QTest::addRow("two skipped") << QList<qint64>{1, 2, 5, 6} << 2 << 0;
    // A jump from 1 to 3 loses one frame and a jump from 4 to 8 loses three, so four in all.
    QTest::addRow("skips add up") << QList<qint64>{1, 3, 4, 8} << 4 << 0;
    // A number going backwards is taken as a restart, not as a loss.
    QTest::addRow("a restart counts none") << QList<qint64>{5, 6, 7, 1, 2, 3} << 0 << 0;
    QTest::addRow("a repeat counts none") << QList<qint64>{1, 2, 2, 3} << 0 << 0;
    // A jump of tens of millions is taken as a new numbering, not as that many losses.
    QTest::addRow("new numbering far ahead") << QList<qint64>{1, 2, 50'000'000, 50'000'001} << 0 << 0;
    QTest::addRow("unnumbered frames") << QList<qint64>{-1 - 0, 0, 0, 0} << 0 << 0;
    // The jump from 2 to 4 first counts 3 as lost; 3 arriving late takes it back off the lost
    // count and counts it late.
    QTest::addRow("skipped, then came late") << QList<qint64>{1, 2, 4, -3, 5} << 0 << 1;
    // A late 2, which already came, leaves 3 counted lost but still counts one late frame.
    QTest::addRow("late repeat of a frame that came") << QList<qint64>{1, 2, 4, -2, 5} << 1 << 1;
}

void TestTrackerAnalysis::lostFrames()
{
    QFETCH(QList<qint64>, numbers);
    QFETCH(int, lost);
    QFETCH(int, late);
    TrackerAnalysis analysis;
    Feed feed(analysis);
    // Time moves on for late notes too, so every entry is 10 ms after the previous one.
    double ms = 0.0;
    for (qint64 n : numbers) {
        // Negative numbers stand for late frames, but "unnumbered" rows use 0 and -1 as the frame's own number.
        if (n < -1)
            analysis.noteLateFrame(trackerName, -n, std::llround(ms * usPerMs));
        else
            feed.numbered(n, ms);
        // Late notes and frames both take a 10 ms step.
        ms += 10.0;
    }
    const auto s = only(analysis);
    QCOMPARE(s.lostFrames, static_cast<std::uint64_t>(lost));
    QCOMPARE(s.lateFrames, static_cast<std::uint64_t>(late));
}

void TestTrackerAnalysis::droppedHereIsNotLost_data()
{
    // Frames in arrival order: "SOURCE NUMBER @MS +DROPS", DROPS the socket's count of dropped datagrams the frame
    // came with (as before when left out); a negative number is that frame coming late.
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QList<int>>("lost");    // of sources A and B
    QTest::addColumn<QList<int>>("dropped"); // of sources A and B
    QTest::addColumn<int>("droppedInRun");

    // Here the gap from 2 to 5 is two frames and the socket reports two drops, so both are put
    // down to the drops and none to the tracker.
    QTest::addRow("a gap all dropped here") << QStringList{"A 1 @0", "A 2 @10", "A 5 @40 +2"} << QList<int>{0, 0}
                                            << QList<int>{2, 0} << 2;
    // A gap from 2 to 6 is three frames against two drops: two are dropped here and one is lost.
    QTest::addRow("a gap wider than the drops") << QStringList{"A 1 @0", "A 2 @10", "A 6 @50 +2"} << QList<int>{1, 0}
                                                << QList<int>{2, 0} << 2;
    // The three drops come with frame 2, but frame 3 follows with no gap, so the later gap from 3
    // to 5 is the tracker's loss. The run total still shows all 3 drops.
    QTest::addRow("drops with no gap after them were another sender's")
        << QStringList{"A 1 @0", "A 2 @10 +3", "A 3 @20", "A 5 @30"} << QList<int>{1, 0} << QList<int>{0, 0} << 3;
    // The drops are nearly two seconds old when the gap shows, too old to explain it.
    QTest::addRow("a gap long after the drops is the tracker's")
        << QStringList{"A 1 @0", "A 2 @10 +2", "A 5 @2000"} << QList<int>{2, 0} << QList<int>{0, 0} << 2;
    // Three drops cover A's one missing frame and B's two.
    QTest::addRow("drops shared between two sources' gaps")
        << QStringList{"A 1 @0", "B 1 @1", "A 2 @10", "B 2 @11", "A 4 @30 +3", "B 5 @31"} << QList<int>{0, 0}
        << QList<int>{1, 2} << 3;
    // Frame 3 is first put down to the drop; when it comes late it is neither lost nor dropped,
    // yet the run total keeps the socket's 1.
    QTest::addRow("put down to a drop, then came late after all")
        << QStringList{"A 1 @0", "A 2 @10", "A 4 @30 +1", "A -3 @31", "A 5 @40"} << QList<int>{0, 0}
        << QList<int>{0, 0} << 1;
}

// The receiving socket's own drops are told apart from the tracker's losses: a gap in a source's numbers that
// follows drops at this machine is put down to them, as far as they go and while they are recent.
void TestTrackerAnalysis::droppedHereIsNotLost()
{
    QFETCH(QStringList, frames);
    QFETCH(QList<int>, lost);
    QFETCH(QList<int>, dropped);
    QFETCH(int, droppedInRun);

    TrackerAnalysis analysis;
    // The socket's count is a running total carried from frame to frame; a row only sets it where
    // it gives "+N".
    std::uint64_t drops = 0;
    for (const QString &item : frames) {
        const QStringList parts = item.split(' ');
        const qint64 number = parts[1].toLongLong();
        // mid(1) strips the "@"; the same is done below for the "+".
        const std::int64_t arrivalUs = parts[2].mid(1).toLongLong() * usPerMs;
        if (parts.size() > 3)
            drops = parts[3].mid(1).toULongLong();
        // A negative number records a late frame instead of a frame, and keeps the current drop
        // count.
        if (number < 0) {
            analysis.noteLateFrame(parts[0].toStdString(), -number, arrivalUs);
            continue;
        }
        TouchFrame f;
        f.source = parts[0].toStdString();
        f.frameNumber = number;
        f.arrivalUs = arrivalUs;
        // Each frame carries the socket's running total, not the increase since the last frame.
        f.droppedHere = drops;
        analysis.touchFrame(f);
    }
    const TrackerAnalysis::RunFigures run = analysis.figures();
    // The run's figure is the socket's own total, whatever the split between sources.
    QCOMPARE(run.droppedHere, std::uint64_t(droppedInRun));
    for (const TrackerAnalysis::SourceFigures &s : run.sources) {
        // Only sources A and B occur, so any other name indexes B.
        const int i = s.source == "A" ? 0 : 1;
        QCOMPARE(s.lostFrames, std::uint64_t(lost[i]));
        QCOMPARE(s.droppedHere, std::uint64_t(dropped[i]));
    }
    QCOMPARE(analysis.toJson()[QStringLiteral("dropped_here")].toInt(), droppedInRun);
}

void TestTrackerAnalysis::touches_data()
{
    QTest::addColumn<double>("periodMs");
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("touches");
    QTest::addColumn<int>("ghosts");
    QTest::addColumn<int>("broken");
    QTest::addColumn<int>("maxContacts");

    // Each row is played at the given period up to 1000 ms, and gives the expected counts of
    // touches, ghosts, broken strokes and the most contacts at once.
    QTest::addRow("one stroke") << 10.0
                                << Script{{0, {down(0, 0.2, 0.5)}}, {100, {move(0, 0.3, 0.5)}}, {500, {up(0)}}}
                                << 1 << 0 << 0 << 1;
    // At 100 Hz a 30 ms touch counts as a ghost but a 40 ms one does not; at 10 Hz a touch of one
    // frame is a ghost though it lasts 100 ms.
    QTest::addRow("a touch of 30 ms") << 10.0 << Script{{0, {down(0, 0.2, 0.5)}}, {30, {up(0)}}} << 1 << 1 << 0 << 1;
    QTest::addRow("a touch of 40 ms is real") << 10.0 << Script{{0, {down(0, 0.2, 0.5)}}, {40, {up(0)}}} << 1 << 0
                                              << 0 << 1;
    QTest::addRow("a touch of one frame at 10 Hz") << 100.0 << Script{{0, {down(0, 0.2, 0.5)}}, {100, {up(0)}}} << 1
                                                   << 1 << 0 << 1;
    // Up at 500 ms and a new id down 80 ms later, 0.02 widths away: one broken stroke between two
    // touches.
    QTest::addRow("a finger lost and found")
        << 10.0 << Script{{0, {down(0, 0.5, 0.5)}}, {500, {up(0)}}, {580, {down(1, 0.52, 0.5)}}, {900, {up(1)}}} << 2
        << 0 << 1 << 1;
    QTest::addRow("lost and found in the same frame")
        << 10.0 << Script{{0, {down(0, 0.5, 0.5)}}, {500, {up(0), down(1, 0.5, 0.51)}}, {900, {up(1)}}} << 2 << 0 << 1
        << 1;
    // 110 ms between the up and the next down is too long to join them.
    QTest::addRow("found too late")
        << 10.0 << Script{{0, {down(0, 0.5, 0.5)}}, {500, {up(0)}}, {610, {down(1, 0.5, 0.5)}}, {900, {up(1)}}} << 2
        << 0 << 0 << 1;
    // 0.04 widths away is too far to join them, though only 20 ms later.
    QTest::addRow("found too far away")
        << 10.0 << Script{{0, {down(0, 0.5, 0.5)}}, {500, {up(0)}}, {520, {down(1, 0.54, 0.5)}}, {900, {up(1)}}} << 2
        << 0 << 0 << 1;
    // One new touch near two that ended makes a single broken stroke, not two.
    QTest::addRow("one found, two ending near")
        << 10.0
        << Script{{0, {down(0, 0.5, 0.5), down(1, 0.51, 0.5)}}, {500, {up(0), up(1)}}, {520, {down(2, 0.5, 0.5)}},
                  {900, {up(2)}}}
        << 3 << 0 << 1 << 2;
    QTest::addRow("three fingers, then a fourth")
        << 10.0
        << Script{{0, {down(0, 0.1, 0.5), down(1, 0.3, 0.5), down(2, 0.5, 0.5)}}, {200, {down(3, 0.7, 0.5)}},
                  {300, {up(0), up(1)}}, {400, {up(2), up(3)}}}
        << 4 << 0 << 0 << 4;
    // A move for an id never put down still starts a touch.
    QTest::addRow("a move without its down still counts")
        << 10.0 << Script{{0, {move(4, 0.5, 0.5)}}, {300, {up(4)}}} << 1 << 0 << 0 << 1;
    // A touch still down when the frames end is counted.
    QTest::addRow("still down at the end") << 10.0 << Script{{0, {down(0, 0.5, 0.5)}}} << 1 << 0 << 0 << 1;
}

void TestTrackerAnalysis::touches()
{
    QFETCH(double, periodMs);
    QFETCH(Script, script);
    QFETCH(int, touches);
    QFETCH(int, ghosts);
    QFETCH(int, broken);
    QFETCH(int, maxContacts);
    TrackerAnalysis analysis;
    play(analysis, script, periodMs, 1000.0);
    const auto s = only(analysis);
    QCOMPARE(s.touches, static_cast<std::uint64_t>(touches));
    QCOMPARE(s.ghostTouches, static_cast<std::uint64_t>(ghosts));
    QCOMPARE(s.brokenStrokes, static_cast<std::uint64_t>(broken));
    QCOMPARE(s.maxContacts, maxContacts);
    // marks() holds one entry per ghost and one per broken stroke, and nothing else.
    QCOMPARE(analysis.marks().size(), static_cast<std::size_t>(ghosts + broken));
}

void TestTrackerAnalysis::leftDown_data()
{
    QTest::addColumn<double>("silentFromMs"); // the tracker's last frame
    QTest::addColumn<bool>("liftedFirst");
    QTest::addColumn<double>("otherSourceUntilMs"); // another source goes on sending until then (0: none)
    QTest::addColumn<double>("clockMs");            // then the clock moves to here without frames (0: not)
    QTest::addColumn<int>("leftDown");

    // A touch counts as left down only once time goes on a second or more past the tracker's
    // silence, whether that time comes from another source's frames or from advanceTo. A recording
    // that simply ends counts none.
    QTest::addRow("silent with a touch down, another source goes on") << 500.0 << false << 3000.0 << 0.0 << 1;
    QTest::addRow("silent with a touch down, the clock goes on") << 500.0 << false << 0.0 << 3000.0 << 1;
    QTest::addRow("silent for under a second") << 500.0 << false << 1400.0 << 0.0 << 0;
    QTest::addRow("lifted before falling silent") << 500.0 << true << 3000.0 << 0.0 << 0;
    QTest::addRow("the recording ends with the touch down") << 500.0 << false << 0.0 << 0.0 << 0;
}

void TestTrackerAnalysis::leftDown()
{
    QFETCH(double, silentFromMs);
    QFETCH(bool, liftedFirst);
    QFETCH(double, otherSourceUntilMs);
    QFETCH(double, clockMs);
    QFETCH(int, leftDown);
    TrackerAnalysis analysis;
    Feed tracker(analysis);
    Feed other(analysis, "other");
    // The touch is down from the tracker's first frame.
    tracker.frame(0, {down(0, 0.5, 0.5)});
    for (double ms = 10; ms < silentFromMs; ms += 10)
        tracker.frame(ms);
    // The tracker's last frame either lifts the touch or leaves it down.
    tracker.frame(silentFromMs, liftedFirst ? std::vector{up(0)} : std::vector<TouchChange>{});
    // The other source starts 10 ms after the silence and runs up to otherSourceUntilMs.
    for (double ms = silentFromMs + 10; ms <= otherSourceUntilMs; ms += 10)
        other.frame(ms);
    if (clockMs > 0)
        analysis.advanceTo(std::llround(clockMs * usPerMs));
    // The tracker is the first source fed, so it is the first in figures().
    QCOMPARE(analysis.figures().sources.front().leftDown, static_cast<std::uint64_t>(leftDown));
    // Counted once, however long the silence lasts.
    analysis.advanceTo(std::llround((silentFromMs + 60000) * usPerMs));
    // After a minute of silence every row still holding the touch shows exactly one, including
    // those that showed none before.
    QCOMPARE(analysis.figures().sources.front().leftDown, std::uint64_t{liftedFirst ? 0U : 1U});
}

void TestTrackerAnalysis::restJitter_data()
{
    QTest::addColumn<double>("restMs");
    QTest::addColumn<double>("radiusX"); // reports go round an ellipse about the resting point
    QTest::addColumn<double>("radiusY");
    QTest::addColumn<QSizeF>("surfaceMm");
    QTest::addColumn<bool>("rests");
    QTest::addColumn<double>("rms"); // surface widths
    QTest::addColumn<double>("rmsMm");

    // Every report lies radiusX/radiusY from the centre, so a 0.002 circle gives an rms of 0.002
    // widths, or 2 mm on a 1000 mm wide surface.
    QTest::addRow("0.2 per cent noise, 1 s") << 960.0 << 0.002 << 0.002 << QSizeF() << true << 0.002 << 0.0;
    QTest::addRow("with a surface size") << 960.0 << 0.002 << 0.002 << QSizeF(1000, 1000) << true << 0.002 << 2.0;
    // Vertical noise on a surface half as high as wide is half as far in widths; the reports of a line through
    // the resting point are on average 1 / sqrt(2) of its half length away.
    QTest::addRow("vertical noise on a wide surface") << 960.0 << 0.0 << 0.004 << QSizeF(1000, 500) << true
                                                      << 0.002 / std::numbers::sqrt2 << 2.0 / std::numbers::sqrt2;
    // Too short a hold gives no rest jitter at all: 240 ms is not enough, 960 ms is.
    QTest::addRow("too short to rest") << 240.0 << 0.002 << 0.002 << QSizeF() << false << 0.0 << 0.0;
    // Movement of 0.02 widths round the point also prevents a rest from being found.
    QTest::addRow("too much movement to rest") << 960.0 << 0.02 << 0.02 << QSizeF() << false << 0.0 << 0.0;
}

void TestTrackerAnalysis::restJitter()
{
    QFETCH(double, restMs);
    QFETCH(double, radiusX);
    QFETCH(double, radiusY);
    QFETCH(QSizeF, surfaceMm);
    QFETCH(bool, rests);
    QFETCH(double, rms);
    QFETCH(double, rmsMm);

    constexpr double periodMs = 10.0;
    constexpr int positions = 8; // evenly round: their mean is the resting point, each report radius away
    constexpr double centre = 0.5;
    TrackerAnalysis analysis;
    analysis.setSurfaceSizeMm(surfaceMm);
    Feed feed(analysis);
    int k = 0;
    // 10 ms frames: 96 of them for 960 ms, going 12 times round the 8 positions.
    for (double ms = 0; ms < restMs; ms += periodMs, ++k) {
        // Steps of 45°, so every 8 frames come back to the start.
        const double angle = 2 * std::numbers::pi * (k % positions) / positions;
        const double x = centre + radiusX * std::cos(angle);
        const double y = centre + radiusY * std::sin(angle);
        // The first frame puts the touch down and the rest move it.
        feed.frame(ms, {k == 0 ? down(0, x, y) : move(0, x, y)});
    }
    // Lifting the touch at restMs ends it, so its rest is settled when the figures are read.
    feed.frame(restMs, {up(0)});

    const auto s = only(analysis);
    QCOMPARE(s.restJitter.has_value(), rests);
    if (!rests)
        return;
    QVERIFY2(near(s.restJitter->rms, rms, 0.01), qPrintable(QString::number(s.restJitter->rms)));
    QVERIFY(s.restJitter->max >= s.restJitter->rms);
    // The static toJson works from figures alone, so the mm value must come from what figures()
    // carries.
    const QJsonValue json = TrackerAnalysis::toJson(analysis.figures())[QStringLiteral("sources")][0]
                                [QStringLiteral("rest_jitter")][QStringLiteral("rms_mm")];
    // A default QSizeF is invalid, so with no surface size the mm value must be null, not 0.
    if (surfaceMm.isValid())
        QVERIFY2(near(json.toDouble(), rmsMm, 0.01), qPrintable(QString::number(json.toDouble())));
    else
        QVERIFY(json.isNull());
}

void TestTrackerAnalysis::timeTagDelay()
{
    TrackerAnalysis analysis;
    Feed tagged(analysis, "tagged");
    Feed untagged(analysis, "untagged");
    // 5 ms old on arrival, 9 ms for one frame in ten, 2 ms for the first.
    for (int k = 0; k < 100; ++k) {
        const double ageMs = k == 0 ? 2.0 : (k % 10 == 5 ? 9.0 : 5.0);
        // The tagged source has numbers 1..100, each with its age.
        tagged.numbered(k + 1, k * 10.0, {}, ageMs);
        // The untagged source never sets a tracker time.
        untagged.frame(k * 10.0);
    }
    const auto figures = analysis.figures();
    // Sources come in the order first fed, so index 0 is the tagged one.
    const auto &delay = figures.sources[0].timeTagDelayMs;
    QVERIFY(delay);
    // Ten of the 100 frames are 9 ms old (k 5, 15, …, 95), which puts p95 on 9; only the first is
    // 2 ms old, which gives the minimum.
    QCOMPARE(delay->median, 5.0);
    QCOMPARE(delay->p95, 9.0);
    QCOMPARE(delay->min, 2.0);
    QCOMPARE(delay->max, 9.0);
    // With no time tags there is no delay figure, and its JSON value is null.
    QVERIFY(!figures.sources[1].timeTagDelayMs);
    QVERIFY(TrackerAnalysis::toJson(figures)[QStringLiteral("sources")][1][QStringLiteral("time_tag_delay_ms")].isNull());
}

void TestTrackerAnalysis::sourcesAreApart()
{
    TrackerAnalysis analysis;
    Feed left(analysis, "left");
    Feed right(analysis, "right");
    // Same touch numbers, same places, same times: nothing of one source may end or break the other's.
    for (int k = 0; k < 50; ++k) {
        const double ms = k * 10.0;
        // The right source holds touch 0 at one place, reported every 10 ms.
        right.frame(ms, {k == 0 ? down(0, 0.5, 0.5) : move(0, 0.5, 0.5)});
        // The left source puts down the same id at the same place at 101 ms and lifts it at 301
        // ms, 1 ms off the right's frames.
        left.frame(ms + 1, k == 10 ? std::vector{down(0, 0.5, 0.5)} : (k == 30 ? std::vector{up(0)} : std::vector<TouchChange>{}));
    }
    // The right touch ends at 500 and a left touch starts at 505, 5 ms later at the same spot.
    // That would be a broken stroke within one source, so none may be counted across two.
    right.frame(500, {up(0)});
    left.frame(505, {down(1, 0.5, 0.5)});
    const auto figures = analysis.figures();
    QCOMPARE(figures.sources.size(), std::size_t{2});
    QCOMPARE(figures.sources[0].source, std::string("right"));
    QCOMPARE(figures.sources[0].touches, std::uint64_t{1});
    QCOMPARE(figures.sources[0].brokenStrokes, std::uint64_t{0});
    QCOMPARE(figures.sources[1].touches, std::uint64_t{2});
    QCOMPARE(figures.sources[1].brokenStrokes, std::uint64_t{0});
    // A maximum of 1 shows that the right's touch never added to the left's count.
    QCOMPARE(figures.sources[1].maxContacts, 1);
}

void TestTrackerAnalysis::jsonHasTheReportKeys()
{
    TrackerAnalysis analysis;
    Feed feed(analysis);
    feed.frame(0);
    // The malformed count is set from outside, not counted from frames.
    analysis.setMalformedDatagrams(3);
    // An arrival with no frame still stretches the run, here to 2.5 s.
    analysis.noteArrival(2500 * usPerMs);
    const QJsonObject json = analysis.toJson();
    // QJsonObject keys come back sorted, so the lists here are given in sorted order.
    QCOMPARE(json.keys(), (QStringList{"dropped_here", "duration_s", "malformed_datagrams", "max_contacts", "sources"}));
    QCOMPARE(json[QStringLiteral("duration_s")].toDouble(), 2.5);
    QCOMPARE(json[QStringLiteral("malformed_datagrams")].toInt(), 3);
    const QJsonObject source = json[QStringLiteral("sources")][0].toObject();
    QStringList expected{"source", "frames", "fps_median", "fps_min", "interval_ms", "lost_frames", "dropped_here", "late_frames",
                         "max_contacts", "touches", "ghost_touches", "broken_strokes", "left_down", "rest_jitter",
                         "time_tag_delay_ms", "contact_rate_hz", "slow_intervals_pct", "duplicate_reports", "gaps",
                         "gap_ratio_max", "teleports", "start_jump", "id_swaps", "stream_findings"};
    // Sorted to match keys(), which QJsonObject returns in sorted order.
    expected.sort();
    QCOMPARE(source.keys(), expected);
    QCOMPARE(source[QStringLiteral("source")].toString(), QStringLiteral("tracker"));
    // One frame: no interval, no whole second, no rest, no time tags.
    for (const char *key : {"fps_median", "fps_min", "interval_ms", "rest_jitter", "time_tag_delay_ms",
                            "contact_rate_hz", "slow_intervals_pct", "gap_ratio_max", "start_jump"})
        QVERIFY2(source[QLatin1String(key)].isNull(), key);
    // Every kind of finding is listed, seen or not.
    const QJsonObject findings = source[QStringLiteral("stream_findings")].toObject();
    QCOMPARE(findings.keys(), (QStringList{"alive_without_set", "frame_without_fseq", "position_outside",
                                           "set_not_alive", "source_changed", "speed_mismatch"}));
    // An unseen finding still has a count of 0 and a null first_frame.
    QCOMPARE(findings[QStringLiteral("set_not_alive")].toObject(),
             (QJsonObject{{"count", 0}, {"first_frame", QJsonValue::Null}}));

    // 199 more frames every 10 ms with one touch resting at one place give intervals, whole
    // seconds and a rest, so the null figures fill in.
    for (int k = 1; k < 200; ++k)
        feed.frame(k * 10.0, {k == 1 ? down(0, 0.5, 0.5) : move(0, 0.5, 0.5)});
    const QJsonObject later = analysis.toJson()[QStringLiteral("sources")][0].toObject();
    QCOMPARE(later[QStringLiteral("interval_ms")].toObject().keys(), (QStringList{"max", "median", "p95"}));
    QCOMPARE(later[QStringLiteral("rest_jitter")].toObject().keys(), (QStringList{"max", "max_mm", "rms", "rms_mm"}));
    QCOMPARE(later[QStringLiteral("fps_median")].toDouble(), 100.0);
}

void TestTrackerAnalysis::longRunStaysBounded()
{
    // Three hours at 100 Hz with a short touch every 2 s and a finger resting throughout.
    constexpr int frames = 3 * 3600 * 100;
    TrackerAnalysis analysis;
    Feed feed(analysis);
    for (int k = 0; k < frames; ++k) {
        // Finger 0 moves between x 0.5 and 0.501 on alternate frames, so each report is 0.0005
        // from the mean, which is the rms checked below.
        std::vector<TouchChange> changes{k == 0 ? down(0, 0.5, 0.5) : move(0, 0.5 + (k % 2) * 0.001, 0.5)};
        // A second finger is down from k % 200 == 1 to 10, nine frames or 90 ms, so it is no
        // ghost.
        if (k % 200 == 1)
            changes.push_back(down(1, 0.2, 0.2));
        if (k % 200 == 10)
            changes.push_back(up(1));
        feed.frame(k * 10.0, std::move(changes));
    }
    const auto series = analysis.series().front();
    // Three hours of intervals stay within the reservoir's default capacity.
    QVERIFY(series.intervalsMs.size() <= SampleReservoir::defaultCapacity);
    // The contact series is capped at contactBuckets, yet still holds more than a quarter of them.
    QVERIFY(series.contacts.size() <= TrackerAnalysis::contactBuckets);
    QVERIFY(series.contacts.size() > TrackerAnalysis::contactBuckets / 4);
    // The timeline keeps exactly timelineTouches touches once more than that have happened.
    QCOMPARE(series.touches.size(), TrackerAnalysis::timelineTouches);
    const auto s = only(analysis);
    // 1,080,000 frames / 200 makes 5400 short touches, plus the finger resting throughout.
    QCOMPARE(s.touches, std::uint64_t{frames / 200 + 1});
    QCOMPARE(s.maxContacts, 2);
    QCOMPARE(s.frames, std::uint64_t{frames});
    QVERIFY(near(s.restJitter->rms, 0.0005, 0.01));
    QCOMPARE(*s.fpsMin, 100.0);
}

void TestTrackerAnalysis::liveTouchesShowMovement()
{
    TrackerAnalysis analysis;
    Feed feed(analysis);
    // 0.1 widths a second to the right, at 100 Hz, for half a second.
    for (int k = 0; k <= 50; ++k)
        feed.frame(k * 10.0, {k == 0 ? down(3, 0.2, 0.5) : move(3, 0.2 + 0.001 * k, 0.5)});
    // The touch is still down after the last frame, so it is live.
    const auto live = analysis.liveTouches();
    QCOMPARE(live.size(), std::size_t{1});
    QCOMPARE(live[0].id, 3);
    // 0.001 widths per 10 ms frame is 0.1 widths a second.
    QVERIFY(near(live[0].speed, 0.1));
    QVERIFY(live[0].dx > 0);
    QCOMPARE(live[0].dy, 0.0);
    // The touch went down at 0 and the last frame is at 500 ms.
    QCOMPARE(live[0].ageUs, 500 * usPerMs);
    QVERIFY(near(live[0].updatesPerSecond, 100.0));
}

// Three ways another sender interferes: taking the tracker's label from another port, naming a new
// source in each datagram, or sending each datagram from a new port.
enum class Stranger { BorrowsTheLabel, NewNameEachDatagram, NewPortEachDatagram };
Q_DECLARE_METATYPE(Stranger)

void TestTrackerAnalysis::sourcesAsTheReceiverKeepsThem_data()
{
    QTest::addColumn<Stranger>("stranger");
    QTest::addColumn<int>("datagramsPerFrame");
    // The number is the stranger's datagrams between two tracker frames; 34 × 300 frames makes
    // 10,200 datagrams.
    QTest::addRow("borrowed label") << Stranger::BorrowsTheLabel << 3;
    QTest::addRow("10,000 new names") << Stranger::NewNameEachDatagram << 34;
    QTest::addRow("10,000 new ports") << Stranger::NewPortEachDatagram << 34;
}

void TestTrackerAnalysis::sourcesAsTheReceiverKeepsThem()
{
    QFETCH(Stranger, stranger);
    QFETCH(int, datagramsPerFrame);
    // An unnamed tracker at 60 Hz with one finger moving; between its frames, a stranger's frames that skip
    // numbers and whose touches live a single frame.
    Receiver receiver;
    const TrackerAnalysis &analysis = receiver.analysis();
    // An unnamed sender, so its source is labelled by its address and port.
    const TUIO::Endpoint tracker{localhost, 41000};
    // Another host: what one address may take of the receiver's table is the receiver's business.
    constexpr std::uint32_t strangerHost = 0x0A000009;
    // 300 frames at 60 Hz is 5 s of datagrams.
    constexpr int trackerFrames = 300;
    int strangerDatagrams = 0;
    for (int k = 0; k < trackerFrames; ++k) {
        const double ms = k * 1000.0 / 60.0;
        // Frame k + 1 with cursor 7 moving 0.001 widths each frame, so the tracker keeps a single
        // touch.
        receiver.send(tracker, ms, k + 1, 7, 0.2F + 0.001F * static_cast<float>(k));
        for (int j = 0; j < datagramsPerFrame; ++j, ++strangerDatagrams) {
            const int n = strangerDatagrams;
            // Stranger datagrams follow 1 ms after each tracker frame, 0.01 ms apart.
            const double at = ms + 1.0 + j * 0.01;
            // Numbers go up by 10 each datagram, so every stranger frame follows a gap.
            const std::int32_t frameNumber = 10 * n + 10;
            // A new session id in every datagram, so each stranger touch lives for one frame.
            const std::int32_t id = 100 + n;
            switch (stranger) {
            case Stranger::BorrowsTheLabel:
                // From another port on the same host, carrying the tracker's label, with a cursor
                // only on even datagrams.
                receiver.send({localhost, 41001}, at, frameNumber, n % 2 == 0 ? id : 0, 0.7F, "127.0.0.1:41000");
                break;
            case Stranger::NewNameEachDatagram:
                receiver.send({strangerHost, 41001}, at, frameNumber, id, 0.7F, "stranger " + std::to_string(n));
                break;
            case Stranger::NewPortEachDatagram:
                receiver.send({strangerHost, static_cast<std::uint16_t>(42000 + n)}, at, frameNumber, id, 0.7F);
                break;
            }
        }
    }
    const auto figures = analysis.figures();
    // Sources the receiver let go end on the datagrams' clock, not on this machine's.
    QVERIFY(near(figures.durationS, trackerFrames / 60.0));
    // The tracker's own figures, whatever the stranger did.
    const auto &t = figures.sources.front();
    QCOMPARE(t.source, std::string("127.0.0.1:41000"));
    QCOMPARE(t.frames, std::uint64_t{trackerFrames});
    QCOMPARE(t.touches, std::uint64_t{1});
    QCOMPARE(t.ghostTouches, std::uint64_t{0});
    QCOMPARE(t.lostFrames, std::uint64_t{0});
    QCOMPARE(t.maxContacts, 1);
    QCOMPARE(t.sender, std::string("127.0.0.1:41000"));
    // Nothing the stranger did is lost either: its touches are in its own rows or in the others row.
    std::uint64_t strangerTouches = 0;
    for (std::size_t i = 1; i < figures.sources.size(); ++i) {
        QVERIFY(figures.sources[i].source != t.source);
        strangerTouches += figures.sources[i].touches;
    }
    const bool eachDatagramATouch = stranger != Stranger::BorrowsTheLabel;
    // Each stranger datagram with a cursor is one touch. With a borrowed label only the even ones
    // carry one, so (n + 1) / 2.
    QCOMPARE(strangerTouches, std::uint64_t(eachDatagramATouch ? strangerDatagrams : (strangerDatagrams + 1) / 2));
    if (eachDatagramATouch) {
        // As many rows as the receiver keeps sources, and one for all it let go.
        QVERIFY(figures.sources.size() <= 65 + 1);
        const auto &others = figures.sources.back();
        QCOMPARE(others.source, std::string(TrackerAnalysis::othersName));
        // Each stranger datagram was its own source, so the folded count plus the stranger rows
        // kept (all rows but the tracker and the others row) adds up to every datagram.
        QCOMPARE(others.folded + figures.sources.size() - 2, std::uint64_t(strangerDatagrams));
        // series() has no entry for the others row.
        QCOMPARE(analysis.series().size(), figures.sources.size() - 1);
    } else {
        QCOMPARE(figures.sources.size(), std::size_t{2});
        // A second sender with the same label is kept apart under the label with " (2)".
        QCOMPARE(figures.sources[1].source, std::string("127.0.0.1:41000 (2)"));
        // Its numbers go up by 10, so it shows lost frames.
        QVERIFY(figures.sources[1].lostFrames > 0);
    }
}

void TestTrackerAnalysis::namesAloneStayBounded()
{
    // Frames that carry no receiver's tell, as a feed of its own may give: bounded all the same.
    TrackerAnalysis analysis;
    constexpr int names = 1000;
    for (int n = 0; n < names; ++n) {
        // A new Feed for each name, with one touch 0.5 ms long.
        Feed feed(analysis, "source " + std::to_string(n));
        feed.frame(n, {down(1, 0.5, 0.5)});
        feed.frame(n + 0.5, {up(1)});
    }
    const auto figures = analysis.figures();
    // maxSources rows kept, plus one others row.
    QCOMPARE(figures.sources.size(), TrackerAnalysis::maxSources + 1);
    QCOMPARE(figures.sources.back().folded, std::uint64_t{names - TrackerAnalysis::maxSources});
    // Each folded source had one touch, and all are counted in the others row.
    QCOMPARE(figures.sources.back().touches, std::uint64_t{names - TrackerAnalysis::maxSources});
    // The newest are the ones kept.
    QCOMPARE(figures.sources.front().source, "source " + std::to_string(names - TrackerAnalysis::maxSources));
}

void TestTrackerAnalysis::summariesAcrossTrackers()
{
    // Two trackers at 60 a second: the left one with 4 fingers for its first second, 2 after; the right one
    // with 3 from the second second on. At most 5 were down at once, not 4 + 3.
    Receiver receiver;
    const TrackerAnalysis &live = receiver.analysis();
    // Two unnamed senders, so each source label is its endpoint.
    const TUIO::Endpoint left{0x0A000015, 50001};
    const TUIO::Endpoint right{0x0A000016, 50002};
    constexpr int frames = 180;
    for (int k = 0; k < frames; ++k) {
        const double ms = k * 1000.0 / 60.0;
        // Left: 4 cursors for the first 60 frames (1 s), then 2, with ids from 1.
        receiver.sendMany(left, ms, k + 1, k < 60 ? 4 : 2, 1);
        // Right: 2 ms behind the left, no cursors for the first second, then 3 with ids from 10.
        receiver.sendMany(right, ms + 2, k + 1, k < 60 ? 0 : 3, 10);
    }
    auto figures = live.figures();
    // The run's maximum is counted over time: 4 + 0 in the first second and 2 + 3 after, so 5.
    QCOMPARE(figures.maxContacts, 5);
    QCOMPARE(figures.sources.at(0).maxContacts, 4);
    QCOMPARE(figures.sources.at(1).maxContacts, 3);
    QCOMPARE(live.toJson()[QStringLiteral("max_contacts")].toInt(), 5);
    auto active = live.activeSources();
    QCOMPARE(active.size(), std::size_t{2});
    for (const auto &source : active) {
        // 180 frames at 60 Hz give a rate of exactly 60.
        QCOMPARE(source.framesPerSecond, 60.0);
        QCOMPARE(source.sender, source.source);
    }
    // Active sources follow the order first fed, so the right one is second.
    QCOMPARE(active[1].sender, std::string("10.0.0.22:50002"));

    // The left one lifts and falls silent; the right one goes on. Past the quiet time the left one leaves the
    // live figures, and stays in the report's.
    receiver.sendMany(left, frames * 1000.0 / 60.0, frames + 1, 0, 1);
    // 100 ms past inactiveSourceMs after the left's last frame, so it must count as quiet.
    const double quietFromMs = (frames + 1) * 1000.0 / 60.0 + TrackerAnalysis::inactiveSourceMs + 100;
    // The right goes on with 3 cursors until then, keeping the clock moving.
    for (int k = frames; k * 1000.0 / 60.0 < quietFromMs; ++k)
        receiver.sendMany(right, k * 1000.0 / 60.0 + 2, k + 1, 3, 10);
    QCOMPARE(live.activeSources().size(), std::size_t{1});
    const auto liveFigures = live.liveFigures();
    QCOMPARE(liveFigures.sources.size(), std::size_t{1});
    QCOMPARE(liveFigures.sources[0].sender, std::string("10.0.0.22:50002"));
    // The left is counted as quiet rather than dropped from the live figures without trace.
    QCOMPARE(liveFigures.quietSources, std::size_t{1});
    // The report's figures still hold both sources.
    QCOMPARE(live.figures().sources.size(), std::size_t{2});
}

QTEST_GUILESS_MAIN(TestTrackerAnalysis)
#include "tst_trackeranalysis.moc"
