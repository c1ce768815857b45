/*
 * Tests the touch inspector (TouchDetailsOverlay) and the corner flash (FlashOverlay) as overlays
 * painted on a QPaintWidget. The helpers build a Snapshot with evenly spaced touches, the figures
 * of one source and one ghost mark, and count pixels of a given colour. The inspector pulls
 * snapshots from the function given to setSource only while it is shown, then repaints its text
 * box and hands the ghosts to its marks overlay. Each test adds the marks overlay before the
 * inspector itself, and gives the canvas the start-up window size so that pixel positions are
 * known.
 */
#include "CanvasTestSupport.h"

#include "canvas/FlashOverlay.h"
#include "canvas/TouchDetailsOverlay.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"
#include "touch/TouchFrame.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The window's size at start.
const QSize windowSize(575, 454);

// Speed is ten times the absolute dx, so the default dx of 0.01 gives 0.1, which the inspector
// prints as "0.10 widths/s". The age of 1'500'000 µs prints as "1.5 s old".
TrackerAnalysis::LiveTouch touch(int id, const std::string &source, double x, double y, double dx = 0.0)
{
    TrackerAnalysis::LiveTouch t;
    t.id = id;
    t.source = source;
    t.x = x;
    t.y = y;
    t.dx = dx;
    t.speed = std::abs(dx) * 10;
    t.ageUs = 1'500'000;
    t.updatesPerSecond = 60;
    return t;
}

// Touch i gets id i and sits at x = 0.1 + 0.1·i. maxContacts is one more than the touch count, so
// one touch gives "P: 1 / 2". The single ghost mark at 0.5, 0.8 is what marksGhostsWhileShown
// looks for.
TouchDetailsOverlay::Snapshot snapshot(int touches, const std::string &source)
{
    TouchDetailsOverlay::Snapshot s;
    for (int i = 0; i < touches; ++i)
        s.touches.push_back(touch(i, source, 0.1 + 0.1 * i, 0.5, 0.01));
    TrackerAnalysis::SourceFigures figures;
    figures.source = source;
    figures.frames = 600;
    figures.fpsMedian = 60.0;
    figures.fpsMin = 58.0;
    figures.intervalMs = TrackerAnalysis::Spread{16.7, 18.1, 15.0, 40.2};
    figures.maxContacts = touches + 1;
    figures.touches = 12;
    figures.ghostTouches = 2;
    figures.brokenStrokes = 1;
    figures.restJitter = TrackerAnalysis::Jitter{0.0012, 0.003, 100};
    figures.timeTagDelayMs = TrackerAnalysis::Spread{5.0, 9.0, 2.0, 11.0};
    s.figures.sources.push_back(figures);
    s.figures.maxContacts = touches + 1;
    s.figures.surfaceSizeMm = QSizeF(1000, 600);
    s.marks.push_back({TrackerAnalysis::Mark::Kind::Ghost, source, 0.5, 0.8, 0});
    return s;
}

