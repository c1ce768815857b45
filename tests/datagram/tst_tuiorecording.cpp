// Recordings of received datagrams: what is written reads back byte for byte, an existing file is kept, the
// size limit holds, and every kind of bad file gives its one error line instead of a crash, after every sound
// record before the fault.

#include "tuio/StreamCapture.h"
#include "datagram/RecordingSource.h"
#include "datagram/TuioRecording.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using datagram::TuioRecording;
using datagram::TuioRecordingReader;
using Status = TuioRecordingReader::Status;

namespace {

using Datagrams = std::vector<TuioRecording::Datagram>;

// The steady-clock value the injected clock returns; roundTripByteForByte expects the first
// record, taken at this reading, at arrival 0 and later records at the sum of the steps since.
constexpr std::int64_t clockStartUs = 5'000'000;
// Returned by the injected wall clock, and expected back as the header's start time; header()
// writes it by default.
constexpr std::int64_t wallClockStartUs = 1'765'800'000'123'456; // December 2025
const datagram::Endpoint trackerA{0x0A000015, 3333}; // 10.0.0.21:3333
const datagram::Endpoint trackerB{0xC0A80102, 50000}; // 192.168.1.2:50000

// Writes the lowest bytes of value, most significant first; e.g. bigEndian(3333, 2) gives 0D 05.
QByteArray bigEndian(std::uint64_t value, int bytes)
{
    QByteArray out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.append(char(value >> shift));
    return out;
}

// A file header; version 1 has no wall-clock start.
QByteArray header(std::uint32_t version = TuioRecording::formatVersion, std::uint64_t startUs = wallClockStartUs)
{
    // The mark, a 4-byte version and 4 zero bytes; versions above 1 add an 8-byte start time,
    // where header(2, ~0) plants an out-of-range start.
    const QByteArray first = QByteArray(TuioRecording::mark, sizeof TuioRecording::mark) + bigEndian(version, 4)
                             + QByteArray(4, '\0');
    return version == 1 ? first : first + bigEndian(startUs, 8);
}

// A record of version 2: with its sender, without drops.
QByteArray versionTwoRecord(std::uint64_t arrivalUs, std::uint32_t length, const QByteArray &bytes,
                            const datagram::Endpoint &sender = trackerA)
{
    // Version 2 head: 8-byte arrival, 4-byte length, 4-byte address, 2-byte port and 2 zero bytes,
    // 20 bytes before the datagram.
    return bigEndian(arrivalUs, 8) + bigEndian(length, 4) + bigEndian(sender.address, 4) + bigEndian(sender.port, 2)
           + QByteArray(2, '\0') + bytes;
}

// A record of the current version: with its sender and the datagrams the socket dropped before it.
QByteArray record(std::uint64_t arrivalUs, std::uint32_t length, const QByteArray &bytes,
                  const datagram::Endpoint &sender = trackerA, std::uint32_t droppedBefore = 0)
{
    // The length comes from the caller, not from bytes, so rows can claim more or fewer bytes than
    // follow; the 4-byte drop count after the version 2 head makes the current head 24 bytes.
    const QByteArray head = versionTwoRecord(arrivalUs, length, QByteArray(), sender);
    return head + bigEndian(droppedBefore, 4) + bytes;
}

QByteArray record(std::uint64_t arrivalUs, const QByteArray &bytes, const datagram::Endpoint &sender = trackerA,
                  std::uint32_t droppedBefore = 0)
{
    return record(arrivalUs, std::uint32_t(bytes.size()), bytes, sender, droppedBefore);
}

// The version 1 head is only arrival and length, 12 bytes.
QByteArray versionOneRecord(std::uint64_t arrivalUs, std::uint32_t length, const QByteArray &bytes)
{
    return bigEndian(arrivalUs, 8) + bigEndian(length, 4) + bytes;
}

QByteArray versionOneRecord(std::uint64_t arrivalUs, const QByteArray &bytes)
{
    return versionOneRecord(arrivalUs, std::uint32_t(bytes.size()), bytes);
}

std::vector<char> bytesOf(const QByteArray &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// An empty array also results when the file cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a source handed out, copied.
struct Collected
{
    std::vector<char> bytes;
    std::optional<datagram::Endpoint> sender;
    std::string transport;
    std::int64_t steadyUs = 0;
    std::int64_t wallUs = 0;
    // The running total the source reports for this datagram, not the count stored in its record.
    std::uint64_t droppedHere = 0;
};

class CollectingSink : public datagram::DatagramSink
{
public:
    // Copies the bytes into an owned vector at once, together with the sender, transport, both
    // times and the drop total.
    void datagram(const datagram::Datagram &d) override
    {
        collected.push_back(
            {{d.data, d.data + d.size}, d.sender, std::string(d.transport), d.steadyUs, d.wallUs, d.droppedHere});
    }
    std::vector<Collected> collected;
};

} // namespace

// Registers Status with Qt's meta-type system so badFiles_data can use it as a column type.
Q_DECLARE_METATYPE(TuioRecordingReader::Status)

class TestTuioRecording : public QObject
{
    Q_OBJECT

private slots:
    void roundTripByteForByte();
    void versionOneStillReads();
    void recordingAsSource_data();
    void recordingAsSource();
    void wallTimesPastAnyClockAreUnknown();
    void existingFileIsKeptWithoutOverwrite();
    void overwriteReplacesTheFile();
    void badFiles_data();
    void badFiles();
    void missingFile();
    void readerReusesOneBuffer();
    void failedWriteIsReported();
    void sizeLimitStopsTheRecording();
    void killedWriterLosesNothingWritten();
    void pipeGetsEveryRecord();

private:
    // Each test writes under its own file name in this directory, which QTemporaryDir removes with
    // the test object.
    QTemporaryDir m_dir;
};

void TestTuioRecording::roundTripByteForByte()
{
    const QString path = m_dir.filePath("round-trip.tuiorec");
    std::int64_t nowUs = clockStartUs;
    std::string error;
    // Refuse fails on an existing file, so the name must be new; the steady clock reads nowUs by
    // reference, so each step below sets the next arrival.
    auto recording = TuioRecording::create(path.toStdString(), TuioRecording::Overwrite::Refuse, error,
                                           [&nowUs] { return nowUs; }, [] { return wallClockStartUs; });
    QVERIFY2(recording, error.c_str());

    // A bundle, a datagram no decoder takes, an empty one and one with every byte value: kept as they came.
    QByteArray everyByte;
    // Every byte value 0 to 255 in order, so any byte the writer treated specially would show in
    // the comparison.
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    const QList<QByteArray> sent{QByteArray("#bundle\0\0\0\0\0\0\0\0\1", 16), QByteArray("/tuio/2D"), QByteArray(),
                                 everyByte};
    // Arrivals become 0, 16667, 16670 and 1016670: each step is added to nowUs before record() and
    // to the running sinceStartUs the reader must report.
    const QList<std::int64_t> stepsUs{0, 16'667, 3, 1'000'000};
    const QList<datagram::Endpoint> senders{trackerA, trackerB, trackerA, datagram::Endpoint{0xFFFFFFFF, 65535}};
    // The largest address, port and drop count must come back unchanged, so no field may be
    // narrowed on the way.
    const QList<std::uint32_t> dropped{0, 46, 0, ~std::uint32_t(0)};
    Datagrams expected;
    std::int64_t sinceStartUs = 0;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        nowUs += stepsUs[i];
        sinceStartUs += stepsUs[i];
        recording->record(sent[i].constData(), std::size_t(sent[i].size()), senders[i], dropped[i]);
        expected.push_back({sinceStartUs, senders[i], bytesOf(sent[i]), dropped[i]});
    }
    QVERIFY(recording->ok());
    QCOMPARE(recording->datagramCount(), std::size_t(sent.size()));
    recording.reset();

    const TuioRecording::Contents read = TuioRecording::read(path.toStdString());
    QVERIFY2(read.ok(), read.error.c_str());
    QVERIFY(read.datagrams == expected);
    // The file is the header and the records, nothing more.
    QByteArray records;
    for (const TuioRecording::Datagram &d : expected)
        records += record(std::uint64_t(d.arrivalUs), QByteArray(d.bytes.data(), qsizetype(d.bytes.size())), d.sender,
                          d.droppedBefore);
    // The helpers rebuild each record field by field, so any change to the on-disk layout breaks
    // this comparison.
    QCOMPARE(fileBytes(path), header() + records);
    TuioRecordingReader reader;
    QVERIFY(reader.open(path.toStdString()));
    QCOMPARE(reader.version(), TuioRecording::formatVersion);
    // The start time is the one the injected wall clock gave at create.
    QCOMPARE(reader.wallClockStartUs(), wallClockStartUs);
}

void TestTuioRecording::versionOneStillReads()
{
    // What earlier versions of the program wrote: no wall-clock start, no senders.
    const QByteArray bytes = header(1) + versionOneRecord(0, "first") + versionOneRecord(16'667, QByteArray())
                             + versionOneRecord(33'333, QByteArray(300, 'x'));
    TuioRecordingReader reader;
    QVERIFY(reader.openBytes(bytes.constData(), std::size_t(bytes.size()), "old.tuiorec"));
    QCOMPARE(reader.version(), 1U);
    // Version 1 has no start time, which the reader reports as 0.
    QCOMPARE(reader.wallClockStartUs(), std::int64_t(0));
    // Filled with stale values first, so each next() must replace the arrival, clear the sender
    // and replace the bytes rather than add to them.
    TuioRecording::Datagram datagram{1, trackerA, {'s', 't', 'a', 'l', 'e'}};
    QCOMPARE(reader.next(datagram), Status::Ok);
    QCOMPARE(datagram, (TuioRecording::Datagram{0, {}, {'f', 'i', 'r', 's', 't'}}));
    QCOMPARE(reader.next(datagram), Status::Ok);
    QCOMPARE(datagram, (TuioRecording::Datagram{16'667, {}, {}}));
    QCOMPARE(reader.next(datagram), Status::Ok);
    QCOMPARE(datagram, (TuioRecording::Datagram{33'333, {}, std::vector<char>(300, 'x')}));
    // The data ends exactly after the third record, which is End, not an error.
    QCOMPARE(reader.next(datagram), Status::End);
}

void TestTuioRecording::recordingAsSource_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("withSenders");
    QTest::addColumn<std::int64_t>("wallStartUs");
    QTest::addColumn<QList<qint64>>("droppedHere"); // of each datagram handed out: the drops before it, summed

    // The drops stored before the two records are 3 and 46, so the running totals handed out are 3
    // and 3 + 46 = 49.
    const QByteArray two = record(0, "first", trackerA, 3) + record(250'000, "second", trackerB, 46);
    QTest::newRow("senders, wall times from the start, drops") << header() + two << true << true << wallClockStartUs
                                                               << QList<qint64>{3, 49};
    // left(10) keeps the third record's 8-byte arrival and 2 bytes of its length, so the file ends
    // inside a record head; run() then fails, yet the two whole records still go out.
    QTest::newRow("cut in its third record") << header() + two + record(300'000, "third").left(10) << false << true
                                             << wallClockStartUs << QList<qint64>{3, 49};
    QTest::newRow("version 2: no drops")
        << header(2) + versionTwoRecord(0, 5, "first") + versionTwoRecord(250'000, 6, "second", trackerB) << true
        << true << wallClockStartUs << QList<qint64>{0, 0};
    // With no start time in the header, every wall time handed out is 0.
    QTest::newRow("version 1: no senders, no wall times")
        << header(1) + versionOneRecord(0, "first") + versionOneRecord(250'000, "second") << true << false
        << std::int64_t(0) << QList<qint64>{0, 0};
}

void TestTuioRecording::recordingAsSource()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, complete);
    QFETCH(bool, withSenders);
    QFETCH(std::int64_t, wallStartUs);
    QFETCH(QList<qint64>, droppedHere);

    datagram::RecordingSource source;
    QVERIFY(source.openBytes(file.constData(), std::size_t(file.size()), "source.tuiorec"));
    CollectingSink sink;
    // run() must return true only for the complete files, with error() empty in exactly those
    // cases.
    QCOMPARE(source.run(sink), complete);
    QCOMPARE(source.error().empty(), complete);
    // Whatever came before a cut is handed out, at its recorded times, never the machine's.
    QCOMPARE(sink.collected.size(), std::size_t{2});
    const std::int64_t arrivals[] = {0, 250'000};
    const QByteArray contents[] = {"first", "second"};
    const datagram::Endpoint senders[] = {trackerA, trackerB};
    for (std::size_t i = 0; i < sink.collected.size(); ++i) {
        const Collected &c = sink.collected[i];
        QCOMPARE(c.bytes, bytesOf(contents[i]));
        QCOMPARE(c.transport, std::string(datagram::transport::recording));
        QCOMPARE(c.steadyUs, arrivals[i]);
        // E.g. the second datagram gets wallClockStartUs + 250000; a file without a start time
        // gives 0.
        QCOMPARE(c.wallUs, wallStartUs == 0 ? 0 : wallStartUs + arrivals[i]);
        QCOMPARE(qint64(c.droppedHere), droppedHere[qsizetype(i)]);
        QCOMPARE(c.sender.has_value(), withSenders);
        if (withSenders)
            QCOMPARE(*c.sender, senders[i]);
    }
}

// The format takes arrivals up to 2^63 - 1 us, which a replay only waits for; added to the start they once
// overflowed into a wall-clock time before 1970.
void TestTuioRecording::wallTimesPastAnyClockAreUnknown()
{
    constexpr std::uint64_t latestArrivalUs = 0x7FFFFFFFFFFFFFFF;
    const QByteArray file = header() + record(0, "first") + record(latestArrivalUs, "last");
    datagram::RecordingSource source;
    QVERIFY(source.openBytes(file.constData(), std::size_t(file.size()), "late.tuiorec"));
    CollectingSink sink;
    QVERIFY(source.run(sink));
    QCOMPARE(sink.collected.size(), std::size_t{2});
    QCOMPARE(sink.collected[0].wallUs, wallClockStartUs);
    QCOMPARE(sink.collected[1].steadyUs, std::int64_t(latestArrivalUs));
    // The last arrival is kept as its steady time, while its wall time is 0, the same mark of
    // unknown that version 1 files get.
    QCOMPARE(sink.collected[1].wallUs, std::int64_t{0});
}

void TestTuioRecording::existingFileIsKeptWithoutOverwrite()
{
    const QString path = m_dir.filePath("kept.tuiorec");
    const QByteArray before = header() + record(7, "precious");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    std::string error;
    const auto recording = TuioRecording::create(path.toStdString(), TuioRecording::Overwrite::Refuse, error);
    QVERIFY(!recording);
    // create returns null instead of opening the existing file, and the file's bytes compare equal
    // afterwards.
    QCOMPARE(QString::fromStdString(error), path + " already exists");
    QCOMPARE(fileBytes(path), before);
}

void TestTuioRecording::overwriteReplacesTheFile()
{
    const QString path = m_dir.filePath("replaced.tuiorec");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an older recording, longer than the header");
    }
    std::string error;
    // The returned recording is a temporary destroyed at the end of this statement, before the
    // file is read; the steady clock is left empty.
    QVERIFY(TuioRecording::create(path.toStdString(), TuioRecording::Overwrite::Allow, error, {},
                                  [] { return wallClockStartUs; }));
    // The old content was longer than a header, so matching header() exactly shows the file was
    // cut to the new length, not written over at its start.
    QCOMPARE(fileBytes(path), header());
}

void TestTuioRecording::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errorAfterName");
    QTest::addColumn<int>("datagramsKept");
    // Each row gives the file, the error text after the path, how many records read before the
    // fault, and the status the reader ends in.
    QTest::addColumn<Status>("status");

    QTest::addRow("empty") << QByteArray() << " is empty, not a TUIO recording" << 0 << Status::Damaged;
    QTest::addRow("foreign") << QByteArray("\x89PNG\r\n\x1a\n and more", 17)
                             << " is not a TUIO recording (it does not start with the recording mark)" << 0
                             << Status::Damaged;
    // Three bytes that do not start like the mark count as foreign, whereas 5 bytes of a real
    // header, in the rows below, count as a header cut short.
    QTest::addRow("foreign and short") << QByteArray("SC") + QByteArray(1, 'x')
                                       << " is not a TUIO recording (it does not start with the recording mark)"
                                       << 0 << Status::Damaged;
    // Version 0, one past formatVersion and the largest 32-bit value are all refused, with the
    // same readable range in the message.
    const QString versions = QStringLiteral("; this program reads versions 1 to %1").arg(TuioRecording::formatVersion);
    for (std::uint32_t version : {0U, TuioRecording::formatVersion + 1, ~0U})
        QTest::addRow("version %u", version) << header(version) + record(10, "first")
                                             << QStringLiteral(" is a TUIO recording of format version %1").arg(version)
                                                    + versions
                                             << 0 << Status::Damaged;
    // A start time of all ones is refused before any record is read.
    QTest::addRow("start time beyond the format") << header(2, ~std::uint64_t(0)) + record(10, "first")
                                                  << " is damaged: its start time is not valid" << 0 << Status::Damaged;

    // The same faults in every version's records.
    using Record = std::function<QByteArray(std::uint64_t, std::uint32_t, const QByteArray &)>;
    // The three record writers share one signature, so each fault below is built once per version.
    const QList<std::pair<std::uint32_t, Record>> versionsAndRecords{
        {1, [](std::uint64_t t, std::uint32_t l, const QByteArray &b) { return versionOneRecord(t, l, b); }},
        {2, [](std::uint64_t t, std::uint32_t l, const QByteArray &b) { return versionTwoRecord(t, l, b); }},
        {3, [](std::uint64_t t, std::uint32_t l, const QByteArray &b) { return record(t, l, b); }},
    };
    for (const auto &[version, rec] : versionsAndRecords) {
        // Captured by name: clang 14 cannot capture a structured binding.
        const auto full = [&write = rec](std::uint64_t t, const QByteArray &b) {
            return write(t, std::uint32_t(b.size()), b);
        };
        const QByteArray head = header(version);
        const QByteArray one = full(10, "first");
        QTest::addRow("v%u header cut in the mark", version) << head.left(5) << " is truncated: its header is cut short"
                                                             << 0 << Status::Cut;
        QTest::addRow("v%u header cut after the mark", version)
            << head.chopped(1) << " is truncated: its header is cut short" << 0 << Status::Cut;
        // A kill or a full disk: every complete record before the cut one is read.
        QTest::addRow("v%u record header cut", version) << head + one + one + full(20, "third").left(7)
                                                        << " is truncated: datagram 3 is cut short" << 2 << Status::Cut;
        // One byte short of each version's head: 11 of 12 bytes for version 1, 19 of 20 for
        // version 2 and 23 of 24 for the current version.
        QTest::addRow("v%u record header cut at its last byte", version)
            << head + one + full(20, "second").left(int(version == 1 ? 11 : version == 2 ? 19 : 23))
            << " is truncated: datagram 2 is cut short" << 1 << Status::Cut;
        QTest::addRow("v%u datagram cut", version) << head + one + full(20, "second").chopped(1)
                                                   << " is truncated: datagram 2 is cut short" << 1 << Status::Cut;
        // largestDatagramBytes + 1 is the 65508 in the message, one above 65507, the largest
        // payload a UDP datagram carries over IPv4.
        QTest::addRow("v%u length beyond UDP", version)
            << head + rec(20, TuioRecording::largestDatagramBytes + 1, "x")
            << " is damaged: datagram 1 claims 65508 bytes, more than a UDP datagram holds" << 0 << Status::Damaged;
        // Checked before it sizes a buffer: 4 GB would be allocated for nothing.
        QTest::addRow("v%u length of 4 GB", version)
            << head + one + rec(20, ~std::uint32_t(0), "x")
            << " is damaged: datagram 2 claims 4294967295 bytes, more than a UDP datagram holds" << 1
            << Status::Damaged;
        // An arrival of all ones is above 2^63 - 1, the latest time the format takes, so it counts
        // as no valid time.
        QTest::addRow("v%u no valid time", version) << head + one + full(~std::uint64_t(0), "x")
                                                    << " is damaged: datagram 2 has no valid arrival time" << 1
                                                    << Status::Damaged;
    }

    // A writer killed while recording leaves the room it had reserved blank, and the record it was writing
    // with its body but not yet the start of its head.
    const QByteArray head = header();
    const QByteArray one = record(10, "first");
    // 5000 zero bytes after the records stand for room a writer reserved and never filled; the
    // reader reports the next record as never written.
    const QByteArray room(5000, '\0');
    QTest::addRow("v2 blank room after the records") << head + one + one + room
                                                     << " is truncated: datagram 3 was never written (its recorder was stopped)"
                                                     << 2 << Status::Cut;
    // Zeroing the first 16 bytes blanks the second record's arrival, length and address, while its
    // port, drop count and body remain.
    QTest::addRow("v2 a record half written, then blank room")
        << head + one + record(20, "second").replace(0, 16, QByteArray(16, '\0')) + room
        << " is truncated: datagram 2 was never written (its recorder was stopped)" << 1 << Status::Cut;
    // A blank stretch as long as a head plus the largest datagram, with a real record after it, is
    // reported as damage, not as a stopped recorder.
    QTest::addRow("v2 a blank record, and records after it")
        << head + one + QByteArray(TuioRecording::recordHeaderBytes + TuioRecording::largestDatagramBytes, '\0')
               + record(30, "third")
        << " is damaged: datagram 2 is blank, and more follows" << 1 << Status::Damaged;
}

void TestTuioRecording::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, errorAfterName);
    QFETCH(int, datagramsKept);

    // The data tag goes into the file name, so every row writes its own file and the error text
    // names it.
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.tuiorec").arg(QTest::currentDataTag()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QFETCH(Status, status);
    const TuioRecording::Contents read = TuioRecording::read(path.toStdString());
    QVERIFY(!read.ok());
    QCOMPARE(QString::fromStdString(read.error), path + errorAfterName);
    QCOMPARE(int(read.datagrams.size()), datagramsKept);

    // One record at a time, from the file and from memory alike: the sound records, then the status for good.
    TuioRecordingReader fromFile;
    TuioRecordingReader fromMemory;
    const bool opened = fromFile.open(path.toStdString());
    // Opening from memory must succeed or fail exactly as opening the file does.
    QCOMPARE(fromMemory.openBytes(bytes.constData(), std::size_t(bytes.size()), path.toStdString()), opened);
    for (TuioRecordingReader *reader : {&fromFile, &fromMemory}) {
        TuioRecording::Datagram datagram;
        int records = 0;
        // When open fails, status() must already be the row's status, and no record is read.
        Status last = reader->status();
        if (opened) {
            // Reads until the first status other than Ok; every sound record before the fault
            // counts.
            while ((last = reader->next(datagram)) == Status::Ok)
                ++records;
        }
        QCOMPARE(records, datagramsKept);
        QCOMPARE(last, status);
        // The final status repeats on later next() calls, so a caller can stop at any point after
        // the fault.
        QCOMPARE(reader->next(datagram), status);
        QCOMPARE(reader->recordCount(), std::size_t(datagramsKept));
        QCOMPARE(QString::fromStdString(reader->error()), path + errorAfterName);
    }
}

void TestTuioRecording::missingFile()
{
    const QString path = m_dir.filePath("never-made.tuiorec");
    const TuioRecording::Contents read = TuioRecording::read(path.toStdString());
    // The message carries the system's text for a missing file, and no datagrams come back.
    QCOMPARE(QString::fromStdString(read.error), "cannot read " + path + ": No such file or directory");
    QVERIFY(read.datagrams.empty());
}

void TestTuioRecording::readerReusesOneBuffer()
{
    // A replay reads millions of records into one datagram: each read replaces the bytes, short after long.
    const QByteArray bytes = header() + record(1, QByteArray(300, 'a')) + record(2, "bc", trackerB)
                             + record(3, QByteArray());
    TuioRecordingReader reader;
    QVERIFY(reader.openBytes(bytes.constData(), std::size_t(bytes.size()), "memory"));
    TuioRecording::Datagram datagram;
    // The 300-byte datagram comes first, so the 2-byte and empty ones after it must shrink the
    // bytes rather than leave the old tail.
    QCOMPARE(reader.next(datagram), Status::Ok);
    QCOMPARE(datagram, (TuioRecording::Datagram{1, trackerA, std::vector<char>(300, 'a')}));
    QCOMPARE(reader.next(datagram), Status::Ok);
    QCOMPARE(datagram, (TuioRecording::Datagram{2, trackerB, {'b', 'c'}}));
    QCOMPARE(reader.next(datagram), Status::Ok);
    QCOMPARE(datagram, (TuioRecording::Datagram{3, trackerA, {}}));
    QCOMPARE(reader.next(datagram), Status::End);
    // A clean End leaves error() empty.
    QVERIFY(reader.error().empty());
}

void TestTuioRecording::failedWriteIsReported()
{
    // A device that is always full: the header cannot be flushed, so there is no recording to go on with.
    const QString full = QStringLiteral("/dev/full");
    if (!QFile::exists(full))
        QSKIP("no /dev/full on this system");
    std::string error;
    // Allow is needed because /dev/full exists; every write to it fails with ENOSPC, whose system
    // text ends the error.
    QVERIFY(!TuioRecording::create(full.toStdString(), TuioRecording::Overwrite::Allow, error));
    QCOMPARE(QString::fromStdString(error), "cannot write " + full + ": No space left on device");
}

void TestTuioRecording::sizeLimitStopsTheRecording()
{
    const QString path = m_dir.filePath("limited.tuiorec");
    std::string error;
    // A clock fixed at clockStartUs gives every record arrival 0.
    auto recording = TuioRecording::create(path.toStdString(), TuioRecording::Overwrite::Refuse, error,
                                           [] { return clockStartUs; });
    QVERIFY2(recording, error.c_str());
    // Room for the header and exactly three records of 100 bytes: the fourth would cross the limit.
    const QByteArray datagram(100, 'd');
    const std::uint64_t recordBytes = TuioRecording::recordHeaderBytes + std::uint64_t(datagram.size());
    // The limit is the header plus exactly three records, each one head plus 100 bytes.
    const std::uint64_t limit = TuioRecording::headerBytes + 3 * recordBytes;
    recording->setSizeLimit(limit);
    StreamCapture errors(std::cerr);
    // Five records are offered: the fourth would cross the limit and stops the recording, and the
    // fifth adds no second error line.
    for (int i = 0; i < 5; ++i)
        recording->record(datagram.constData(), std::size_t(datagram.size()), trackerA);
    QVERIFY(!recording->ok());
    QCOMPARE(recording->datagramCount(), std::size_t(3));
    QCOMPARE(errors.text(), QStringLiteral("recording to %1 stopped: it reached its size limit of %2 bytes "
                                           "(--record-limit)\n")
                                .arg(path)
                                .arg(limit));
    recording.reset();
    // Nothing of the fourth record reaches the file, which ends exactly at the limit and still
    // reads without error.
    QCOMPARE(std::uint64_t(QFileInfo(path).size()), limit);
    const TuioRecording::Contents read = TuioRecording::read(path.toStdString());
    QVERIFY2(read.ok(), read.error.c_str());
    QCOMPARE(read.datagrams.size(), std::size_t(3));
}

// A program killed while recording keeps every datagram it had recorded, across the chunks the file grows by,
// and the file reads as cut after the last of them.
void TestTuioRecording::killedWriterLosesNothingWritten()
{
    const QString path = m_dir.filePath("killed.tuiorec");
    constexpr int datagrams = 40; // 40 of 60,000 bytes: over two of the appender's chunks
    const auto datagramOf = [](int i) { return QByteArray(60'000, char('a' + i % 26)); };
    // The writer runs in a forked child so it can be killed outright while the parent reads what
    // is left.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::string error;
        auto recording = TuioRecording::create(path.toStdString(), TuioRecording::Overwrite::Refuse, error);
        // Exit code 1 marks a failed create; the parent then fails its SIGKILL check.
        if (!recording)
            ::_exit(1);
        for (int i = 0; i < datagrams; ++i) {
            const QByteArray d = datagramOf(i);
            // append takes the arrival directly, here i microseconds, so no clock is involved and
            // the reader can check each arrival.
            recording->append(i, trackerA, d.constData(), std::size_t(d.size()));
        }
        ::raise(SIGKILL); // no destructor, no exit handler: what the kernel holds is all there is
        ::_exit(2);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The child must have died from SIGKILL, not exited, so nothing after the appends ran.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    TuioRecordingReader reader;
    QVERIFY(reader.open(path.toStdString()));
    TuioRecording::Datagram datagram;
    for (int i = 0; i < datagrams; ++i) {
        QCOMPARE(reader.next(datagram), Status::Ok);
        // Each datagram comes back with its arrival and its 60000 bytes of one letter.
        QCOMPARE(datagram.arrivalUs, i);
        QCOMPARE(QByteArray(datagram.bytes.data(), qsizetype(datagram.bytes.size())), datagramOf(i));
    }
    const Status end = reader.next(datagram);
    // Blank room after the last record, unless the file ended exactly there.
    QVERIFY2(end == Status::Cut || end == Status::End, reader.error().c_str());
    // 40 records were written, so the first one missing is number 41.
    if (end == Status::Cut)
        QVERIFY2(reader.error().ends_with("datagram 41 was never written (its recorder was stopped)"), reader.error().c_str());
}

// What is no regular file (a pipe, a device) cannot be mapped: it gets each record in one write, whole even
// where the pipe takes it in parts.
void TestTuioRecording::pipeGetsEveryRecord()
{
    const QString path = m_dir.filePath("recording.fifo");
    // A named pipe with owner read and write permission; create below passes Allow because the
    // path now exists.
    QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    std::string error;
    auto recording = TuioRecording::create(path.toStdString(), TuioRecording::Overwrite::Allow, error,
                                           [] { return clockStartUs; }, [] { return wallClockStartUs; });
    QVERIFY2(recording, error.c_str());
    QByteArray received;
    // The thread drains the pipe while the records are written, since writes to a full pipe block
    // until something reads.
    std::thread reader([&] {
        QFile fifo(path);
        if (fifo.open(QIODevice::ReadOnly))
            received = fifo.readAll();
    });
    // Larger than a pipe's buffer (64 KiB), so writes block and come back in parts.
    const QList<QByteArray> datagrams{QByteArray(65'000, 'a'), QByteArray(), QByteArray(60'000, 'b'), "last"};
    for (const QByteArray &d : datagrams)
        recording->record(d.constData(), std::size_t(d.size()), trackerA);
    QVERIFY(recording->ok());
    recording.reset(); // closes the writing end, so the reader sees the end
    // received is read only after join, so no lock is needed.
    reader.join();
    // parse reads bytes held in memory, here everything that passed through the pipe, and names
    // them "pipe" in any error.
    const TuioRecording::Contents read = TuioRecording::parse(received.constData(), std::size_t(received.size()), "pipe");
    QVERIFY2(read.ok(), read.error.c_str());
    QCOMPARE(read.datagrams.size(), std::size_t(datagrams.size()));
    // Each datagram, the empty one included, comes back with its exact bytes and in order.
    for (qsizetype i = 0; i < datagrams.size(); ++i)
        QCOMPARE(QByteArray(read.datagrams[std::size_t(i)].bytes.data(), qsizetype(read.datagrams[std::size_t(i)].bytes.size())),
                 datagrams[i]);
}

QTEST_GUILESS_MAIN(TestTuioRecording)
#include "tst_tuiorecording.moc"
