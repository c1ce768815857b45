/*
 * Runs the tuio-inspect program (the path in the TUIO_INSPECT_PATH macro) on files written into a
 * temporary directory, and checks its output and exit codes. A session is a list of timed
 * datagrams that frames() builds from cursorFrame bundles. writeRecording or writeCapture writes
 * it as a TUIO recording or a packet capture, and inspect() runs the program and collects its exit
 * code and output streams. In knownFaults, each data row carries a Check lambda with its expected
 * per-source figures from the JSON output. The other tests cover the text and HTML report, damaged
 * or early-ending files (exit code 0 or 1) and bad command lines (exit code 2), each expecting one
 * error line.
 */
#include "tools/PacketCaptureWriter.h"
#include "tuio/TuioFrameWriter.h"
#include "datagram/TuioRecording.h"

#include <pcap/pcap.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>

using TUIO::TuioFrameWriter;
using TUIO::TuioProfile;
using tuioinspect::PacketCaptureWriter;

namespace {

constexpr std::int64_t usPerMs = 1000;
// Added to each datagram's atUs in captures. The known-delay row stamps its time tags against the
// same base, so each tag's delay is known exactly.
constexpr std::int64_t captureStartUs = 1'765'800'000'000'000; // December 2025
constexpr std::uint16_t tuioPort = 3333;
// Both trackers share one address and differ only in port; each is expected as its own source.
const datagram::Endpoint tracker{0x7F000001, 50001};
const datagram::Endpoint secondTracker{0x7F000001, 50002};
// Seconds from the NTP epoch (1900) to the Unix epoch (1970): OSC time tags count from the former.
constexpr std::uint64_t ntpToUnixS = 2'208'988'800ULL;

struct Cursor
{
    int session = 0;
    float x = 0.0F;
    float y = 0.0F;
};

// One datagram of a session: when it arrives relative to the start, its bytes and its sender.
struct Datagram
{
    std::int64_t atUs = 0; // since the session began
    QByteArray bytes;
    datagram::Endpoint sender = tracker;
    // Passed to the recording's append only; writeCapture has no place for it.
    std::uint32_t droppedBefore = 0; // by the recording socket (recordings only)
};
using Session = QList<Datagram>;

// One cursor frame in one bundle, stamped with a time tag (microseconds since the Unix epoch) when given.
QByteArray cursorFrame(int frameNumber, const QList<Cursor> &cursors, std::optional<std::int64_t> timeTagUs = {})
{
    // Builds a bundle holding an alive list, a set per cursor and an fseq.
    TuioFrameWriter w;
    if (timeTagUs) {
        // Whole seconds move to the NTP epoch, and the remaining microseconds become a 32-bit
        // binary fraction. For example, 1,500,000 us gives 2,208,988,801 seconds and a fraction of
        // 0.5 × 2^32 = 2,147,483,648, packed as seconds << 32 | fraction.
        const auto seconds = static_cast<std::uint64_t>(*timeTagUs / 1'000'000) + ntpToUnixS;
        const auto fraction = static_cast<std::uint64_t>(
            std::llround(static_cast<double>(*timeTagUs % 1'000'000) / 1e6 * 4294967296.0));
        // With a tag, the bundle is opened on the writer's OSC stream with the packed tag; without
        // one, beginBundle() is used.
        w.stream() << osc::BeginBundle(osc::uint64((seconds << 32) | fraction));
    } else {
        w.beginBundle();
    }
    // Every session id is listed as alive before the per-cursor sets. An empty cursor list still
    // gives a frame with an empty alive list and an fseq.
    std::vector<std::int32_t> alive;
    for (const Cursor &c : cursors)
        alive.push_back(c.session);
    w.alive(TuioProfile::Cursor2D, alive);
    for (const Cursor &c : cursors)
        w.cursorSet(c.session, c.x, c.y);
    // frameNumber is the number that lost and late frames are judged by in the rows below.
    w.fseq(TuioProfile::Cursor2D, frameNumber).endBundle();
    return QByteArray(w.data(), qsizetype(w.size()));
}

// A session of frames every periodMs for durationMs; cursorsAt gives each frame's cursors (frame index k).
Session frames(double periodMs, double durationMs, const std::function<QList<Cursor>(int k)> &cursorsAt,
               const std::function<double(int k)> &offsetMs = {})
{
    Session session;
    // A frame is produced for each k with k × periodMs below durationMs: 10 ms over 3,000 ms gives
    // 300 frames numbered 1 to 300. offsetMs moves only a frame's time, never its number or its
    // cursors.
    for (int k = 0; k * periodMs < durationMs; ++k) {
        const double ms = k * periodMs + (offsetMs ? offsetMs(k) : 0.0);
        // Rounded to whole microseconds.
        session.append({std::llround(ms * usPerMs), cursorFrame(k + 1, cursorsAt(k))});
    }
    return session;
}

QList<Cursor> moving(int k)
{
    // One cursor, session 1, moving 0.0005 of the width per frame and starting again every 1,000
    // frames, so a session of it counts as one touch.
    return {{1, 0.2F + 0.0005F * float(k % 1000), 0.5F}};
}

bool writeRecording(const QString &path, const Session &session)
{
    std::string error;
    // Overwrite::Allow lets several rows write to the same path in turn.
    auto recording = datagram::TuioRecording::create(path.toStdString(), datagram::TuioRecording::Overwrite::Allow, error);
    if (!recording)
        return false;
    for (const Datagram &d : session)
        recording->append(d.atUs, d.sender, d.bytes.constData(), std::size_t(d.bytes.size()), d.droppedBefore);
    // Returns ok() after all appends, so a failed write shows up too; a failed create returns
    // false at once.
    return recording->ok();
}

bool writeCapture(const QString &path, const Session &session, int linkType = DLT_EN10MB)
{
    PacketCaptureWriter writer(linkType);
    // As on an Ethernet: a datagram larger than a frame holds travels in IP fragments.
    writer.setMtu(1500);
    // Times become absolute (captureStartUs + atUs). With a 1,500-byte MTU a frame carries 1,480
    // bytes of IP payload, 1,472 of UDP data.
    for (const Datagram &d : session)
        writer.udp(captureStartUs + d.atUs, d.sender, tuioPort, d.bytes.constData(), std::size_t(d.bytes.size()));
    return writer.save(path.toStdString());
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program and waits up to 60 s for it to finish.
Run inspect(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TUIO_INSPECT_PATH), arguments);
    Run run;
    // A timeout leaves exitCode at -1 with no output, so a hung program fails any exit-code check.
    if (!process.waitForFinished(60000))
        return run;
    // A crash also gives -1, which matches none of the 0, 1 and 2 that tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

using Check = std::function<void(const QJsonObject &run, const QJsonArray &sources)>;

// True when value is within the given fraction of expected, 5 % by default: within(59, 60) holds
// because 1 ≤ 3. With expected 0 only an exact 0 passes.
bool within(double value, double expected, double relative = 0.05)
{
    return std::abs(value - expected) <= std::abs(expected) * relative;
}

} // namespace

