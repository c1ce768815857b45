// The window's measuring: fed the datagrams of a capture, the live window writes at its end (--report) the same
// figures tuio-inspect finds in the capture; I shows the inspector with them, Ctrl+R writes the HTML report.

#include "app/CommandLine.h"
#include "app/Scrivana.h"
#include "app/WindowKeys.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TouchDetailsOverlay.h"
#include "tools/PacketCaptureWriter.h"
#include "datagram/RecordingSource.h"
#include "datagram/TuioRecording.h"
#include "tools/TrackerFileAnalysis.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include <pcap/pcap.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr std::int64_t startUs = 1'765'800'000'000'000;
constexpr std::uint16_t tuioPort = 3333;
const datagram::Endpoint tracker{0x0A000002, 50001}; // 10.0.0.2

struct Datagram
{
    std::int64_t atUs = 0;
    std::vector<char> bytes;
};

// Three seconds at 100 Hz: a drag, a ghost, a finger lost and found, a skipped frame number, a late frame and
// a datagram no decoder takes; the drag resends a stale position once and jumps 5 % aside and back, and one
// frame lists an id it sends no "set" for. The bundles stamped 6 ms before they arrive.
std::vector<Datagram> session()
{
    std::vector<Datagram> datagrams;
    auto frame = [](int number, std::vector<std::pair<int, float>> cursors, std::int64_t tagUs, bool unlisted = false) {
        TUIO::TuioFrameWriter w;
        constexpr std::uint64_t ntpToUnixS = 2'208'988'800ULL;
        const auto fraction = static_cast<std::uint64_t>(double(tagUs % 1'000'000) / 1e6 * 4294967296.0);
        w.stream() << osc::BeginBundle(osc::uint64(((tagUs / 1'000'000 + ntpToUnixS) << 32) | fraction));
        std::vector<std::int32_t> alive;
        for (const auto &c : cursors)
            alive.push_back(c.first);
        if (unlisted)
            alive.push_back(9);
        w.alive(TUIO::TuioProfile::Cursor2D, alive);
        for (const auto &[id, x] : cursors)
            w.cursorSet(id, x, 0.5F);
        w.fseq(TUIO::TuioProfile::Cursor2D, number).endBundle();
        return w.bytes();
    };
    for (int k = 0; k < 300; ++k) {
        if (k == 120)
            continue; // a frame number never sent
        const std::int64_t at = startUs + k * 10'000;
        std::vector<std::pair<int, float>> cursors;
        float x = 0.2F + 0.001F * float(k == 80 ? 79 : k);
        if (k == 100)
            x += 0.05F;
        if (k < 150)
            cursors.emplace_back(1, x);
        else if (k >= 153)
            cursors.emplace_back(2, x + 0.005F);
        if (k == 50)
            cursors.emplace_back(3, 0.9F);
        datagrams.push_back({at, frame(k + 1, cursors, at - 6000, k == 60)});
        if (k == 200)
            datagrams.push_back({at + 1, frame(199, cursors, at - 6000)});
        if (k == 250)
            datagrams.push_back({at + 2, {'#', 'x', 0, 0}});
    }
    return datagrams;
}

