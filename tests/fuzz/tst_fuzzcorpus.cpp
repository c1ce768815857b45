/*
 * Replays every stored fuzz corpus file through the harness for its corpus and fails with any
 * fault text the harness returns. corpusIsPresent guards the replay, since a missing or emptied
 * directory would give replay_data no rows and pass silently. A second data-driven test feeds the
 * TUIO invariant listener hand-written callback sequences and expects a fault exactly for the rows
 * marked faulty, so a checker that never fails cannot pass unnoticed. Records owns the cursors and
 * the object so the pointers handed to the listener stay valid through each row.
 */
#include "fuzz/CorrectionFileHarness.h"
#include "fuzz/GestureEngineHarness.h"
#include "fuzz/PacketCaptureHarness.h"
#include "fuzz/TrackerFileHarness.h"
#include "fuzz/TuioInvariantListener.h"
#include "fuzz/TuioPacketHarness.h"
#include "fuzz/TuioRecordingHarness.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QString tuioCorpus = QStringLiteral("tuio");
const QString gestureCorpus = QStringLiteral("gestures");
const QString recordingCorpus = QStringLiteral("recording");
const QString captureCorpus = QStringLiteral("captures");
const QString calibrationCorpus = QStringLiteral("calibration");
const QString trackerFileCorpus = QStringLiteral("trackerfiles");
// The hand-written correction file seeds: a valid file or two and the damaged kinds.
constexpr int fewestCalibrationFiles = 8;
// The seeds alone are more than this; fewer means the corpus went missing.
constexpr int fewestCorpusFiles = 10;
// Separate floors for the capture and tracker-file corpora, checked in corpusIsPresent.
constexpr int fewestCaptureFiles = 7;
constexpr int fewestTrackerFiles = 10;

// Returns bare file names sorted by name; a missing directory gives an empty list rather than an
// error.
QStringList corpusFiles(const QString &corpus)
{
    return QDir(QStringLiteral(FUZZ_CORPUS_DIR "/") + corpus).entryList(QDir::Files, QDir::Name);
}

// Listed records for the invariant checker, kept alive for its pointer bookkeeping.
struct Records
{
    std::vector<std::unique_ptr<TUIO::TuioCursor>> cursors;
    // Built up front so a row can add, remove and re-remove the same object.
    std::unique_ptr<TUIO::TuioObject> object = std::make_unique<TUIO::TuioObject>(TUIO::TimeStamp(), 1, 0.5F, 0.5F, 1, 0.0F);

    // Each cursor lives in its own heap block, so the returned pointer survives later growth of
    // the vector; two calls with one finger id give two distinct cursors.
    TUIO::TuioCursor *cursor(int fingerId)
    {
        cursors.push_back(std::make_unique<TUIO::TuioCursor>(TUIO::TimeStamp(), fingerId + 1, 0.5F, 0.5F, fingerId));
        return cursors.back().get();
    }
};

using Calls = std::function<void(TuioInvariantListener &, Records &)>;

// Puts the entity in the Removed state, which the listener expects before a removal callback.
void removed(TUIO::TuioContainer *entity)
{
    entity->markRemoved(TUIO::TimeStamp());
}

void moved(TUIO::TuioContainer *entity)
{
    // Moves x from 0.5 to 0.6 with a non-default timestamp, so the update call that follows
    // reports a change.
    entity->moveTo(TUIO::TimeStamp(1, 0), 0.6F, 0.5F);
}

} // namespace

// Needed for a std::function to serve as a QTest data column.
Q_DECLARE_METATYPE(Calls)

class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void corpusIsPresent();
    void replay_data();
    void replay();
    void invariantListenerSeesFaults_data();
    void invariantListenerSeesFaults();
};

void TestFuzzCorpus::corpusIsPresent()
{
    QVERIFY(corpusFiles(tuioCorpus).size() >= fewestCorpusFiles);
    QVERIFY(corpusFiles(gestureCorpus).size() >= fewestCorpusFiles);
    QVERIFY(corpusFiles(recordingCorpus).size() >= fewestCorpusFiles);
    QVERIFY(corpusFiles(captureCorpus).size() >= fewestCaptureFiles);
    QVERIFY(corpusFiles(calibrationCorpus).size() >= fewestCalibrationFiles);
    QVERIFY(corpusFiles(trackerFileCorpus).size() >= fewestTrackerFiles);
}