Q_DECLARE_METATYPE(Session)
Q_DECLARE_METATYPE(Check)

class TestTrackerFigures : public QObject
{
    Q_OBJECT

private slots:
    void knownFaults_data();
    void knownFaults();
    void tableAndReport();
    void damagedFiles_data();
    void damagedFiles();
    void endedEarly_data();
    void endedEarly();
    void badOptions_data();
    void badOptions();

private:
    // Every file the tests write goes here; rows reuse names, and writers overwrite them.
    QTemporaryDir m_dir;
};

void TestTrackerFigures::knownFaults_data()
{
    QTest::addColumn<Session>("session");
    QTest::addColumn<bool>("capture"); // else a recording
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Check>("check");

    // 60 Hz with the frames at 0, +2, +2, 0 ms of their period: intervals of 16.7 +- 2 ms.
    const Session jittery = frames(1000.0 / 60, 10000, moving, [](int k) { return (k % 4 == 1 || k % 4 == 2) ? 2.0 : 0.0; });
    // The same figures are required whether the session is read from a recording or a capture.
    const Check steadyRate = [](const QJsonObject &, const QJsonArray &sources) {
        QCOMPARE(sources.size(), 1);
        const QJsonObject s = sources[0].toObject();
        QCOMPARE(s["frames"].toInt(), 600);
        QVERIFY(within(s["fps_median"].toDouble(), 60.0));
        QVERIFY(within(s["fps_min"].toDouble(), 60.0));
        const QJsonObject interval = s["interval_ms"].toObject();
        QVERIFY2(within(interval["median"].toDouble(), 16.667), qPrintable(QString::number(interval["median"].toDouble())));
        QVERIFY2(within(interval["p95"].toDouble(), 18.667), qPrintable(QString::number(interval["p95"].toDouble())));
        QVERIFY(within(interval["max"].toDouble(), 18.667));
        QCOMPARE(s["lost_frames"].toInt(), 0);
        QCOMPARE(s["touches"].toInt(), 1);
        QCOMPARE(s["ghost_touches"].toInt(), 0);
    };
    QTest::addRow("steady rate with jitter, recording") << jittery << false << QStringList() << steadyRate;
    QTest::addRow("steady rate with jitter, capture") << jittery << true << QStringList() << steadyRate;

    // Frame numbers 50, 100, ..., 250 never sent; 300 is the last frame, so its loss cannot be seen.
    Session skipped = frames(10.0, 3000, moving);
    Session withGaps;
    // Drops each frame whose number is a multiple of 50, except 300: frames 50 to 250, five in
    // all, leaving 295.
    for (qsizetype i = 0; i < skipped.size(); ++i)
        if ((i + 1) % 50 != 0 || i + 1 == 300)
            withGaps.append(skipped[i]);
    QTest::addRow("skipped frame numbers") << withGaps << false << QStringList()
                                           << Check([](const QJsonObject &, const QJsonArray &sources) {
                                                  QCOMPARE(sources[0]["lost_frames"].toInt(), 5);
                                                  QCOMPARE(sources[0]["late_frames"].toInt(), 0);
                                                  QCOMPARE(sources[0]["frames"].toInt(), 295);
                                              });
    // The same gaps, but the recording program's socket dropped those datagrams: this machine's loss.
    Session droppedAtTheSocket;
    // Same frames as withGaps, but the frame after each gap (i = 50 is frame 51) carries
    // droppedBefore = 1. The gaps are then put down to the recording socket: no lost frames, five
    // dropped here, in the source and for the whole run.
    for (qsizetype i = 0; i < skipped.size(); ++i) {
        if ((i + 1) % 50 == 0 && i + 1 != 300)
            continue;
        droppedAtTheSocket.append(skipped[i]);
        if (i % 50 == 0 && i > 0)
            droppedAtTheSocket.back().droppedBefore = 1;
    }
    QTest::addRow("frames dropped here, recording") << droppedAtTheSocket << false << QStringList()
                                                    << Check([](const QJsonObject &run, const QJsonArray &sources) {
                                                           QCOMPARE(sources[0]["lost_frames"].toInt(), 0);
                                                           QCOMPARE(sources[0]["dropped_here"].toInt(), 5);
                                                           QCOMPARE(run["dropped_here"].toInt(), 5);
                                                       });

    // A touch of one frame every half second, ten times.
    const Session flicker = frames(10.0, 5000, [](int k) {
        // Frames k = 10, 60, ..., 490 each hold one cursor whose session id is k. That gives ten
        // touches, each lasting one frame, so all ten are ghosts.
        return k % 50 == 10 ? QList<Cursor>{{k, 0.3F, 0.3F}} : QList<Cursor>{};
    });
    QTest::addRow("single-frame touches") << flicker << true << QStringList()
                                          << Check([](const QJsonObject &, const QJsonArray &sources) {
                                                 QCOMPARE(sources[0]["touches"].toInt(), 10);
                                                 QCOMPARE(sources[0]["ghost_touches"].toInt(), 10);
                                                 QCOMPARE(sources[0]["broken_strokes"].toInt(), 0);
                                                 QCOMPARE(sources[0]["max_contacts"].toInt(), 1);
                                             });

    // A drag whose finger is gone for 3 frames (50 ms) and comes back 1 % further on with a new session id.
    const Session lostAndFound = frames(1000.0 / 60, 2000, [](int k) {
        // Frames 60 to 62 are empty, three frames of 16.7 ms or about 50 ms. From frame 63 the
        // finger is back 0.01 further on as session 2: two touches, counted as one broken stroke.
        const float x = 0.2F + 0.001F * float(k);
        if (k < 60)
            return QList<Cursor>{{1, x, 0.5F}};
        if (k < 63)
            return QList<Cursor>{};
        return QList<Cursor>{{2, x + 0.01F, 0.5F}};
    });
    QTest::addRow("a finger lost and found") << lostAndFound << false << QStringList()
                                             << Check([](const QJsonObject &, const QJsonArray &sources) {
                                                    QCOMPARE(sources[0]["touches"].toInt(), 2);
                                                    QCOMPARE(sources[0]["broken_strokes"].toInt(), 1);
                                                    QCOMPARE(sources[0]["ghost_touches"].toInt(), 0);
                                                });

    // A finger resting for 2 s, its reports going round a circle of 0.1 % of the width: 1 mm on a 1 m surface.
    const Session resting = frames(10.0, 2000, [](int k) {
        // Eight positions on a circle of radius 0.001 around (0.5, 0.5), each exactly 0.001 from
        // the centre, so both rms and max are 0.001. On a 1,000 mm surface that is 1 mm.
        const double angle = 2 * std::numbers::pi * (k % 8) / 8;
        return QList<Cursor>{{1, float(0.5 + 0.001 * std::cos(angle)), float(0.5 + 0.001 * std::sin(angle))}};
    });
    QTest::addRow("a resting finger with known noise")
        << resting << false << QStringList{"--surface", "1000x1000"}
        << Check([](const QJsonObject &, const QJsonArray &sources) {
               const QJsonObject jitter = sources[0]["rest_jitter"].toObject();
               QVERIFY2(within(jitter["rms"].toDouble(), 0.001), qPrintable(QString::number(jitter["rms"].toDouble())));
               QVERIFY(within(jitter["max"].toDouble(), 0.001));
               QVERIFY(within(jitter["rms_mm"].toDouble(), 1.0));
               QVERIFY(within(jitter["max_mm"].toDouble(), 1.0));
           });

    // Bundles stamped 7 ms before they were captured, one in ten 12 ms.
    Session tagged;
    // Three hundred frames 10 ms apart. The one in ten with k % 10 == 3 is tagged 12 ms before
    // capture, the rest 7 ms. Hence a median and min of 7 ms, and a p95 and max of 12 ms.
    for (int k = 0; k < 300; ++k) {
        const std::int64_t atUs = k * 10 * usPerMs;
        const std::int64_t ageUs = (k % 10 == 3 ? 12 : 7) * usPerMs;
        tagged.append({atUs, cursorFrame(k + 1, moving(k), captureStartUs + atUs - ageUs)});
    }
    QTest::addRow("time tags with a known delay") << tagged << true << QStringList()
                                                  << Check([](const QJsonObject &, const QJsonArray &sources) {
                                                         const QJsonObject delay = sources[0]["time_tag_delay_ms"].toObject();
                                                         QVERIFY2(within(delay["median"].toDouble(), 7.0),
                                                                  qPrintable(QString::number(delay["median"].toDouble())));
                                                         QVERIFY(within(delay["p95"].toDouble(), 12.0));
                                                         QVERIFY(within(delay["min"].toDouble(), 7.0));
                                                         QVERIFY(within(delay["max"].toDouble(), 12.0));
                                                     });
    // Bundles without a time tag must leave the delay figure null in the JSON.
    QTest::addRow("no time tags") << frames(10.0, 1000, moving) << true << QStringList()
                                  << Check([](const QJsonObject &, const QJsonArray &sources) {
                                         QVERIFY(sources[0]["time_tag_delay_ms"].isNull());
                                     });

    // Two unnamed trackers on one port, each with its own frames, numbers and touches.
    Session two = frames(10.0, 2000, moving);
    // The second tracker sends every 20 ms, 5 ms after the first tracker's frames: 100 frames at
    // 50 per second, beside the first's 200.
    for (int k = 0; k < 100; ++k)
        two.append({k * 20 * usPerMs + 5 * usPerMs, cursorFrame(k + 1, {{1, 0.7F, 0.7F}}), secondTracker});
    // Sorted by time so the writer receives datagrams in arrival order; the sources are then
    // expected in port order.
    std::sort(two.begin(), two.end(), [](const Datagram &a, const Datagram &b) { return a.atUs < b.atUs; });
    QTest::addRow("two trackers") << two << true << QStringList()
                                  << Check([](const QJsonObject &, const QJsonArray &sources) {
                                         QCOMPARE(sources.size(), 2);
                                         QCOMPARE(sources[0]["source"].toString(), QStringLiteral("127.0.0.1:50001"));
                                         QCOMPARE(sources[1]["source"].toString(), QStringLiteral("127.0.0.1:50002"));
                                         QCOMPARE(sources[0]["frames"].toInt(), 200);
                                         QCOMPARE(sources[1]["frames"].toInt(), 100);
                                         QVERIFY(within(sources[1]["fps_median"].toDouble(), 50.0));
                                         QCOMPARE(sources[0]["lost_frames"].toInt(), 0);
                                         QCOMPARE(sources[1]["max_contacts"].toInt(), 1);
                                     });

    // A frame of 40 fingers is over 1,472 bytes and travels in IP fragments: 200 frames, 0 lost, 40 at once, as the
    // live receiver has them.
    const Session manyFingers = frames(10.0, 2000, [](int k) {
        QList<Cursor> cursors;
        // Frame k holds min(40, 1 + k/2) cursors, reaching 40 at k = 78; the larger frames go out
        // in IP fragments.
        for (int i = 1; i <= std::min(40, 1 + k / 2); ++i)
            cursors.append({i, 0.02F * float(i), 0.3F + 0.001F * float(k)});
        return cursors;
    });
    QTest::addRow("frames in IP fragments") << manyFingers << true << QStringList()
                                           << Check([](const QJsonObject &, const QJsonArray &sources) {
                                                  QCOMPARE(sources.size(), 1);
                                                  QCOMPARE(sources[0]["frames"].toInt(), 200);
                                                  QCOMPARE(sources[0]["lost_frames"].toInt(), 0);
                                                  QCOMPARE(sources[0]["max_contacts"].toInt(), 40);
                                              });

    // Frame 8 again after 10 (a reordered datagram), and three datagrams no decoder takes.
    Session faulty = frames(10.0, 1000, moving);
    // A copy of frame 8 is inserted 1 us after frame 10. It is counted as one late frame, not as
    // lost, and the frame count stays at 100.
    faulty.insert(10, {faulty[9].atUs + 1, cursorFrame(8, moving(7))});
    // Each of these 15 bytes begins like an OSC bundle but stops before a whole time tag. The
    // explicit length keeps the bytes after the embedded NUL.
    for (int i = 0; i < 3; ++i)
        faulty.insert(20 + i, {faulty[19].atUs + 1 + i, QByteArray("#bundle\0garbage", 15)});
    QTest::addRow("a late frame and malformed datagrams")
        << faulty << false << QStringList() << Check([](const QJsonObject &run, const QJsonArray &sources) {
               QCOMPARE(sources[0]["late_frames"].toInt(), 1);
               QCOMPARE(sources[0]["lost_frames"].toInt(), 0);
               QCOMPARE(sources[0]["frames"].toInt(), 100);
               QCOMPARE(run["malformed_datagrams"].toInt(), 3);
               // The last frame is at 990 ms, so the run lasts 0.99 s.
               QVERIFY(within(run["duration_s"].toDouble(), 0.99));
           });
}

