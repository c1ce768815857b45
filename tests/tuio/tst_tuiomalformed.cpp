// Datagrams that are not sound OSC, or not sound TUIO: each is reported in one line (or ignored), calls no
// listener, and the client goes on with the next datagram.

#include "FakeClock.h"
#include "OscBytes.h"
#include "RecordingListener.h"
#include "StreamCapture.h"
#include "TuioPacket.h"

#include "datagram/FaultReporter.h"
#include "tuio/TuioClient.h"

#include <QTest>

#include <iostream>
#include <limits>

namespace {

using OscBytes::int32;
using OscBytes::string;

// The blob size is 2^30 = 1073741824 bytes, far beyond the few bytes of the datagram.
constexpr std::uint32_t oneGibibyte = 0x40000000;
// A 16-byte bundle header ("#bundle" plus the time tag) and four size bytes per empty element give
// 16 + 4 × 1020 = 4096 bytes.
constexpr int emptyElementsIn4kB = 1020; // a 4 kB bundle of nothing but empty elements

QByteArray cursorMessage(const std::function<void(osc::OutboundPacketStream &)> &arguments)
{
    return TuioPacket::message("/tuio/2Dcur", arguments);
}

// A complete set has an id and five floats. The row "set with a float missing" shows that four
// floats are rejected.
QByteArray cursorSet(int sessionId)
{
    return cursorMessage([sessionId](osc::OutboundPacketStream &s) {
        s << "set" << osc::int32(sessionId) << 0.5F << 0.5F << 0.0F << 0.0F << 0.0F;
    });
}

// A bundle nested depth times in itself around one set.
QByteArray nested(int depth)
{
    // Depth 0 returns the bare message and each step wraps the result in one more bundle, so
    // nested(17) has 17 bundle levels around the set.
    QByteArray bytes = cursorSet(1);
    for (int i = 0; i < depth; ++i)
        bytes = OscBytes::bundle({bytes});
    return bytes;
}

} // namespace

class TestTuioMalformed : public QObject
{
    Q_OBJECT

private slots:
    void init() { FakeClock::install(); }

    void rejected_data();
    void rejected();
    void errorLinesAreRateLimited();
};

