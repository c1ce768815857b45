// The moving finger's figures from files: recordings with one fault of known size each, put through
// tuio-inspect, give that fault's figure and no other; the twenty tuio-play gestures give none.

#include "tools/GestureScript.h"
#include "tools/TuioFramePlayer.h"
#include "tuio/TuioFrameWriter.h"
#include "datagram/TuioRecording.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <optional>

using TUIO::TuioFrameWriter;
using TUIO::TuioProfile;

namespace {

const datagram::Endpoint tracker{0x7F000001, 50001};

struct Cursor
{
    int session = 0;
    double x = 0.0;
    double y = 0.0;
    double xSpeed = 0.0; // widths a second; 0 as a tracker that sends none
};

// One frame as a tracker sends it, in one bundle; what a fault leaves out is left out.
struct Frame
{
    std::int64_t atUs = 0;
    QList<Cursor> cursors;
    std::optional<QList<int>> alive; // default: the cursors'
    bool fseq = true;
    QString source; // none when empty
};
using Session = QList<Frame>;

QByteArray encode(const Frame &frame, int number)
{
    TuioFrameWriter w;
    w.beginBundle();
    if (!frame.source.isEmpty())
        w.source(TuioProfile::Cursor2D, frame.source.toStdString());
    std::vector<std::int32_t> alive;
    if (frame.alive) {
        alive.assign(frame.alive->begin(), frame.alive->end());
    } else {
        for (const Cursor &c : frame.cursors)
            alive.push_back(c.session);
    }
    w.alive(TuioProfile::Cursor2D, alive);
    for (const Cursor &c : frame.cursors)
        w.cursorSet(c.session, float(c.x), float(c.y), float(c.xSpeed), 0.0F);
    if (frame.fseq)
        w.fseq(TuioProfile::Cursor2D, number);
    w.endBundle();
    return QByteArray(w.data(), qsizetype(w.size()));
}

// count frames of periodUs; cursorsAt(k) the cursors of frame k (numbered k + 1), with the last frame empty so
// that every touch ends.
Session frames(int count, std::int64_t periodUs, const std::function<QList<Cursor>(int k)> &cursorsAt)
{
    Session session;
    for (int k = 0; k < count; ++k)
        session.append(Frame{k * periodUs, cursorsAt(k)});
    session.append(Frame{count * periodUs, {}});
    return session;
}

// A finger dragged right from 0.2 at step widths a frame, reporting its true speed.
QList<Cursor> drag(int k, double step, std::int64_t periodUs, int session = 1)
{
    return {{session, 0.2 + step * k, 0.5, step * 1e6 / double(periodUs)}};
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run inspect(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TUIO_INSPECT_PATH), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

bool within(double value, double expected, double relative = 0.05)
{
    return std::abs(value - expected) <= std::abs(expected) * relative;
}

// The counts every fault row expects to stay at 0 unless it names them.
const QStringList faultCounts{"duplicate_reports", "gaps", "teleports", "id_swaps"};

int findingCount(const QJsonObject &source, const QString &kind)
{
    return source["stream_findings"][kind]["count"].toInt();
}

} // namespace

using Expected = QMap<QString, double>; // key (a path with dots) -> value; counts exact, sizes within 5 %

Q_DECLARE_METATYPE(Session)

class TestMotionFigures : public QObject
{
    Q_OBJECT

private slots:
    void oneFault_data();
    void oneFault();
    void cleanGesturesHaveNoFault();
    void limitsInOneLineEach_data();
    void limitsInOneLineEach();

private:
    bool write(const QString &path, const Session &session);
    QJsonObject inspected(const Session &session, const QStringList &options = {});