void TestTrackerFigures::knownFaults()
{
    QFETCH(Session, session);
    QFETCH(bool, capture);
    QFETCH(QStringList, options);
    QFETCH(Check, check);
    // The file name's extension follows the form the session is written in.
    const QString path = m_dir.filePath(capture ? QStringLiteral("session.pcap") : QStringLiteral("session.tuiorec"));
    QVERIFY(capture ? writeCapture(path, session) : writeRecording(path, session));
    const Run run = inspect(QStringList{path, "--json"} + options);
    // The program's standard error is shown if it fails.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(run.out, &parseError);
    QVERIFY2(json.isObject(), qPrintable(parseError.errorString()));
    // Each Check gets the whole JSON object and its sources array.
    check(json.object(), json.object()["sources"].toArray());
}

void TestTrackerFigures::tableAndReport()
{
    const QString path = m_dir.filePath(QStringLiteral("table.pcap"));
    Session session = frames(10.0, 2000, moving);
    // An empty frame from the second tracker after the first tracker's 200 frames makes 201
    // datagrams from two sources.
    session.append({session.back().atUs + 1, cursorFrame(1, {}), secondTracker});
    QVERIFY(writeCapture(path, session));
    const QString html = m_dir.filePath(QStringLiteral("report.html"));
    const Run run = inspect({path, "--html", html, "--verbose"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // How fast, on standard error only, so that what goes to standard output stays the same.
    const QString err = QString::fromUtf8(run.err);
    // The only standard-error output is one line giving bytes, datagrams, elapsed time and a rate,
    // or a note that the read was too fast to time.
    QVERIFY2(QRegularExpression(QStringLiteral("^tuio-inspect: read \\d+\\.\\d+ MB, 201 datagrams, in \\d+\\.\\d\\d s: "
                                               "(\\d+\\.\\d MB/s|too fast to time)\n"))
                 .match(err)
                 .hasMatch(),
             qPrintable(err));
    const QString out = QString::fromUtf8(run.out);
    // A block per source, named, with its figures.
    QVERIFY2(out.contains(QStringLiteral("127.0.0.1:50001\n")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("127.0.0.1:50002\n")));
    QVERIFY(out.contains(QStringLiteral("frames per second   100.0 median")));
    // Standard output begins with the capture summary: 201 packets, all of them UDP datagrams to
    // the port.
    QVERIFY(out.startsWith(QStringLiteral("capture: 201 packets, 201 UDP datagrams to port 3333\n")));

    QFile page(html);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // Self-contained: the figures are in the page, nothing is fetched.
    QCOMPARE(text.count(QStringLiteral("src=\"data:image/png;base64,")), 6);
    QVERIFY(!text.contains(QStringLiteral("http")));
    // The JSON figures appear in the page with their quotes HTML-escaped.
    QVERIFY(text.contains(QStringLiteral("&quot;fps_median&quot;")));
    // A JSON report is also expected in the temporary directory alongside the page.
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("report.json"))));
}

