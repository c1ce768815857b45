/*
 * Builds a TrackerAnalysis from ten seconds of synthetic touch frames and checks what
 * TrackerReport makes of it. The three figures must have the fixed figure size and show bars,
 * lines and marks in their colours. Intervals far beyond the shown range must land in the last
 * histogram bar. The written HTML page must embed its images as base64 PNG data, escape the source
 * name and title, and have a JSON file beside it. Setting SCRIVANA_REPORT_FIGURES to a directory
 * saves the figures there to be looked at.
 */
#include "report/TrackerReport.h"
#include "touch/TouchFrame.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Arrival times are kept in microseconds, so millisecond offsets are multiplied by this.
constexpr std::int64_t usPerMs = 1000;

// Ten seconds at 100 Hz from a source with a hostile name: a drag, a ghost at 2 s, a finger lost and found at
// 5 s, and a second finger from 3 s to 6 s.
TrackerAnalysis sampleRun(const std::string &source)
{
    TrackerAnalysis analysis;
    for (int k = 0; k < 1000; ++k) {
        TouchFrame frame;
        frame.source = source;
        frame.frameNumber = k + 1;
        // The k % 3 term adds 0, 1 or 2 ms of jitter to the 10 ms period: frames 0 to 3 arrive at
        // 0, 11 000, 22 000 and 30 000 us, giving intervals of 11, 11 and 8 ms, so the histogram
        // has more than one bar.
        frame.arrivalUs = k * 10 * usPerMs + (k % 3) * usPerMs;
        const double x = 0.1 + 0.0005 * (k % 1000);
        auto add = [&frame](TouchInputKind phase, int id, double px, double py) {
            frame.changes.push_back(TouchChange{phase, id, px, py});
        };
        // Id 0 gets no change at all in frames 501 and 502, so the lift at 500 and the new down at
        // 503 leave a real hole in its stroke.
        if (k == 0)
            add(TouchInputKind::TouchDown, 0, x, 0.5);
        else if (k == 500)
            add(TouchInputKind::TouchUp, 0, x, 0.5);
        else if (k == 503)
            add(TouchInputKind::TouchDown, 0, x, 0.5);
        else if (k < 500 || k > 503)
            add(TouchInputKind::TouchMove, 0, x, 0.5);
        // Id 1 is down for a single frame (200 to 201); this is the one ghost touch the figures
        // count.
        if (k == 200)
            add(TouchInputKind::TouchDown, 1, 0.8, 0.2);
        if (k == 201)
            add(TouchInputKind::TouchUp, 1, 0.8, 0.2);
        if (k == 300)
            add(TouchInputKind::TouchDown, 2, 0.6, 0.6);
        if (k == 600)
            add(TouchInputKind::TouchUp, 2, 0.6, 0.6);
        analysis.touchFrame(frame);
    }
    return analysis;
}

// Each of red, green and blue may differ by up to tolerance on its own, so shades near the colour
// are counted as well as exact matches.
int pixelsOf(const QImage &image, QColor colour, int tolerance = 30)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

} // namespace

class TestTrackerReport : public QObject
{
    Q_OBJECT

private slots:
    void figuresShowTheRun();
    void longStallsGoIntoTheLastBar();
    void pageIsSelfContainedAndEscaped();
};

void TestTrackerReport::figuresShowTheRun()
{
    const TrackerAnalysis analysis = sampleRun("tracker");
    const auto figures = analysis.figures();
    // Every frame carries the same source string, so the figures hold one source and front() is
    // that source.
    QCOMPARE(figures.sources.front().ghostTouches, std::uint64_t{1});
    QCOMPARE(figures.sources.front().brokenStrokes, std::uint64_t{1});
    const TrackerReport report(figures, analysis.series());
    const auto series = analysis.series().front();

    const QImage histogram = report.intervalHistogram(series);
    const QImage contacts = report.contactsOverTime(series);
    const QImage timeline = report.touchTimeline(series);
    for (const QImage &image : {histogram, contacts, timeline})
        QCOMPARE(image.size(), TrackerReport::figureSize);
    if (qEnvironmentVariableIsSet("SCRIVANA_REPORT_FIGURES")) {
        const QString dir = qEnvironmentVariable("SCRIVANA_REPORT_FIGURES");
        histogram.save(dir + QStringLiteral("/histogram.png"));
        contacts.save(dir + QStringLiteral("/contacts.png"));
        timeline.save(dir + QStringLiteral("/timeline.png"));
    }
    // The bars, the contacts line and the touches are drawn in the touch colour; the marks in theirs.
    const QColor touch(70, 110, 190);
    QVERIFY(pixelsOf(histogram, touch) > 500);
    QVERIFY(pixelsOf(contacts, touch) > 300);
    QVERIFY(pixelsOf(timeline, touch) > 500);
    QVERIFY(pixelsOf(timeline, QColor(220, 40, 40)) > 20);  // the ghost
    QVERIFY(pixelsOf(timeline, QColor(240, 150, 0)) > 20);  // the broken stroke
    // Ghost red belongs to the timeline only; the contacts figure must contain none of it.
    QCOMPARE(pixelsOf(contacts, QColor(220, 40, 40)), 0);
}