    QTemporaryDir m_dir;
};

bool TestMotionFigures::write(const QString &path, const Session &session)
{
    std::string error;
    auto recording = datagram::TuioRecording::create(path.toStdString(), datagram::TuioRecording::Overwrite::Allow, error);
    if (!recording)
        return false;
    for (int i = 0; i < session.size(); ++i) {
        const QByteArray bytes = encode(session[i], i + 1);
        recording->append(session[i].atUs, tracker, bytes.constData(), std::size_t(bytes.size()));
    }
    return recording->ok();
}

QJsonObject TestMotionFigures::inspected(const Session &session, const QStringList &options)
{
    const QString path = m_dir.filePath(QStringLiteral("session.tuiorec"));
    if (!write(path, session))
        return {};
    const Run run = inspect(QStringList{path, "--json"} + options);
    if (run.exitCode != 0)
        qWarning("%s", run.err.constData());
    return QJsonDocument::fromJson(run.out).object();
}

void TestMotionFigures::oneFault_data()
{
    QTest::addColumn<Session>("session");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Expected>("expected");

    constexpr std::int64_t at60 = 16'667;
    constexpr std::int64_t at100 = 10'000;

    QTest::addRow("clean drag") << frames(60, at100, [](int k) { return drag(k, 0.005, at100); }) << QStringList()
                                << Expected{{"contact_rate_hz.min", 100}, {"contact_rate_hz.median", 100},
                                            {"slow_intervals_pct", 0}};

    // Two fingers in one 60 Hz stream, the second one reported in every other frame only (and listed in all).
    Session halfRate = frames(120, at60, [](int k) {
        QList<Cursor> cursors = drag(k, 0.003, at60, 1);
        if (k % 2 == 0)
            cursors.append({2, 0.3 + 0.003 * k, 0.8});
        return cursors;
    });
    for (int k = 0; k < 120; ++k)
        halfRate[k].alive = QList<int>{1, 2};
    QTest::addRow("a contact at 30 of 60 frames")
        << halfRate << QStringList()
        << Expected{{"contact_rate_hz.min", 30}, {"contact_rate_hz.median", 45}, {"slow_intervals_pct", 100.0 / 3}};

    // Frame 30 repeats frame 29's position: the sample it should have sent is lost, so the next step is a gap.
    QTest::addRow("a resent stale sample")
        << frames(60, at100, [](int k) { return drag(k == 30 ? 29 : k, 0.005, at100); }) << QStringList()
        << Expected{{"duplicate_reports", 1}, {"gaps", 1}, {"gap_ratio_max", 2}};
    // A finger that stops and goes on sending where it lies resends nothing stale.
    QTest::addRow("a finger that stops")
        << frames(60, at100, [](int k) { return drag(std::min(k, 30), 0.005, at100); }) << QStringList()
        << Expected{{"duplicate_reports", 0}};

    // Frame 30 leaves the finger out (the alive list still names it): the step after it is twice as long.
    Session dropped = frames(60, at100, [](int k) { return drag(k, 0.005, at100); });
    dropped[30].cursors.clear();
    dropped[30].alive = QList<int>{1};
    QTest::addRow("a step doubled by a dropped report") << dropped << QStringList()
                                                        << Expected{{"gaps", 1}, {"gap_ratio_max", 2}};

    // Frame 30 puts the finger 5 % of the width aside, frame 31 back on its way: out and back.
    QTest::addRow("a jump of 5 % and back")
        << frames(60, at100,
                  [](int k) {
                      QList<Cursor> c = drag(k, 0.002, at100);
                      if (k == 30)
                          c[0].x += 0.05;
                      return c;
                  })
        << QStringList() << Expected{{"teleports", 2}};

    // Half a second at rest, then a first step of 3 % of the width and steps of 1 %: a start jump of 3, 15 mm
    // on a surface 500 mm wide.
    QTest::addRow("a 3 % first step after a rest")
        << frames(60, at100,
                  [](int k) {
                      const double x = k < 50 ? 0.3 : 0.33 + 0.01 * (k - 50);
                      return QList<Cursor>{{1, x, 0.5}};
                  })
        << QStringList{"--surface", "500x500"}
        << Expected{{"start_jump.median", 3}, {"start_jump.max", 3}, {"start_jump.first_step", 0.03},
                    {"start_jump.first_step_mm", 15}, {"teleports", 0}};

    // Two fingers crossing at 1 % a frame, half a per cent apart; after they meet, the tracker either keeps
    // each finger's id or gives each the other's.
    for (const bool swapped : {false, true}) {
        QTest::addRow(swapped ? "two fingers crossing, ids swapped" : "two fingers crossing, ids kept")
            << frames(40, at100,
                      [swapped](int k) {
                          const double a = 0.4 + 0.005 * k;
                          const double b = 0.6 - 0.005 * k;
                          const bool after = swapped && k > 20;
                          return QList<Cursor>{{1, after ? b : a, after ? 0.505 : 0.5},
                                               {2, after ? a : b, after ? 0.5 : 0.505}};
                      })
            << QStringList() << Expected{{"id_swaps", swapped ? 1 : 0}};
    }

    // The stream findings, each with its first frame (frame k is numbered k + 1).
    Session notAlive = frames(60, at100, [](int k) { return drag(k, 0.005, at100); });
    notAlive[30].cursors.append({9, 0.8, 0.8});
    notAlive[30].alive = QList<int>{1};
    QTest::addRow("a set for an id not alive")
        << notAlive << QStringList()
        << Expected{{"stream_findings.set_not_alive.count", 1}, {"stream_findings.set_not_alive.first_frame", 31}};

    Session aliveOnly = frames(60, at100, [](int k) { return drag(k, 0.005, at100); });
    for (int k = 30; k < 60; ++k)
        aliveOnly[k].alive = QList<int>{1, 7};
    QTest::addRow("an id alive without a set")
        << aliveOnly << QStringList()
        << Expected{{"stream_findings.alive_without_set.count", 1},
                    {"stream_findings.alive_without_set.first_frame", 31}};

    // A recording that begins while a finger is down has nothing before its first frame to be new against;
    // and ids listed out of order are the same ids.
    Session midway = frames(60, at100, [](int k) { return drag(k, 0.005, at100); });
    midway[0].alive = QList<int>{1, 4};
    for (int k = 1; k < 60; ++k) {
        midway[k].cursors.append({4, 0.7 + 0.005 * k, 0.3});
        midway[k].alive = QList<int>{4, 1};
    }
    QTest::addRow("a recording begun midway, ids out of order")
        << midway << QStringList() << Expected{{"stream_findings.alive_without_set.count", 0}};

    Session unnumbered = frames(60, at100, [](int k) { return drag(k, 0.005, at100); });
    for (int k = 30; k < 33; ++k)
        unnumbered[k].fseq = false;
    QTest::addRow("frames without a number")
        << unnumbered << QStringList()
        << Expected{{"stream_findings.frame_without_fseq.count", 3},
                    {"stream_findings.frame_without_fseq.first_frame", 34}};

    QTest::addRow("positions off the surface")
        << frames(10, at100, [](int k) { return QList<Cursor>{{1, 0.955 + 0.01 * k, 0.5}}; }) << QStringList()
        << Expected{{"stream_findings.position_outside.count", 4},
                    {"stream_findings.position_outside.first_frame", 7}};

    QTest::addRow("speeds three times the movement")
        << frames(60, at100,
                  [](int k) {
                      QList<Cursor> c = drag(k, 0.005, at100);
                      c[0].xSpeed *= 3;
                      return c;
                  })
        << QStringList() << Expected{{"stream_findings.speed_mismatch.count", 1}};

    Session renamed = frames(60, at100, [](int k) { return drag(k, 0.005, at100); });
    for (int k = 0; k <= 60; ++k)
        renamed[k].source = k < 30 ? QStringLiteral("left") : QStringLiteral("right");
    QTest::addRow("a sender that changes its name")
        << renamed << QStringList()
        << Expected{{"stream_findings.source_changed.count", 1}, {"stream_findings.source_changed.first_frame", 31}};
}

void TestMotionFigures::oneFault()
{
    QFETCH(Session, session);
    QFETCH(QStringList, options);
    QFETCH(Expected, expected);
    const QJsonObject json = inspected(session, options);
    const QJsonArray sources = json["sources"].toArray();
    QVERIFY(!sources.isEmpty());
    if (qEnvironmentVariableIsSet("MOTION_DEBUG"))
        qDebug("%s", QJsonDocument(json).toJson().constData());

    // A value of any source: a sender that renames itself is two sources.
    const auto valueOf = [&sources](const QString &path) {
        QJsonValue found;
        for (const QJsonValue &source : sources) {
            QJsonValue value = source;
            for (const QString &key : path.split('.'))
                value = value[key];
            if (!value.isNull() && !value.isUndefined() && (found.isNull() || found.isUndefined() || value.toDouble() != 0))
                found = value;
        }
        return found;
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue value = valueOf(it.key());
        QVERIFY2(value.isDouble(), qPrintable(it.key() + " is missing"));
        const bool count =
            faultCounts.contains(it.key()) || it.key().endsWith(".count") || it.key().endsWith(".first_frame");
        if (count || it.value() == 0)
            QVERIFY2(value.toDouble() == it.value(),
                     qPrintable(QStringLiteral("%1 = %2, not %3").arg(it.key()).arg(value.toDouble()).arg(it.value())));
        else
            QVERIFY2(within(value.toDouble(), it.value()),
                     qPrintable(QStringLiteral("%1 = %2, not %3").arg(it.key()).arg(value.toDouble()).arg(it.value())));
    }
    // And no other fault: the counts and the findings not named stay at 0.
    for (const QJsonValue &source : sources) {
        for (const QString &key : faultCounts) {
            if (!expected.contains(key))
                QVERIFY2(source[key].toInt() == 0, qPrintable(key + " = " + QString::number(source[key].toInt())));
        }
        const QJsonObject findings = source["stream_findings"].toObject();
        for (auto kind = findings.begin(); kind != findings.end(); ++kind) {
            if (!expected.contains("stream_findings." + kind.key() + ".count"))
                QVERIFY2(findingCount(source.toObject(), kind.key()) == 0, qPrintable(kind.key()));
        }
    }
}

void TestMotionFigures::cleanGesturesHaveNoFault()
{
    // The twenty gestures one after another at 60 frames a second, each frame at the time the player asks.
    Session session;
    std::vector<std::pair<std::int64_t, QByteArray>> datagrams;
    double clockMs = 0.0;
    tuioplay::TuioFramePlayer player(
        60, 1, [&](const std::vector<char> &datagram) {
            datagrams.emplace_back(std::llround(clockMs * 1000), QByteArray(datagram.data(), qsizetype(datagram.size())));
        },
        [&clockMs](double ms) { clockMs = ms; });
    for (const tuioplay::GestureScript &gesture : tuioplay::builtInGestures()) {
        player.play(gesture);
        player.idle(200);
    }
    QCOMPARE(tuioplay::builtInGestures().size(), std::size_t{20});
    const QString path = m_dir.filePath(QStringLiteral("gestures.tuiorec"));
    {
        std::string error;
        auto recording =
            datagram::TuioRecording::create(path.toStdString(), datagram::TuioRecording::Overwrite::Allow, error);
        QVERIFY2(recording, error.c_str());
        for (const auto &[atUs, bytes] : datagrams)
            recording->append(atUs, tracker, bytes.constData(), std::size_t(bytes.size()));
        QVERIFY(recording->ok());
    }
    const Run run = inspect({path, "--json"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QJsonArray sources = QJsonDocument::fromJson(run.out).object()["sources"].toArray();
    QCOMPARE(sources.size(), 1);
    const QJsonObject s = sources[0].toObject();
    if (qEnvironmentVariableIsSet("MOTION_DEBUG"))
        qDebug("%s", QJsonDocument(s).toJson().constData());
    QVERIFY(s["touches"].toInt() > 20);
    for (const QString &key : faultCounts)
        QVERIFY2(s[key].toInt() == 0, qPrintable(key + " = " + QString::number(s[key].toInt())));
    const QJsonObject findings = s["stream_findings"].toObject();
    for (auto kind = findings.begin(); kind != findings.end(); ++kind)
        QVERIFY2(kind.value().toObject()["count"].toInt() == 0, qPrintable(kind.key()));
    // Every contact that moved reported in every frame, none of them late.
    QCOMPARE(s["slow_intervals_pct"].toDouble(), 0.0);
    QVERIFY2(within(s["contact_rate_hz"]["min"].toDouble(), 60.0), qPrintable(QString::number(s["contact_rate_hz"]["min"].toDouble())));
    const QJsonValue start = s["start_jump"];
    QVERIFY2(start.isNull() || start["max"].toDouble() <= 2.0, qPrintable(QString::number(start["max"].toDouble())));
}

void TestMotionFigures::limitsInOneLineEach_data()
{
    QTest::addColumn<Session>("session");
    QTest::addColumn<QString>("limits");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // what standard output ends with

    constexpr std::int64_t at100 = 10'000;
    constexpr std::int64_t at30 = 33'333;
    const Session clean = frames(60, at100, [](int k) { return drag(k, 0.005, at100); });
    QTest::addRow("a clean drag passes") << clean << "windows-like" << 0
                                         << QStringList{"limits windows-like: 4 passed, 0 failed, 1 not measured"};
    const Session slow = frames(30, at30, [](int k) { return drag(k, 0.005, at30); });
    QTest::addRow("a contact at 30 a second fails")
        << slow << "windows-like" << 1
        << QStringList{"failed 127.0.0.1:50001: contact_rate_hz.min 30, limit at least 60 (score 0.00)",
                       "limits windows-like: 3 passed, 1 failed, 1 not measured"};
    Session swapped = frames(40, at100, [](int k) {
        const double a = 0.4 + 0.005 * k;
        const double b = 0.6 - 0.005 * k;
        return k > 20 ? QList<Cursor>{{1, b, 0.505}, {2, a, 0.5}} : QList<Cursor>{{1, a, 0.5}, {2, b, 0.505}};
    });
    QTest::addRow("a swap fails the other limits")
        << swapped << "chromeos-like" << 1
        << QStringList{"failed 127.0.0.1:50001: id_swaps 1, limit at most 0 (score 0.00)",
                       "limits chromeos-like: 2 passed, 1 failed, 3 not measured"};
}

void TestMotionFigures::limitsInOneLineEach()
{
    QFETCH(Session, session);
    QFETCH(QString, limits);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    const QString path = m_dir.filePath(QStringLiteral("limits.tuiorec"));
    QVERIFY(write(path, session));
    const Run run = inspect({path, "--limits", limits});
    QCOMPARE(run.exitCode, exitCode);
    const QStringList out = QString::fromUtf8(run.out).trimmed().split('\n');
    QVERIFY2(out.size() > lines.size(), run.out.constData());
    QCOMPARE(out.mid(out.size() - lines.size()), lines);

    // A damaged limits file is one line, and nothing is measured.
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.json"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "scrivana-limits", "version": 1, "name": "x", "pass_score": 1, "limits": [{"figure": "gaps"}]})");
    file.close();
    const Run bad = inspect({path, "--limits", damaged});
    QCOMPARE(bad.exitCode, 2);
    QVERIFY(bad.out.isEmpty());
    QCOMPARE(bad.err, ("tuio-inspect: the limits file " + damaged +
                       " needs one number \"at_most\" or \"at_least\" in limit 1\n").toUtf8());
}

QTEST_GUILESS_MAIN(TestMotionFigures)
#include "tst_motionfigures.moc"