void TestTrackerFigures::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line"); // what the one line says, after "tuio-inspect: " and the file's name

    const QString recordingPath = m_dir.filePath(QStringLiteral("sound.tuiorec"));
    // Ten frames, 10 ms apart, give a small sound recording to damage in the rows below.
    QVERIFY(writeRecording(recordingPath, frames(10.0, 100, moving)));
    QFile sound(recordingPath);
    QVERIFY(sound.open(QIODevice::ReadOnly));
    const QByteArray recording = sound.readAll();

    QTest::addRow("empty") << QByteArray() << "is empty";
    QTest::addRow("text") << QByteArray("hello, tracker\n") << "is neither a TUIO recording nor a packet capture";
    QTest::addRow("recording: header cut") << recording.left(12) << "is truncated: its header is cut short";
    QByteArray version9 = recording;
    // Byte 11 is where the row expects the format version; an unknown version is refused by name.
    version9[11] = 9;
    QTest::addRow("recording: version 9") << version9 << "of format version 9";
    // The header is whole but the first record is cut after 5 bytes.
    QTest::addRow("recording: its only record cut")
        << recording.left(datagram::TuioRecording::headerBytes + 5) << "is truncated: datagram 1 is cut short";
    QByteArray huge = recording;
    huge[datagram::TuioRecording::headerBytes + 8] = char(0x7F); // the first record's length: 2 GB
    QTest::addRow("recording: a record of 2 GB") << huge << "more than a UDP datagram holds";
    QTest::addRow("recording: no datagrams") << recording.left(datagram::TuioRecording::headerBytes) << "holds no datagrams";
    // Start plus arrival once passed 2^63 - 1 us: a time-tag delay median of -9.2e15 ms.
    QByteArray lateStart = recording;
    // These eight header bytes take the start time past what the program accepts, so the file is
    // refused before anything is measured.
    for (int i = 0; i < 8; ++i)
        lateStart[16 + i] = char(i == 0 ? 0x7F : 0xFF);
    QTest::addRow("recording: a start after the year 9999") << lateStart << "is damaged: its start time is after the year 9999";

    // Builds capture bytes in memory with the given link type and file form.
    auto capture = [](const std::function<void(PacketCaptureWriter &)> &write, int linkType = DLT_EN10MB,
                      PacketCaptureWriter::Format format = PacketCaptureWriter::Format::Microseconds) {
        PacketCaptureWriter w(linkType, 65535, format);
        write(w);
        return QByteArray(w.bytes().data(), qsizetype(w.bytes().size()));
    };
    const QByteArray frame = cursorFrame(1, moving(0));
    const auto *data = frame.constData();
    const auto size = std::size_t(frame.size());
    // A ready UDP header and frame for the rows that build IPv4 packets by hand.
    const auto udp = PacketCaptureWriter::udpHeaderAndData(tracker.port, tuioPort, data, size);
    const QByteArray soundCapture = capture([&](PacketCaptureWriter &w) {
        w.udp(captureStartUs, tracker, tuioPort, data, size);
        w.udp(captureStartUs + 10, tracker, tuioPort, data, size);
    });
    // The 24-byte file header, the 16-byte record header and 20 bytes of the first packet.
    QTest::addRow("capture: its first packet cut") << soundCapture.left(24 + 16 + 20) << "is truncated: packet 1 is cut short";
    // 2^63 us once overflowed the capture time and crashed the analysis.
    const QByteArray farFuture = capture([&](PacketCaptureWriter &w) {
        // Both packets carry impossible times, so nothing is measurable; the summary in
        // parentheses reports both as passed over.
        w.udp(std::numeric_limits<std::int64_t>::min(), tracker, tuioPort, data, size);
        w.udp(std::numeric_limits<std::int64_t>::min() + 1000, tracker, tuioPort, data, size);
    }, DLT_EN10MB, PacketCaptureWriter::Format::Pcapng);
    QTest::addRow("capture: packets stamped 2^63 us") << farFuture << "passed over: 2 stamped with an impossible time)";
    QTest::addRow("capture: header cut") << soundCapture.left(20) << "is not a readable packet capture";
    // A capture of a link type that is not read is refused with its libpcap name.
    QTest::addRow("capture: 802.11") << capture([&](PacketCaptureWriter &w) { w.udp(captureStartUs, tracker, tuioPort, data, size); },
                                                DLT_IEEE802_11)
                                     << "link type IEEE802_11";
    QTest::addRow("capture: IPv6 only") << capture([&](PacketCaptureWriter &w) {
        w.packet(captureStartUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv6Udp(tuioPort, data, size)));
    }) << "holds no IPv4 UDP datagram to port 3333 (1 packets, 0 UDP datagrams to port 3333; passed over: 1 IPv6)";
    QTest::addRow("capture: fragments only") << capture([&](PacketCaptureWriter &w) {
        // 0x2000 is a first piece with more to come, and 0x0100 is a later piece at offset 256 × 8
        // = 2,048 bytes. The datagram is never completed, so both pieces are counted.
        w.packet(captureStartUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv4(tracker.address, 17, udp, 0x2000)));
        w.packet(captureStartUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv4(tracker.address, 17, udp, 0x0100)));
    }) << "passed over: 2 fragments that could not be rebuilt)";
    QTest::addRow("capture: TCP only") << capture([&](PacketCaptureWriter &w) {
        // Protocol 6 is TCP.
        w.packet(captureStartUs, PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv4(tracker.address, 6, udp)));
    }) << "passed over: 1 not UDP)";
    // A capture with a file header and no packets.
    QTest::addRow("capture: no packets") << capture([](PacketCaptureWriter &) {}) << "(0 packets, 0 UDP datagrams";
}

