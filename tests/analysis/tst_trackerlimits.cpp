// Limits files: the shipped ones, someone else's damaged ones, and the scores figures get against them.

#include "analysis/TrackerLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a limits file as UTF-8 bytes from the text of its limit objects and of its top-level
// fields. The default head is a sound one with pass score 0.5, so each damaged case below can
// change one field and leave the rest valid.
QByteArray limitsFile(const QString &limits, const QString &head = QStringLiteral(
                                                 R"("format": "scrivana-limits", "version": 1, "name": "mine", "pass_score": 0.5)"))
{
    // The limits text goes between the brackets as it stands: an empty string gives an empty list,
    // and callers join several limits with commas themselves.
    return QStringLiteral("{%1, \"limits\": [%2]}").arg(head, limits).toUtf8();
}

} // namespace

class TestTrackerLimits : public QObject
{
    Q_OBJECT

private slots:
    void shippedFilesLoad();
    void damagedFiles_data();
    void damagedFiles();
    void scores_data();
    void scores();
    void checkEverySource();
};

void TestTrackerLimits::shippedFilesLoad()
{
    // Shipped files are loaded by their name, not by a path, and each must report that same name
    // back.
    for (const QString &name : TrackerLimits::shippedNames()) {
        QString error;
        const std::optional<TrackerLimits> limits = TrackerLimits::load(name, error);
        QVERIFY2(limits, qPrintable(error));
        QCOMPARE(limits->name(), name);
        // Each holds some passive figures for tuio-inspect and some of the guided run's.
        const auto passive = std::count_if(limits->limits().begin(), limits->limits().end(),
                                           [](const TrackerLimits::Limit &l) { return l.task.isEmpty(); });
        // A passive limit is one with an empty task; each shipped file needs at least one passive
        // limit and at least one with a task.
        QVERIFY(passive > 0);
        QVERIFY(passive < qsizetype(limits->limits().size()));
    }
    QString error;
    // The limits keep the file's order, so the first one read is the first one written.
    QVERIFY(TrackerLimits::load(QStringLiteral("windows-like"), error)->limits().front().figure ==
            QStringLiteral("contact_rate_hz.min"));
}

void TestTrackerLimits::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");

    // One valid limit, so that every fault below comes only from the head or from what is added
    // around it.
    const QString sound = QStringLiteral(R"({"figure": "gaps", "at_most": 0, "margin": 0})");
    QTest::addRow("empty") << QByteArray() << "is not JSON";
    // Dropping the last three characters removes the closing brace, bracket and brace, which
    // leaves JSON that is cut off.
    QTest::addRow("cut short") << limitsFile(sound).chopped(3) << "is not JSON";
    QTest::addRow("an array") << QByteArray("[1, 2]") << "is not a JSON object";
    QTest::addRow("another format") << QByteArray(R"({"format": "scrivana-correction", "version": 1})")
                                    << "is not a limits file";
    // A later version is refused with the same message as a different format.
    QTest::addRow("a later version")
        << limitsFile(sound, R"("format": "scrivana-limits", "version": 2, "name": "x", "pass_score": 1)")
        << "is not a limits file";
    QTest::addRow("no name") << limitsFile(sound, R"("format": "scrivana-limits", "version": 1, "pass_score": 1)")
                             << "bad \"name\"";
    QTest::addRow("a name too long")
        << limitsFile(sound, QStringLiteral(R"("format": "scrivana-limits", "version": 1, "pass_score": 1, "name": "%1")")
                                 .arg(QString(300, 'n')))
        << "bad \"name\"";
    QTest::addRow("pass score above 1")
        << limitsFile(sound, R"("format": "scrivana-limits", "version": 1, "name": "x", "pass_score": 1.5)")
        << "bad \"pass_score\"";
    QTest::addRow("pass score a text")
        << limitsFile(sound, R"("format": "scrivana-limits", "version": 1, "name": "x", "pass_score": "high")")
        << "bad \"pass_score\"";
    QTest::addRow("no limits") << limitsFile(QString()) << "no \"limits\" list";
    // Limits are counted from 1 in the messages.
    QTest::addRow("a limit not an object") << limitsFile(QStringLiteral("3")) << "not an object in limit 1";
    QTest::addRow("an unknown figure")
        << limitsFile(sound + QStringLiteral(R"(, {"figure": "happiness", "at_least": 1, "margin": 0})"))
        << "unknown figure \"happiness\" in limit 2";
    // A limit needs exactly one of at_most and at_least, and it must be a number; both, neither or
    // a text all give the same fault.
    QTest::addRow("both sides") << limitsFile(QStringLiteral(R"({"figure": "gaps", "at_most": 1, "at_least": 0, "margin": 0})"))
                                << "one number";
    QTest::addRow("no side") << limitsFile(QStringLiteral(R"({"figure": "gaps", "margin": 0})")) << "one number";
    QTest::addRow("a limit that is text")
        << limitsFile(QStringLiteral(R"({"figure": "gaps", "at_most": "0", "margin": 0})")) << "one number";
    QTest::addRow("a negative margin")
        << limitsFile(QStringLiteral(R"({"figure": "gaps", "at_most": 0, "margin": -1})")) << "\"margin\" of 0 or more";
    QTest::addRow("no margin") << limitsFile(QStringLiteral(R"({"figure": "gaps", "at_most": 0})"))
                               << "\"margin\" of 0 or more";
    // The repeat is reported at the limit where it appears the second time.
    QTest::addRow("a figure twice") << limitsFile(sound + ", " + sound) << "holds \"gaps\" twice in limit 2";
    // A task may be left out, which makes the limit passive, but an empty task is refused.
    QTest::addRow("an empty task")
        << limitsFile(QStringLiteral(R"({"task": "", "figure": "lag_ms", "at_most": 25, "margin": 0})")) << "bad \"task\"";
    QStringList many;
    // The loop runs to maxLimits inclusive, so it makes one limit too many. Each limit gets its
    // own task, so the count is the only fault.
    for (int i = 0; i <= TrackerLimits::maxLimits; ++i)
        many << QStringLiteral(R"({"task": "t%1", "figure": "f", "at_most": 1, "margin": 0})").arg(i);
    QTest::addRow("too many limits") << limitsFile(many.join(", ")) << "1 to 256 limits";
}