// A tracker's 200 frames at 100 Hz, its finger lifted at frame 190; 10 s of silence; the tracker started again,
// numbering from 150, with a new finger for 11 frames.
std::vector<Datagram> restartAfterSilence()
{
    std::vector<Datagram> datagrams;
    auto frame = [](int number, bool down, float x) {
        TUIO::TuioFrameWriter w;
        w.beginBundle();
        w.alive(TUIO::TuioProfile::Cursor2D, down ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
        if (down)
            w.cursorSet(1, x, 0.5F);
        w.fseq(TUIO::TuioProfile::Cursor2D, number).endBundle();
        return w.bytes();
    };
    for (int n = 1; n <= 200; ++n)
        datagrams.push_back({n * 10'000, frame(n, n < 190, 0.2F + 0.001F * float(n))});
    const std::int64_t restartUs = 200 * 10'000 + 10'000'000;
    for (int n = 150; n <= 160; ++n)
        datagrams.push_back({restartUs + (n - 150) * 10'000, frame(n, true, 0.6F + 0.001F * float(n))});
    return datagrams;
}

// Pushes touches right and squeezes them down: 5 % of the width right, y to 0.1 + 0.6 y.
const Homography squeeze({1, 0, 0.05, 0, 0.6, 0.1, 0, 0, 1});

// The pixels of a colour (within a little, for the antialiased edges) on an image; an empty rectangle when none.
QRect areaOf(const QImage &image, const QColor &colour)
{
    constexpr int slack = 12;
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= slack && std::abs(c.green() - colour.green()) <= slack
                && std::abs(c.blue() - colour.blue()) <= slack)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

// Whether the drawing has ink (anything but its white) within reach of a point.
bool inkNear(const QImage &drawing, QPoint at, int reach)
{
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x)
            if (drawing.rect().contains(x, y) && drawing.pixelColor(x, y) != QColor(Qt::white))
                return true;
    return false;
}

} // namespace

class TestTrackerMeasuring : public QObject
{
    Q_OBJECT

private slots:
    void liveFiguresAreTheInspectedOnes_data();
    void liveFiguresAreTheInspectedOnes();
    void restartAfterSilenceIsJudgedByArrival();
    void inspectorAndReportKeys();
    void marksAndInspectorSitOnTheDrawnStroke();

private:
    QTemporaryDir m_dir;
};

void TestTrackerMeasuring::liveFiguresAreTheInspectedOnes_data()
{
    QTest::addColumn<bool>("placed");
    QTest::addRow("as sent") << false;
    // The figures are about the tracker: measured before the flips and the correction, which only move
    // where its touches are drawn.
    QTest::addRow("flipped and corrected") << true;
}

void TestTrackerMeasuring::liveFiguresAreTheInspectedOnes()
{
    QFETCH(bool, placed);
    const auto datagrams = session();
    const QString capturePath = m_dir.filePath(QStringLiteral("session.pcap"));
    tuioinspect::PacketCaptureWriter writer(DLT_EN10MB);
    for (const Datagram &d : datagrams)
        writer.udp(d.atUs, tracker, tuioPort, d.bytes.data(), d.bytes.size());
    QVERIFY(writer.save(capturePath.toStdString()));
    tuioinspect::TrackerFileAnalysis inspection(tuioPort, QSizeF(800, 500));
    std::string error;
    QVERIFY2(inspection.read(capturePath.toStdString(), error), error.c_str());
    const QJsonObject inspected = inspection.analysis().toJson();

    const QString reportPath = m_dir.filePath(QStringLiteral("live.json"));
    {
        LaunchOptions options;
        options.reportPath = reportPath;
        options.surfaceSizeMm = QSizeF(800, 500);
        if (placed) {
            options.flipX = true;
            options.calibration = Correction{squeeze, {}, {}};
        }
        auto client = std::make_unique<TUIO::TuioClient>();
        TUIO::TuioClient *fed = client.get();
        Scrivana window(std::move(client), nullptr, options);
        // As the receive loop would hand them over, with the capture's times.
        for (const Datagram &d : datagrams)
            fed->onPacket(d.bytes.data(), int(d.bytes.size()), tracker, d.atUs, d.atUs);
    }
    QFile file(reportPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject live = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(live, inspected);

    // And the figures are the ones put in.
    const QJsonObject s = live["sources"][0].toObject();
    QCOMPARE(s["source"].toString(), QStringLiteral("10.0.0.2:50001"));
    QCOMPARE(s["lost_frames"].toInt(), 1);
    QCOMPARE(s["late_frames"].toInt(), 1);
    QCOMPARE(s["ghost_touches"].toInt(), 1);
    QCOMPARE(s["broken_strokes"].toInt(), 1);
    QCOMPARE(s["touches"].toInt(), 3);
    QCOMPARE(s["max_contacts"].toInt(), 2);
    QCOMPARE(live["malformed_datagrams"].toInt(), 1);
    QCOMPARE(s["duplicate_reports"].toInt(), 2); // the stale position, and the late frame's copy of frame 201
    QCOMPARE(s["teleports"].toInt(), 2);
    QCOMPARE(s["stream_findings"]["alive_without_set"]["count"].toInt(), 1);
    QCOMPARE(s["stream_findings"]["alive_without_set"]["first_frame"].toInt(), 61);
    QVERIFY(std::abs(s["time_tag_delay_ms"]["median"].toDouble() - 6.0) < 0.1);
}

void TestTrackerMeasuring::restartAfterSilenceIsJudgedByArrival()
{
    // The frame rules run on the datagrams' arrival times: a recording read in a moment has its silence as
    // it had it live, so frame 150 after 10 s is a restarted tracker, not a late frame.
    const QString path = m_dir.filePath(QStringLiteral("restart.tuiorec"));
    {
        std::string error;
        auto recording = datagram::TuioRecording::create(path.toStdString(), datagram::TuioRecording::Overwrite::Allow,
                                                         error, {}, [] { return startUs; });
        QVERIFY2(recording, error.c_str());
        for (const Datagram &d : restartAfterSilence())
            recording->append(d.atUs, tracker, d.bytes.data(), d.bytes.size());
    }
    tuioinspect::TrackerFileAnalysis inspection;
    std::string error;
    QVERIFY2(inspection.read(path.toStdString(), error), error.c_str());
    const QJsonObject inspected = inspection.analysis().toJson();

    const QString reportPath = m_dir.filePath(QStringLiteral("restart.json"));
    {
        LaunchOptions options;
        options.reportPath = reportPath;
        auto client = std::make_unique<TUIO::TuioClient>();
        TUIO::TuioClient *fed = client.get();
        Scrivana window(std::move(client), nullptr, options);
        // The same file through the same kind of source, into the window's client.
        datagram::RecordingSource source;
        QVERIFY(source.open(path.toStdString()));
        QVERIFY(source.run(*fed));
    }
    QFile file(reportPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject live = QJsonDocument::fromJson(file.readAll()).object();
    // The run's end differs (live, it is when the window closed), the frames and touches do not.
    for (const QJsonObject &run : {live, inspected}) {
        const QJsonObject s = run["sources"][0].toObject();
        QCOMPARE(s["frames"].toInt(), 211);
        QCOMPARE(s["late_frames"].toInt(), 0);
        QCOMPARE(s["lost_frames"].toInt(), 0);
        QCOMPARE(s["touches"].toInt(), 2);
        QCOMPARE(s["interval_ms"], live["sources"][0]["interval_ms"]);
    }
}

void TestTrackerMeasuring::inspectorAndReportKeys()
{
    auto client = std::make_unique<TUIO::TuioClient>();
    TUIO::TuioClient *fed = client.get();
    Scrivana window(std::move(client));
    window.resize(575, 454);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const Datagram &d : session())
        fed->onPacket(d.bytes.data(), int(d.bytes.size()), tracker, d.atUs, d.atUs);

    TouchDetailsOverlay &inspector = window.keys().inspector();
    QVERIFY(!inspector.isShown());
    window.keys().toggleInspector();
    QVERIFY(inspector.isShown());
    const QStringList lines = inspector.lines();
    QCOMPARE(lines.value(0), QStringLiteral("P: 1 / 2"));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("TUIO Cursor ")), qPrintable(lines.join('\n')));
    QVERIFY(lines.join('\n').contains(QStringLiteral("10.0.0.2:50001: 99.5 fps (99 lowest)")));
    QCOMPARE(inspector.marks().marks().size(), std::size_t{2}); // the ghost and the broken stroke
    window.keys().toggleInspector();
    QVERIFY(!inspector.isReading());

    window.keys().setReportDirectory(m_dir.filePath(QStringLiteral("reports")));
    const QString page = window.keys().saveReport();
    QVERIFY(page.endsWith(QStringLiteral(".html")));
    QVERIFY(QFile::exists(page));
    QVERIFY(QFile::exists(page.chopped(5) + QStringLiteral(".json")));
    QVERIFY(window.keys().saveReport() != page); // never over an earlier one
}

// Flipped and corrected, the ghost's ring and the broken stroke's square sit on the stroke as drawn, and the
// inspector gives the live touch the pixels its stroke is drawn at; not where the tracker reported them.
void TestTrackerMeasuring::marksAndInspectorSitOnTheDrawnStroke()
{
    LaunchOptions options;
    options.flipX = true;
    options.calibration = Correction{squeeze, {}, {}};
    auto client = std::make_unique<TUIO::TuioClient>();
    TUIO::TuioClient *fed = client.get();
    Scrivana window(std::move(client), nullptr, options);
    window.resize(575, 454);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *canvas = window.findChild<QPaintWidget *>(QStringLiteral("paintWidget"));
    QVERIFY(canvas);
    CanvasTest::TouchRecorder drawn(canvas);
    for (const Datagram &d : session())
        fed->onPacket(d.bytes.data(), int(d.bytes.size()), tracker, d.atUs, d.atUs);
    // onPacket ran on this thread: whatever it posted is delivered now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!drawn.reports.isEmpty());

    window.keys().toggleInspector();
    TouchDetailsOverlay &inspector = window.keys().inspector();
    QCOMPARE(inspector.marks().marks().size(), std::size_t{2});
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage &drawing = canvas->image();
    for (const QColor &mark : {QColor(220, 40, 40), QColor(240, 150, 0)}) { // ghost, broken stroke
        const QRect area = areaOf(shown, mark);
        QVERIFY2(!area.isEmpty(), qPrintable(mark.name()));
        QVERIFY2(area.width() <= 24 && area.height() <= 24, qPrintable(mark.name())); // one mark, not two
        QVERIFY2(inkNear(drawing, area.center(), 2), qPrintable(mark.name()));
    }

    // The live touch's line, "TUIO Cursor N (10.0.0.2:50001): X,Y px = ...", against its newest drawn point.
    const QStringList lines = inspector.lines();
    const QRegularExpression pixels(QStringLiteral("^TUIO Cursor (\\d+) \\(10\\.0\\.0\\.2:50001\\): (\\d+),(\\d+) px"));
    const QRegularExpressionMatch match = pixels.match(lines.value(1));
    QVERIFY2(match.hasMatch(), qPrintable(lines.join('\n')));
    const CanvasTest::TouchRecorder::Report &newest = drawn.reports.back();
    QCOMPARE(match.captured(1).toInt(), newest.id + 1);
    QVERIFY2(std::abs(match.captured(2).toInt() - newest.pixelX) <= 1, qPrintable(lines.value(1)));
    QVERIFY2(std::abs(match.captured(3).toInt() - newest.pixelY) <= 1, qPrintable(lines.value(1)));
}

QTEST_MAIN(TestTrackerMeasuring)
#include "tst_trackermeasuring.moc"