// A file that cannot be measured gives one line on standard error and exit code 1, and nothing else.
void TestTrackerFigures::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    const QString path = m_dir.filePath(QStringLiteral("damaged"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // Runs with and without --json: the error line, the empty standard output and exit code 1 must
    // not depend on the output form.
    for (const QStringList &extra : {QStringList(), QStringList{"--json"}}) {
        const Run run = inspect(QStringList{path} + extra);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(err.startsWith(QStringLiteral("tuio-inspect: ") + path), qPrintable(err));
        QVERIFY2(err.contains(line), qPrintable(err));
        // Exactly one newline: a single line and nothing more.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }
}

void TestTrackerFigures::endedEarly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("frames"); // measured before the end
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("exitCode");

    using Format = PacketCaptureWriter::Format;
    // Ten frames, 10 ms apart, so every ending leaves nine measured.
    const Session session = frames(10.0, 100, moving);
    const QString recordingPath = m_dir.filePath(QStringLiteral("ten.tuiorec"));
    QVERIFY(writeRecording(recordingPath, session));
    QFile file(recordingPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray recording = file.readAll();
    // Each record is taken to be the same length, as every frame holds the same messages with
    // fixed-size arguments. For that reason the body is divided by ten.
    const qsizetype recordBytes = (recording.size() - qsizetype(datagram::TuioRecording::headerBytes)) / 10;
    auto capture = [&session](Format format) {
        PacketCaptureWriter w(DLT_EN10MB, 65535, format);
        for (const Datagram &d : session)
            w.udp(captureStartUs + d.atUs, d.sender, tuioPort, d.bytes.constData(), std::size_t(d.bytes.size()));
        return QByteArray(w.bytes().data(), qsizetype(w.bytes().size()));
    };

    // A recorder or tcpdump killed while writing leaves its last record or packet cut.
    QTest::addRow("recording, its last record cut")
        << recording.left(recording.size() - 3) << 9
        << "is truncated: datagram 10 is cut short; the 9 datagrams before it were measured" << 0;
    // Cuts 7 bytes into the last record, inside its header.
    QTest::addRow("recording, cut in its last record's header")
        << recording.left(recording.size() - recordBytes + 7) << 9
        << "is truncated: datagram 10 is cut short; the 9 datagrams before it were measured" << 0;
    // A cut last packet is measured up to the cut, in pcap and pcapng alike, with exit code 0.
    for (const auto &[name, format] : {std::pair{"pcap", Format::Microseconds}, std::pair{"pcapng", Format::Pcapng}}) {
        const QByteArray whole = capture(format);
        QTest::addRow("%s, its last packet cut", name)
            << whole.left(whole.size() - 5) << 9
            << "is truncated: packet 10 is cut short; the 9 datagrams before it were measured" << 0;
    }
    QByteArray damaged = recording;
    // Damage inside the file gives exit code 1, unlike a cut, but the four records before it are
    // still measured.
    damaged[datagram::TuioRecording::headerBytes + 4 * recordBytes + 8] = char(0x7F); // the 5th record: 2 GB
    QTest::addRow("recording, damaged in its 5th record")
        << damaged << 4 << "more than a UDP datagram holds; the 4 datagrams before it were measured" << 1;
    QByteArray lateArrival = recording;
    // The first bytes of the fifth record are set as its arrival time. That time is too far from
    // the start, so only the four before it are measured.
    lateArrival[datagram::TuioRecording::headerBytes + 4 * recordBytes] = char(0x7F); // the 5th arrival: 2^63 - 2^56 us
    QTest::addRow("recording, arriving 290,000 years after its start")
        << lateArrival << 4
        << "datagram 5 arrives more than 8,000 years after the recording began; the 4 datagrams before it were measured"
        << 1;
}

// A file that ends early is measured up to where it ends, and one line on standard error says where and what
// was measured; a cut (a killed recorder) is how such a session ends, damage is a fault (exit code 1).
void TestTrackerFigures::endedEarly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, frames);
    QFETCH(QString, line);
    QFETCH(int, exitCode);
    const QString path = m_dir.filePath(QStringLiteral("ended-early"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // Even with exit code 1, the JSON with the figures gathered so far is printed on standard
    // output.
    const Run run = inspect({path, "--json"});
    QCOMPARE(run.exitCode, exitCode);
    const QJsonDocument json = QJsonDocument::fromJson(run.out);
    QVERIFY2(json.isObject(), run.out.constData());
    // The first source's frame count matches what came before the end.
    QCOMPARE(json["sources"][0]["frames"].toInt(), frames);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("tuio-inspect: ") + path), qPrintable(err));
    QVERIFY2(err.contains(line), qPrintable(err));
    // A single line says both where the file ended and how much was measured.
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
}