void TestTuioMalformed::rejected_data()
{
    QTest::addColumn<QByteArray>("datagram");
    // (Note: this column's existing comment is left as is.)
    QTest::addColumn<QString>("line"); // on standard error, empty for none
    // Sessions added by a sound frame (a set for 100) right after: sets in the datagram that were taken.
    QTest::addColumn<QList<int>>("added");

    const QString message = QStringLiteral("malformed OSC message: ");
    const QString bundle = QStringLiteral("malformed OSC bundle: ");
    const QString arguments = QStringLiteral("error parsing TUIO message: /tuio/2Dcur - ");
    // Only session 100 from the follow-up frame is added, which shows nothing in the bad datagram
    // was kept.
    const QList<int> none{100};

    // Debian's oscpack 1.1.0 crashes on these two.
    QTest::newRow("blob size 1 GiB") << string("/a") + string(",bb") + int32(oneGibibyte)
                                     << message + "blob argument exceeds message size" << none;
    // The blob claims 8 bytes but only 4 follow.
    QTest::newRow("blob running past the end") << string("/a") + string(",b") + int32(8) + int32(0)
                                               << message + "blob argument exceeds message size" << none;
    // The tag says blob but no bytes follow at all, so even the size is missing. This gives the
    // general argument fault rather than the blob one.
    QTest::newRow("blob size without room") << string("/a") + string(",b") << message + "arguments exceed message size"
                                            << none;
    QTest::newRow("int without room") << string("/a") + string(",i") << message + "arguments exceed message size" << none;
    QTest::newRow("empty datagram") << QByteArray() << message + "empty message" << none;
    // One extra NUL makes the length one more than a multiple of four.
    QTest::newRow("size not a multiple of four") << cursorSet(1) + QByteArray(1, '\0')
                                                 << message + "message size is not a multiple of four" << none;
    // Built from a C string, the 12 bytes hold no NUL, so the address never ends.
    QTest::newRow("address without terminator") << QByteArray("/tuio/2Dcur_") << message + "unterminated address pattern"
                                                 << none;
    // An address with no type tags still parses as OSC with no arguments. TUIO then finds no
    // command, so the line is a TUIO fault, not an OSC one.
    QTest::newRow("no type tag string") << string("/tuio/2Dcur") << arguments + "missing argument" << none;
    // The type tags "sif" lack the leading comma.
    QTest::newRow("type tags without comma") << string("/tuio/2Dcur") + string("sif") << message + "type tags not present"
                                             << none;
    // ",sss" is exactly four bytes with no NUL after it.
    QTest::newRow("type tags without terminator") << string("/tuio/2Dcur") + QByteArray(",sss")
                                                  << message + "unterminated type tags" << none;
    QTest::newRow("string without terminator") << string("/tuio/2Dcur") + string(",s") + QByteArray("set!")
                                               << message + "unterminated string argument" << none;
    // oscpack reads a string up to a NUL in the last byte of a group of four, past the datagram's end if need be.
    QTest::newRow("address padded with other than NUL") << QByteArray("/a\0x", 4) + string(",")
                                                        << message + "unterminated address pattern" << none;
    // The NUL sits inside the group but the group's last byte is 'f', so the tags are
    // unterminated.
    QTest::newRow("type tags padded with other than NUL") << string("/a") + QByteArray(",i\0f", 4) + int32(0)
                                                          << message + "unterminated type tags" << none;
    QTest::newRow("string padded with other than NUL") << string("/tuio/2Dcur") + string(",sb") + QByteArray("s\0ym", 4)
                                                       << message + "unterminated string argument" << none;
    QTest::newRow("unknown type tag") << string("/tuio/2Dcur") + string(",x") + int32(0) << message + "unknown type tag"
                                      << none;
    // "[" opens an array that no "]" closes.
    QTest::newRow("array never closed") << string("/tuio/2Dcur") + string(",[i") + int32(0)
                                        << message + "array not terminated" << none;

    // "#bundle" with its NUL is 8 bytes, while a bundle header needs 16 with the time tag.
    QTest::newRow("#bundle shorter than a bundle header") << string("#bundle") << bundle + "packet too short for bundle"
                                                          << none;
    QTest::newRow("bundle size not a multiple of four") << OscBytes::bundle({cursorSet(1)}) + QByteArray(2, '\0')
                                                        << bundle + "bundle size is not a multiple of four" << none;
    // The two ints pad the datagram to 16 bytes, so the length checks pass and the tag check is
    // reached.
    QTest::newRow("bad bundle tag") << string("#bundlX") + int32(0) + int32(1) << bundle + "bad bundle address pattern"
                                    << none;
    // The declared size 64 is more than the bytes of the set that follows.
    QTest::newRow("element size past the end") << OscBytes::bundle({cursorSet(1)}) + int32(64) + cursorSet(2)
                                               << bundle + "bundle element exceeds bundle size" << none;
    // Size 3 is not a multiple of four, though four bytes follow.
    QTest::newRow("element size not a multiple of four")
        << OscBytes::bundle({cursorSet(1)}) + int32(3) + QByteArray(4, '\0')
        << bundle + "bundle element size is not a multiple of four" << none;
    // Set 1 before the bundle fault is kept but set 2 after it is lost. A bundle fault ends
    // parsing of the datagram.
    QTest::newRow("bad nested bundle after a good message")
        << OscBytes::bundle({cursorSet(1), string("#bundle"), cursorSet(2)}) << bundle + "packet too short for bundle"
        << QList<int>{1, 100};
    // A message fault skips only its own element, so sets 1 and 2 on either side are both kept.
    QTest::newRow("bad message element between good ones")
        << OscBytes::bundle({cursorSet(1), string("/a") + string(",b"), cursorSet(2)})
        << message + "arguments exceed message size" << QList<int>{1, 2, 100};
    // An empty element is reported, yet the set after it is still taken.
    QTest::newRow("empty element") << OscBytes::bundle({QByteArray(), cursorSet(2)}) << message + "empty message"
                                   << QList<int>{2, 100};
    // 1020 faults give one line: the first fault plus a count of 1019 more.
    QTest::newRow("many bad elements make one line")
        << OscBytes::bundle(QList<QByteArray>(emptyElementsIn4kB))
        << message + QStringLiteral("empty message (and %1 more in this datagram)").arg(emptyElementsIn4kB - 1) << none;
    // The message fault comes first and names the line. The bundle fault counts as the one more
    // and stops parsing, so set 2 after it is lost.
    QTest::newRow("faults of several kinds make one line naming the first")
        << OscBytes::bundle({cursorSet(1), string("/a") + string(",b"), string("#bundle"), cursorSet(2)})
        << message + "arguments exceed message size (and 1 more in this datagram)" << QList<int>{1, 100};
    // 17 levels are refused while 16 in the next row pass, so 16 is the deepest nesting accepted.
    QTest::newRow("bundles nested too deeply") << nested(17) << bundle + "bundles nested too deeply" << none;
    QTest::newRow("bundles nested deep but not too deep") << nested(16) << QString() << QList<int>{1, 100};

    // The rows from here on are sound OSC that fails TUIO's own argument checks.
    QTest::newRow("alive with a float id") << cursorMessage([](auto &s) { s << "alive" << osc::int32(1) << 2.0F; })
                                           << arguments + "wrong argument type" << none;
    QTest::newRow("fseq without its number") << cursorMessage([](auto &s) { s << "fseq"; })
                                             << arguments + "missing argument" << none;
    QTest::newRow("set with a float missing")
        << cursorMessage([](auto &s) { s << "set" << osc::int32(1) << 0.5F << 0.5F << 0.0F << 0.0F; })
        << arguments + "missing argument" << none;
    QTest::newRow("int where a float belongs")
        << cursorMessage([](auto &s) { s << "set" << osc::int32(1) << osc::int32(1) << 0.5F << 0.0F << 0.0F << 0.0F; })
        << arguments + "wrong argument type" << none;
    // A symbol type tag is not accepted where the command string belongs.
    QTest::newRow("command as a symbol") << cursorMessage([](auto &s) { s << osc::Symbol("fseq") << osc::int32(1); })
                                         << arguments + "wrong argument type" << none;
    QTest::newRow("object set cut short")
        << TuioPacket::message("/tuio/2Dobj", [](auto &s) { s << "set" << osc::int32(1) << osc::int32(2) << 0.5F; })
        << QStringLiteral("error parsing TUIO message: /tuio/2Dobj - missing argument") << none;
    const QString blobArguments = QStringLiteral("error parsing TUIO message: /tuio/2Dblb - ");
    const auto blobSet = [](const std::function<void(osc::OutboundPacketStream &)> &floats) {
        return TuioPacket::message("/tuio/2Dblb", [&](osc::OutboundPacketStream &s) {
            s << "set" << osc::int32(1);
            floats(s);
        });
    };
    QTest::newRow("blob set cut short") << blobSet([](auto &s) { s << 0.5F << 0.5F << 0.0F << 0.1F << 0.1F; })
                                        << blobArguments + "missing argument" << none;
    QTest::newRow("blob set with an int for its area")
        << blobSet([](auto &s) { s << 0.5F << 0.5F << 0.0F << 0.1F << 0.1F << osc::int32(1) << 0.0F << 0.0F << 0.0F << 0.0F << 0.0F; })
        << blobArguments + "wrong argument type" << none;
    // Infinity is rejected by value, after the types have all matched.
    QTest::newRow("blob set with an infinite width")
        << blobSet([](auto &s) {
               s << 0.5F << 0.5F << 0.0F << std::numeric_limits<float>::infinity() << 0.1F << 0.01F << 0.0F << 0.0F
                 << 0.0F << 0.0F << 0.0F;
           })
        << blobArguments + "non-finite width" << none;
    QTest::newRow("blob alive with a float id")
        << TuioPacket::message("/tuio/2Dblb", [](auto &s) { s << "alive" << osc::int32(1) << 2.0F; })
        << blobArguments + "wrong argument type" << none;
    QTest::newRow("blob fseq without its number") << TuioPacket::message("/tuio/2Dblb", [](auto &s) { s << "fseq"; })
                                                  << blobArguments + "missing argument" << none;
    // This prints nothing, and since the datagram has no fseq nothing is committed either.
    QTest::newRow("unknown command") << cursorMessage([](auto &s) { s << "source" << "tracker@host"; }) << QString()
                                     << none;
    QTest::newRow("unknown address") << TuioPacket::message("/tuio/4Dcur", [](auto &s) { s << "fseq"; }) << QString()
                                     << none;
    // Addresses are matched case-sensitively, and unmatched ones are dropped without a line.
    QTest::newRow("address differing in case") << TuioPacket::message("/TUIO/2Dcur", [](auto &s) { s << "fseq"; })
                                               << QString() << none;
}