void TestFuzzCorpus::replay_data()
{
    QTest::addColumn<QString>("corpus");
    QTest::addColumn<QString>("path");
    for (const QString &corpus :
         {tuioCorpus, gestureCorpus, recordingCorpus, captureCorpus, calibrationCorpus, trackerFileCorpus}) {
        // Rows are named corpus/file, so a failing input can be found from the test log.
        for (const QString &name : corpusFiles(corpus))
            QTest::addRow("%s/%s", qPrintable(corpus), qPrintable(name))
                << corpus << QStringLiteral(FUZZ_CORPUS_DIR "/%1/%2").arg(corpus, name);
    }
}

void TestFuzzCorpus::replay()
{
    QFETCH(QString, corpus);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // bytes stays alive for the whole harness call, so the pointer remains valid.
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    std::string fault;
    // Any corpus not matched here, in practice the calibration one, goes to the correction-file
    // harness.
    if (corpus == tuioCorpus)
        fault = TuioPacketHarness().run(data, static_cast<std::size_t>(bytes.size()));
    else if (corpus == recordingCorpus)
        fault = TuioRecordingHarness().run(data, static_cast<std::size_t>(bytes.size()));
    else if (corpus == captureCorpus)
        fault = PacketCaptureHarness().run(data, static_cast<std::size_t>(bytes.size()));
    else if (corpus == trackerFileCorpus)
        fault = TrackerFileHarness().run(data, static_cast<std::size_t>(bytes.size()));
    else if (corpus == gestureCorpus)
        fault = GestureEngineHarness().run(data, static_cast<std::size_t>(bytes.size()));
    else
        fault = CorrectionFileHarness().run(data, static_cast<std::size_t>(bytes.size()));
    // An empty string means no fault; otherwise the harness text becomes the failure message.
    QVERIFY2(fault.empty(), fault.c_str());
}

// The replay proves little if the checker cannot fail: each row is a callback sequence a client must never make,
// beside the sound ones.
void TestFuzzCorpus::invariantListenerSeesFaults_data()
{
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<bool>("faulty");

    // The one sound sequence: each callback matches a real state change and each frame is
    // committed.
    QTest::addRow("add, update, remove, commit") << Calls([](auto &l, auto &r) {
        TUIO::TuioCursor *c = r.cursor(0);
        l.cursorAdded(c);
        l.frameCommitted({});
        moved(c);
        l.cursorUpdated(c);
        removed(c);
        l.cursorRemoved(c);
        l.frameCommitted({});
    }) << false;
    // Both cursors carry finger id 0 and are listed together.
    QTest::addRow("two listed cursors with one finger id") << Calls([](auto &l, auto &r) {
        l.cursorAdded(r.cursor(0));
        l.cursorAdded(r.cursor(0));
    }) << true;
    // A single listed cursor with finger id 1.
    QTest::addRow("finger id beyond the most cursors listed") << Calls([](auto &l, auto &r) {
        l.cursorAdded(r.cursor(1));
    }) << true;
    // The removal and the update fall in the same uncommitted frame.
    QTest::addRow("update after a removal in one frame") << Calls([](auto &l, auto &r) {
        TUIO::TuioCursor *first = r.cursor(0);
        TUIO::TuioCursor *second = r.cursor(1);
        l.cursorAdded(first);
        l.cursorAdded(second);
        l.frameCommitted({});
        removed(first);
        l.cursorRemoved(first);
        moved(second);
        l.cursorUpdated(second);
    }) << true;
    // An object and a cursor are added before any commit.
    QTest::addRow("cursor inside an object frame") << Calls([](auto &l, auto &r) {
        l.objectAdded(r.object.get());
        l.cursorAdded(r.cursor(0));
    }) << true;
    // The cursor is removed without first being marked Removed.
    QTest::addRow("removal not in the Removed state") << Calls([](auto &l, auto &r) {
        TUIO::TuioCursor *c = r.cursor(0);
        l.cursorAdded(c);
        l.frameCommitted({});
        l.cursorRemoved(c);
    }) << true;
    // The second removal comes after the object was already committed as removed.
    QTest::addRow("object removed twice") << Calls([](auto &l, auto &r) {
        l.objectAdded(r.object.get());
        l.frameCommitted({});
        removed(r.object.get());
        l.objectRemoved(r.object.get());
        l.frameCommitted({});
        l.objectRemoved(r.object.get());
    }) << true;
}

void TestFuzzCorpus::invariantListenerSeesFaults()
{
    QFETCH(Calls, calls);
    QFETCH(bool, faulty);
    TuioInvariantListener listener;
    // A fresh listener and records per row, so no state carries over from an earlier sequence.
    Records records;
    calls(listener, records);
    // fault() is empty exactly when the listener found nothing wrong.
    QCOMPARE(!listener.fault().empty(), faulty);
}

// An application of widgets: the tuio-inspect harness draws the report's charts.
QTEST_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