// Intervals beyond the shown range go into the last bar, however long: a stall of 12.7 days is billions of bar
// widths, which once overflowed into the first bar.
void TestTrackerReport::longStallsGoIntoTheLastBar()
{
    TrackerAnalysis::SourceSeries series;
    series.source = "tracker";
    constexpr int steady = 990;
    for (int i = 0; i < steady; ++i)
        series.intervalsMs.push_back(16.0 + double(i) / steady);
    // About 1.1e9 ms, which is what made the bar index overflow.
    constexpr double stallMs = 12.7 * 24 * 3600 * 1000;
    series.intervalsMs.insert(series.intervalsMs.end(), 10, stallMs);
    const TrackerReport report(TrackerAnalysis().figures(), {series});
    const QImage histogram = report.intervalHistogram(series);

    // The height of the bars at each column, in the touch colour.
    const QColor touch(70, 110, 190);
    constexpr int tolerance = 30;
    // One count per image column: the number of touch-coloured pixels in it, which is the bar
    // height there.
    std::vector<int> heights(std::size_t(histogram.width()), 0);
    for (int x = 0; x < histogram.width(); ++x)
        for (int y = 0; y < histogram.height(); ++y) {
            const QColor c = histogram.pixelColor(x, y);
            if (std::abs(c.red() - touch.red()) <= tolerance && std::abs(c.green() - touch.green()) <= tolerance &&
                std::abs(c.blue() - touch.blue()) <= tolerance)
                ++heights[std::size_t(x)];
        }
    const auto first = std::find_if(heights.begin(), heights.end(), [](int h) { return h > 0; }) - heights.begin();
    // Found from the right through reverse iterators; rend() minus the match minus 1 turns it back
    // into a forward column index.
    const auto last = heights.rend() - std::find_if(heights.rbegin(), heights.rend(), [](int h) { return h > 0; }) - 1;
    QVERIFY(last - first > TrackerReport::histogramBins);
    // The span between the first and last coloured columns, divided by the bin count and halved
    // with integer division, is half a bar width. first + halfBar then sits mid first bar and last
    // - halfBar mid last bar.
    const auto halfBar = (last - first) / TrackerReport::histogramBins / 2;
    const int firstBar = heights[std::size_t(first + halfBar)];
    const int lastBar = heights[std::size_t(last - halfBar)];
    // About 25 intervals in each bar, and the 10 stalls in the last.
    QVERIFY2(lastBar > firstBar * 5 / 4, qPrintable(QStringLiteral("first bar %1 px, last %2 px").arg(firstBar).arg(lastBar)));
}

void TestTrackerReport::pageIsSelfContainedAndEscaped()
{
    // The source name is markup, so the page must show it escaped rather than as a live script
    // tag.
    const TrackerAnalysis analysis = sampleRun("<script>alert(1)</script>");
    TrackerReport report(analysis.figures(), analysis.series());
    report.setTitle(QStringLiteral("a & b"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    QString error;
    QVERIFY2(report.write(path, error), qPrintable(error));
    QFile page(path);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QCOMPARE(html.count(QStringLiteral("<img ")), 3);
    // The negative lookahead matches any src=" not followed by inline PNG data, so one external
    // image reference would make the count non-zero.
    QCOMPARE(html.count(QRegularExpression(QStringLiteral("src=\"(?!data:image/png;base64,)"))), 0);
    QVERIFY(!html.contains(QStringLiteral("<script>")));
    QVERIFY(html.contains(QStringLiteral("&lt;script&gt;")));
    QVERIFY(html.contains(QStringLiteral("a &amp; b")));
    QVERIFY(html.contains(QStringLiteral("ghost_touches")));
    // The JSON file sits beside the page; the checks below show that .html is replaced by .json
    // and any other name gets .json appended.
    QFile json(TrackerReport::jsonPathFor(path));
    QVERIFY(json.open(QIODevice::ReadOnly));
    QVERIFY(json.readAll().contains("\"broken_strokes\": 1"));

    QCOMPARE(TrackerReport::jsonPathFor(QStringLiteral("/tmp/r.html")), QStringLiteral("/tmp/r.json"));
    QCOMPARE(TrackerReport::jsonPathFor(QStringLiteral("/tmp/r.json")), QStringLiteral("/tmp/r.json.json"));
    // The missing subdirectory is not created, so write returns false and puts a message in error.
    QVERIFY(!report.write(dir.filePath(QStringLiteral("missing/report.html")), error));
    QVERIFY(error.contains(QStringLiteral("cannot write")));
}

QTEST_MAIN(TestTrackerReport)
#include "tst_trackerreport.moc"