void TestTrackerFigures::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    // None of these names an existing file: each error is about the command line itself.
    QTest::addRow("no file") << QStringList{"--json"} << "which file?";
    QTest::addRow("two files") << QStringList{"a", "b"} << "one file at a time";
    QTest::addRow("unknown option") << QStringList{"a", "--jsn"} << "unknown option --jsn";
    QTest::addRow("surface without a size") << QStringList{"a", "--surface"} << "--surface needs";
    // A surface is WIDTHxHEIGHT in millimetres with both sizes positive; the message quotes the
    // bad value.
    QTest::addRow("surface of one number") << QStringList{"a", "--surface", "1000"} << "bad surface size '1000' (WIDTHxHEIGHT in millimetres)";
    QTest::addRow("surface of zero width") << QStringList{"a", "--surface", "0x600"} << "bad surface size '0x600'";
    QTest::addRow("negative surface") << QStringList{"a", "--surface", "-5x6"} << "bad surface size";
    QTest::addRow("port 0") << QStringList{"a", "--port", "0"} << "bad port '0'";
    // Ports run from 1 to 65535; 0, 65536 and non-numbers are refused.
    QTest::addRow("port too high") << QStringList{"a", "--port", "65536"} << "bad port";
    QTest::addRow("port not a number") << QStringList{"a", "--port", "x"} << "bad port";
    QTest::addRow("html without a file") << QStringList{"a", "--html"} << "--html needs";
}

// A bad command line gives one line and exit code 2, before any file is opened.
void TestTrackerFigures::badOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    const Run run = inspect(arguments);
    // Exit code 2 is for command-line errors, apart from the 1 that damaged files give.
    QCOMPARE(run.exitCode, 2);
    const QString err = QString::fromUtf8(run.err);
    // The line begins with the program's prefix followed directly by the message, with no file
    // name, since none was opened.
    QVERIFY2(err.startsWith(QStringLiteral("tuio-inspect: ") + line), qPrintable(err));
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
}

QTEST_GUILESS_MAIN(TestTrackerFigures)
#include "tst_trackerfigures.moc"