// Counts exact matches only, so antialiased edge pixels of a shape are not counted.
int pixelsOf(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

class TestTouchDetailsOverlay : public QObject
{
    Q_OBJECT

private slots:
    void hiddenReadsNothing();
    void listsTouchesAndFigures();
    void summariesAcrossTrackers();
    void fitsTheDefaultWindow_data();
    void fitsTheDefaultWindow();
    void marksGhostsWhileShown();
    void flashLightsForOneFrame();
};

// Hidden, neither refresh() nor three refresh intervals of waiting may call the source. toggle()
// starts the periodic reads, and a second toggle() stops them and clears the marks.
void TestTouchDetailsOverlay::hiddenReadsNothing()
{
    QPaintWidget canvas;
    canvas.resize(windowSize);
    TouchDetailsOverlay inspector(nullptr);
    canvas.addOverlay(&inspector.marks());
    canvas.addOverlay(&inspector);
    int reads = 0;
    inspector.setSource([&reads] {
        ++reads;
        return snapshot(1, "tracker");
    });
    QVERIFY(!inspector.isShown());
    QVERIFY(!inspector.isReading());
    inspector.refresh();
    QTest::qWait(3 * TouchDetailsOverlay::refreshIntervalMs);
    QCOMPARE(reads, 0);
    QVERIFY(inspector.area().isEmpty());
    QVERIFY(inspector.marks().marks().empty());

    inspector.toggle();
    QVERIFY(inspector.isReading());
    // Two reads show that the timer keeps reading, beyond a single read when the inspector is
    // shown.
    QTRY_VERIFY(reads >= 2);
    QCOMPARE(inspector.marks().marks().size(), std::size_t{1});
    inspector.toggle();
    QVERIFY(!inspector.isReading());
    QVERIFY(inspector.marks().marks().empty());
    const int readsWhenHidden = reads;
    QTest::qWait(3 * TouchDetailsOverlay::refreshIntervalMs);
    QCOMPARE(reads, readsWhenHidden);
}

// Calls format() directly, so the expected lines follow from the snapshot's numbers without any
// painting.
void TestTouchDetailsOverlay::listsTouchesAndFigures()
{
    QPaintWidget canvas;
    canvas.resize(windowSize);
    TouchDetailsOverlay inspector(nullptr);
    canvas.addOverlay(&inspector.marks());
    canvas.addOverlay(&inspector);
    inspector.setTouchLabel(QStringLiteral("TUIO Cursor"));
    std::vector<std::pair<int, QPointF>> arrows;
    TouchDetailsOverlay::Snapshot s = snapshot(2, "tracker");
    s.touches[1].speed = 0.0;
    const QStringList lines = inspector.format(s, windowSize, &arrows);
    // The first line compares the touches now down (2) with the largest number of contacts seen
    // (touches + 1 = 3).
    QCOMPARE(lines.value(0), QStringLiteral("P: 2 / 3"));
    // Touch 1 at 0.1, 0.5 of a 575 x 454 canvas.
    QCOMPARE(lines.value(1), QStringLiteral("TUIO Cursor 1 (tracker): 58,227 px = 0.100,0.500"));
    // The touch with id 0, at x = 0.1, is listed as 1. Its pixel position is 0.1 × 575 = 57.5,
    // rounded to 58, and 0.5 × 454 = 227.
    QCOMPARE(lines.value(2), QStringLiteral("    0.10 widths/s, 1.5 s old, 60 updates/s"));
    // 18.1 is the second value of the interval Spread, and 58 is fpsMin.
    QVERIFY(lines.contains(QStringLiteral("tracker: 60.0 fps (58 lowest), 18.1 ms p95")));
    QVERIFY(lines.contains(QStringLiteral("    lost 0, late 0, touches 12, ghosts 2, broken 1")));
    // The jitter of 0.0012 surface widths is converted with the 1000 mm surface width, giving 1.20
    // mm. The delay shows the first value of timeTagDelayMs. Fields the helper never sets, such as
    // the touches left down, print as 0.
    QVERIFY(lines.contains(QStringLiteral("    left down 0, jitter 0.0012 (1.20 mm), delay 5.0 ms")));
    // An arrow for each touch's second line; a dot (no movement) for the one standing still.
    QCOMPARE(arrows.size(), std::size_t{2});
    QCOMPARE(arrows[0].first, 2);
    QVERIFY(arrows[0].second.x() > 0);
    QCOMPARE(arrows[1].second, QPointF());

    const QStringList many = inspector.format(snapshot(8, "tracker"), windowSize);
    // Of 8 touches only 5 are listed, and the other 3 are summed up in a single line.
    QVERIFY(many.contains(QStringLiteral("... and 3 more")));
    QCOMPARE(many.value(0), QStringLiteral("P: 8 / 9"));
}

// Twelve inactive sources, inserted ahead of the active ones, are all left out of the lines. Added
// to quietSources = 1, they give the count of 13 in the last line.
void TestTouchDetailsOverlay::summariesAcrossTrackers()
{
    QPaintWidget canvas;
    TouchDetailsOverlay inspector(nullptr);
    // Two trackers that each had 3 down, at different times: at most 4 were down at once. And twelve
    // restarts of a third, quiet now, the figures of the one being tested among them.
    TouchDetailsOverlay::Snapshot s = snapshot(1, "left");
    TouchDetailsOverlay::Snapshot right = snapshot(1, "right");
    s.touches.push_back(right.touches.front());
    s.figures.sources.front().maxContacts = 3;
    right.figures.sources.front().maxContacts = 3;
    s.figures.sources.push_back(right.figures.sources.front());
    for (int restart = 0; restart < 12; ++restart) {
        TrackerAnalysis::SourceFigures quiet = right.figures.sources.front();
        quiet.source = "10.0.0.9:" + std::to_string(50000 + restart);
        quiet.active = false;
        s.figures.sources.insert(s.figures.sources.begin(), quiet);
    }
    s.figures.maxContacts = 4;
    s.figures.quietSources = 1; // left out before the snapshot
    const QStringList lines = inspector.format(s, windowSize);
    // The snapshot's maxContacts of 4 is printed, not the sum 3 + 3 of the two sources.
    QCOMPARE(lines.value(0), QStringLiteral("P: 2 / 4"));
    QVERIFY(lines.contains(QStringLiteral("left: 60.0 fps (58 lowest), 18.1 ms p95")));
    QVERIFY(lines.contains(QStringLiteral("right: 60.0 fps (58 lowest), 18.1 ms p95")));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("10.0.0.9")));
    QCOMPARE(lines.last(), QStringLiteral("13 quiet sources not shown (in the report)"));
}

void TestTouchDetailsOverlay::fitsTheDefaultWindow_data()
{
    QTest::addColumn<int>("touches");
    QTest::addColumn<QString>("source");
    QTest::addRow("one touch") << 1 << "tracker";
    QTest::addRow("five touches, an address") << 5 << "192.168.100.200:65535";
    // The long name and the address test whether the box wraps or cuts text to stay inside 575 px.
    QTest::addRow("many touches, a long name") << 10 << "a tracker with a very long source name indeed, longer than any";
}