void TestTuioMalformed::rejected()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, line);
    QFETCH(QList<int>, added);

    TUIO::TuioClient client;
    RecordingListener listener;
    client.addListener(&listener);
    {
        // The capture is scoped to the bad datagram alone, so output from the follow-up frame is
        // not part of the comparison.
        StreamCapture errors(std::cerr);
        client.onPacket(datagram.constData(), int(datagram.size()));
        // Exactly one line with its newline is expected, or no output when the row's line is
        // empty.
        QCOMPARE(errors.text(), line.isEmpty() ? QString() : line + QLatin1Char('\n'));
    }
    // Even sets that were taken are not reported yet, because they wait for a frame's fseq.
    QVERIFY(listener.log().isEmpty());

    // This frame commits whatever sets survived, so the added list shows them. For example, "bad
    // message element between good ones" gives {1, 2, 100}.
    const QByteArray sound = TuioPacket().cursorSet(100, 0.1F, 0.1F).cursorAlive({100}).cursorFrame(1).bundle();
    client.onPacket(sound.constData(), int(sound.size()));
    QCOMPARE(listener.addedCursorSessions(), added);
}

// A flood of bad datagrams writes a few lines a second, then one line saying how many it left out.
void TestTuioMalformed::errorLinesAreRateLimited()
{
    constexpr int limit = datagram::FaultReporter::linesPerWindow;
    // With a limit L, 4L datagrams all fall within one window because the clock does not move.
    constexpr int floodCount = 4 * limit;
    const QByteArray bad = string("#bundle");
    const QString badLine = QStringLiteral("malformed OSC bundle: packet too short for bundle\n");
    TUIO::TuioClient client;
    RecordingListener listener;
    client.addListener(&listener);
    const auto feed = [&client](const QByteArray &datagram) { client.onPacket(datagram.constData(), int(datagram.size())); };

    StreamCapture errors(std::cerr);
    for (int i = 0; i < floodCount; ++i)
        feed(bad);
    // Only the first L faults are printed; the rest are counted.
    QString expected = badLine.repeated(limit);
    QCOMPARE(errors.text(), expected);

    // One millisecond short of the window, so this fault is left out as well. That makes 4L + 1
    // fed, L printed and 3L + 1 left out.
    FakeClock::advance(datagram::FaultReporter::windowMs - 1);
    feed(bad);
    QCOMPARE(errors.text(), expected);

    // The next second: a sound frame goes through and brings the count of what was left out.
    FakeClock::advance(1);
    // The summary line is printed although this datagram has no fault.
    feed(TuioPacket().cursorSet(1, 0.1F, 0.1F).cursorAlive({1}).cursorFrame(1).bundle());
    expected += QStringLiteral("too many TUIO errors, lines left out: %1\n").arg(floodCount + 1 - limit);
    QCOMPARE(errors.text(), expected);
    QCOMPARE(listener.addedCursorSessions(), QList<int>{1});

    // After the summary the count starts again, so the next fault gets its own line.
    feed(bad);
    QCOMPARE(errors.text(), expected + badLine);
}

QTEST_GUILESS_MAIN(TestTuioMalformed)
#include "tst_tuiomalformed.moc"