void TestTrackerLimits::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    // load takes a path, so the bytes go into a file in a fresh folder; closing the file before
    // loading writes them out.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limits.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QString error;
    QVERIFY(!TrackerLimits::load(path, error));
    // Each error names the file by its path and then gives the fault, all on one line.
    QVERIFY2(error.startsWith(QStringLiteral("the limits file ") + path + ' ') && error.contains(fault),
             qPrintable(error));
    QVERIFY(!error.contains('\n'));
}

void TestTrackerLimits::scores_data()
{
    QTest::addColumn<bool>("atMost");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("margin");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("score");

    // The cases expect a full score inside the limit and a score that falls in a straight line
    // over the margin. For example, 2.1 against at most 1.8 is 0.3 over, half of the 0.6 margin,
    // so the score is 0.5; 3.0 is past the margin, so it scores 0.
    QTest::addRow("at most, within") << true << 1.8 << 0.6 << 1.8 << 1.0;
    QTest::addRow("at most, half the margin over") << true << 1.8 << 0.6 << 2.1 << 0.5;
    QTest::addRow("at most, past the margin") << true << 1.8 << 0.6 << 3.0 << 0.0;
    QTest::addRow("at least, within") << false << 60.0 << 10.0 << 75.0 << 1.0;
    // For at least 60 with a margin of 10, 57.5 is 2.5 under, a quarter of the margin, so the
    // score is 0.75.
    QTest::addRow("at least, a quarter of the margin under") << false << 60.0 << 10.0 << 57.5 << 0.75;
    // With no margin the score is all or nothing: any amount over scores 0, and exactly at the
    // limit scores 1.
    QTest::addRow("no margin, over") << true << 0.0 << 0.0 << 1.0 << 0.0;
    QTest::addRow("no margin, at the limit") << true << 0.0 << 0.0 << 0.0 << 1.0;
}

void TestTrackerLimits::scores()
{
    QFETCH(bool, atMost);
    QFETCH(double, limit);
    QFETCH(double, margin);
    QFETCH(double, value);
    QFETCH(double, score);
    // score reads only the side, the value and the margin of the limit, so the figure and task
    // stay unset.
    TrackerLimits::Limit l;
    l.atMost = atMost;
    l.value = limit;
    l.margin = margin;
    QCOMPARE(TrackerLimits::score(l, value), score);
}

void TestTrackerLimits::checkEverySource()
{
    // Pass score 0.5: a gap ratio half a margin over still passes, a whole margin over does not.
    QString error;
    // parse takes the bytes directly, and reports faults into error just as load does.
    const auto limits = TrackerLimits::parse(
        limitsFile(QStringLiteral(R"({"figure": "gap_ratio_max", "at_most": 1.8, "margin": 0.6},
                                     {"figure": "stream_findings", "at_most": 0, "margin": 0},
                                     {"task": "follow", "figure": "lag_ms", "at_most": 25, "margin": 0})")),
        error);
    QVERIFY2(limits, qPrintable(error));
    // The same findings count goes under two kinds of finding, so a source's total is twice that
    // count.
    const auto source = [](const char *name, QJsonValue gapRatio, int findings) {
        return QJsonObject{{"source", name},
                           {"gap_ratio_max", gapRatio},
                           {"stream_findings", QJsonObject{{"set_not_alive", QJsonObject{{"count", findings}}},
                                                           {"frame_without_fseq", QJsonObject{{"count", findings}}}}}};
    };
    // Source c's gap ratio is null, which stands for a figure that was not measured.
    const QJsonObject run{{"sources", QJsonArray{source("a", 2.0, 0), source("b", 2.4, 1), source("c", QJsonValue::Null, 0)}}};
    const std::vector<TrackerLimits::Result> results = limits->check(run);
    // Three sources times the two passive limits gives six results, in source order and then limit
    // order: a's two, then b's, then c's.
    QCOMPARE(results.size(), std::size_t{6}); // the guided run's limit is not the passive figures'
    QVERIFY(results[0].passed);
    // Source a is 2.0 against 1.8, which is 0.2 over. That scores 1 - 0.2/0.6, about 0.67, which
    // is above the pass score of 0.5.
    QCOMPARE(results[0].score, 1.0 - 0.2 / 0.6);
    QVERIFY(results[1].passed);
    // Source b is 2.4, a whole margin over, so it scores 0 and fails.
    QVERIFY(!results[2].passed);
    QVERIFY(!results[3].passed);
    // Source b's two kinds of finding, one each, add up to 2 against at most 0.
    QCOMPARE(*results[3].value, 2.0); // every kind of finding counts
    QVERIFY(!results[4].value);
    QCOMPARE(TrackerLimits::describe(results[2]), QStringLiteral("b: gap_ratio_max 2.4, limit at most 1.8 (score 0.00)"));
    QCOMPARE(TrackerLimits::describe(results[4]), QStringLiteral("c: gap_ratio_max not measured"));
}

QTEST_GUILESS_MAIN(TestTrackerLimits)
#include "tst_trackerlimits.moc"
