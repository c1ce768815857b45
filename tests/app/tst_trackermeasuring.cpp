// The window's measuring: fed the datagrams of a capture, the live window writes at its end (--report) the same
// figures tuio-inspect finds in the capture; I shows the inspector with them, Ctrl+R writes the HTML report.

#include "app/CommandLine.h"
#include "app/Scrivana.h"
#include "app/WindowKeys.h"
#include "canvas/TouchDetailsOverlay.h"
#include "tools/PacketCaptureWriter.h"
#include "tools/TrackerFileAnalysis.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include <pcap/pcap.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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
// a datagram no decoder takes; the bundles stamped 6 ms before they arrive.
std::vector<Datagram> session()
{
    std::vector<Datagram> datagrams;
    auto frame = [](int number, std::vector<std::pair<int, float>> cursors, std::int64_t tagUs) {
        TUIO::TuioFrameWriter w;
        constexpr std::uint64_t ntpToUnixS = 2'208'988'800ULL;
        const auto fraction = static_cast<std::uint64_t>(double(tagUs % 1'000'000) / 1e6 * 4294967296.0);
        w.stream() << osc::BeginBundle(osc::uint64(((tagUs / 1'000'000 + ntpToUnixS) << 32) | fraction));
        std::vector<std::int32_t> alive;
        for (const auto &c : cursors)
            alive.push_back(c.first);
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
        const float x = 0.2F + 0.001F * float(k);
        if (k < 150)
            cursors.emplace_back(1, x);
        else if (k >= 153)
            cursors.emplace_back(2, x + 0.005F);
        if (k == 50)
            cursors.emplace_back(3, 0.9F);
        datagrams.push_back({at, frame(k + 1, cursors, at - 6000)});
        if (k == 200)
            datagrams.push_back({at + 1, frame(199, cursors, at - 6000)});
        if (k == 250)
            datagrams.push_back({at + 2, {'#', 'x', 0, 0}});
    }
    return datagrams;
}

} // namespace

class TestTrackerMeasuring : public QObject
{
    Q_OBJECT

private slots:
    void liveFiguresAreTheInspectedOnes();
    void inspectorAndReportKeys();

private:
    QTemporaryDir m_dir;
};

void TestTrackerMeasuring::liveFiguresAreTheInspectedOnes()
{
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
    QVERIFY(std::abs(s["time_tag_delay_ms"]["median"].toDouble() - 6.0) < 0.1);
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

QTEST_MAIN(TestTrackerMeasuring)
#include "tst_trackermeasuring.moc"