// With the status box above it, the inspector stays within the window at its size at start, as does the box.
void TestTouchDetailsOverlay::fitsTheDefaultWindow()
{
    QFETCH(int, touches);
    QFETCH(QString, source);
    QPaintWidget canvas;
    canvas.resize(windowSize);
    // The counters of 123456 widen the status box as far as it goes, so that the inspector below
    // it has the least room.
    TrackerStatusOverlay status;
    canvas.addOverlay(&status);
    TrackerStatus tracker;
    tracker.sender = "192.168.100.200:65535";
    tracker.source = "tracker";
    tracker.msSinceLastFrame = 16;
    tracker.framesPerSecond = 60;
    tracker.lateFrames = 123456;
    tracker.malformedDatagrams = 123456;
    tracker.droppedSenderDatagrams = 123456;
    status.setSource([tracker] { return tracker; });
    status.setShown(true);
    // Giving the inspector the status overlay lets it place its box below the status box, which is
    // checked further down.
    TouchDetailsOverlay inspector(&status);
    canvas.addOverlay(&inspector.marks());
    canvas.addOverlay(&inspector);
    inspector.setTouchLabel(QStringLiteral("TUIO Cursor"));
    // Captures touches and source by reference. Both outlive the inspector, which is destroyed at
    // the end of this function.
    inspector.setSource([&] { return snapshot(touches, source.toStdString()); });
    inspector.setShown(true);

    const QRect window(QPoint(0, 0), windowSize);
    QVERIFY2(window.contains(status.area()), qPrintable(QStringLiteral("status box %1 px wide").arg(status.area().right())));
    QVERIFY2(window.contains(inspector.area()),
             qPrintable(QStringLiteral("inspector to %1,%2").arg(inspector.area().right()).arg(inspector.area().bottom())));
    QVERIFY(inspector.area().top() > status.area().bottom());
    // When the screenshot environment variable is set, the canvas is saved there as an image, one
    // file per touch count.
    if (qEnvironmentVariableIsSet("SCRIVANA_SCREENSHOTS"))
        canvas.grab().save(qEnvironmentVariable("SCRIVANA_SCREENSHOTS") + QStringLiteral("/inspector-%1.png").arg(touches));
}

// A snapshot with no touches still carries the ghost mark. The ring is expected right after
// setShown(true), with no wait, and is gone right after setShown(false).
void TestTouchDetailsOverlay::marksGhostsWhileShown()
{
    QPaintWidget canvas;
    canvas.resize(windowSize);
    TouchDetailsOverlay inspector(nullptr);
    canvas.addOverlay(&inspector.marks());
    canvas.addOverlay(&inspector);
    inspector.setSource([] { return snapshot(0, "tracker"); });
    // The ghost at 0.5, 0.8: a red ring around 288, 363.
    const QRect around(288 - 12, 363 - 12, 25, 25);
    const QRgb red = qRgb(220, 40, 40);
    QCOMPARE(pixelsOf(CanvasTest::grabbed(canvas, around), red), 0);
    inspector.setShown(true);
    QVERIFY(pixelsOf(CanvasTest::grabbed(canvas, around), red) > 10);
    inspector.setShown(false);
    QCOMPARE(pixelsOf(CanvasTest::grabbed(canvas, around), red), 0);
}

void TestTouchDetailsOverlay::flashLightsForOneFrame()
{
    QPaintWidget canvas;
    canvas.resize(windowSize);
    // Created on the heap with the canvas as its parent, so the reference stays valid for the
    // whole test.
    auto &flash = *new FlashOverlay(&canvas);
    canvas.addOverlay(&flash);
    const QRect corner(windowSize.width() - FlashOverlay::squarePx, 0, FlashOverlay::squarePx, FlashOverlay::squarePx);
    const int area = FlashOverlay::squarePx * FlashOverlay::squarePx;
    auto frame = [](std::vector<TouchChange> changes) {
        TouchFrame f;
        f.changes = std::move(changes);
        return f;
    };
    // Before any frame, the whole corner square is black.
    QCOMPARE(pixelsOf(CanvasTest::grabbed(canvas, corner), qRgb(0, 0, 0)), area);
    // A frame lights the square if any of its changes is a TouchDown. The move before it does not
    // stop that.
    flash.touchFrame(frame({{TouchInputKind::TouchMove, 0, 0.5, 0.5}, {TouchInputKind::TouchDown, 1, 0.2, 0.2}}));
    QVERIFY(flash.isLit());
    QCOMPARE(pixelsOf(CanvasTest::grabbed(canvas, corner), qRgb(255, 255, 255)), area);
    // A frame with no new contact turns it off again, so the square is lit for exactly one frame.
    flash.touchFrame(frame({{TouchInputKind::TouchMove, 1, 0.2, 0.3}}));
    QVERIFY(!flash.isLit());
    QCOMPARE(pixelsOf(CanvasTest::grabbed(canvas, corner), qRgb(0, 0, 0)), area);
    // A lift does not light it either.
    flash.touchFrame(frame({{TouchInputKind::TouchUp, 1, 0.2, 0.3}}));
    QVERIFY(!flash.isLit());
}

QTEST_MAIN(TestTouchDetailsOverlay)
#include "tst_touchdetailsoverlay.moc"
