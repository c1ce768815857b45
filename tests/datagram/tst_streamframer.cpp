/*
 * Checks that StreamFramer, given no framing up front, recognises big-endian and little-endian
 * size prefixes and SLIP from the bytes alone, and cuts the stream back into the packets that went
 * in. Local helpers build each wire form: sizePrefix and slip frame one packet, encode joins a
 * whole stream, and frame feeds that stream in fixed-size reads, copying the packets the framer
 * reports after every feed. The data-driven cases cross every encoding with several read sizes.
 * Refused streams must fail with a recognisable error, stay failed and hold nothing. A large
 * packet sent in pieces must still come out whole, and the framer's own encoders must write the
 * same bytes as these helpers.
 */
#include "datagram/StreamFramer.h"

#include <QTest>

#include <string>
#include <vector>

using datagram::StreamFramer;
using Framing = StreamFramer::Framing;

namespace {

// Two OSC-shaped packets (a whole number of 4-byte units), one of them holding the bytes SLIP must escape.
const std::string bundle = std::string("#bundle\0", 8) + std::string(8, '\0') + std::string("\0\0\0\x04", 4)
                           + std::string("/a\0\0", 4);
// message's last 4-byte unit holds 0xC0 and 0xDB, the two bytes slip() replaces with two-byte
// escapes, so its SLIP form is 2 bytes longer than its 20 bytes; bundle is 24 bytes.
const std::string message = std::string("/tuio/2Dcur\0", 12) + std::string(",s\0\0", 4)
                            + std::string("\xC0\xDB\x00\x00", 4);

// SlipEndBoth also opens each packet with an END byte, so two END bytes meet between packets;
// framings expects exactly the packets sent, so the framer must yield no empty packet there.
enum class Encoding { BigEndian, LittleEndian, SlipEndAfter, SlipEndBoth };

// Byte i of size, least significant first, goes to index i, or to 3 - i when bigEndian; e.g. 24
// gives 00 00 00 18 big-endian and 18 00 00 00 little-endian.
std::string sizePrefix(std::uint32_t size, bool bigEndian)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(bigEndian ? 3 - i : i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return bytes;
}

// Each 0xC0 becomes DB DC and each 0xDB becomes DB DD, then one 0xC0 closes the packet; e.g. the
// unit C0 DB 00 00 becomes DB DC DB DD 00 00.
std::string slip(const std::string &packet)
{
    std::string out;
    for (char c : packet) {
        if (c == '\xC0')
            out += "\xDB\xDC";
        else if (c == '\xDB')
            out += "\xDB\xDD";
        else
            out += c;
    }
    return out + '\xC0';
}

std::string encode(const std::vector<std::string> &packets, Encoding encoding)
{
    std::string stream;
    for (const std::string &packet : packets) {
        switch (encoding) {
        case Encoding::BigEndian:
        case Encoding::LittleEndian:
            stream += sizePrefix(static_cast<std::uint32_t>(packet.size()), encoding == Encoding::BigEndian) + packet;
            break;
        case Encoding::SlipEndAfter:
            stream += slip(packet);
            break;
        case Encoding::SlipEndBoth:
            stream += '\xC0' + slip(packet);
            break;
        }
    }
    return stream;
}

// Feeds stream in pieces of chunk bytes; the packets in order, or the error.
std::vector<std::string> frame(StreamFramer &framer, const std::string &stream, std::size_t chunk, bool &ok)
{
    std::vector<std::string> out;
    ok = true;
    // The loop stops after the first failing feed, but the packets that feed reported are still
    // copied; refused relies on this, since with 4096-byte reads a good packet and the size that
    // breaks the stream arrive in one feed, and one packet must still come out.
    for (std::size_t at = 0; at < stream.size() && ok; at += chunk) {
        // The last read takes only what is left, e.g. a 10-byte stream in 3-byte reads feeds 3, 3,
        // 3 and then 1 byte.
        ok = framer.feed(stream.data() + at, std::min(chunk, stream.size() - at));
        // Each packet is copied out of packetBytes() at its offset right after its feed, before
        // the next one, so out keeps the order the framer reported.
        for (const StreamFramer::Packet &p : framer.packets())
            out.emplace_back(framer.packetBytes() + p.offset, p.size);
    }
    return out;
}

} // namespace

class TestStreamFramer : public QObject
{
    Q_OBJECT

private slots:
    void framings_data();
    void framings();
    void refused_data();
    void refused();
    void memoryStaysWithinOnePacket();
    void encodersRoundTrip();
};

void TestStreamFramer::framings_data()
{
    // The local enums go through the data table as int and are cast back in framings.
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("expectedFraming");
    const struct
    {
        const char *name;
        Encoding encoding;
        Framing framing;
    } encodings[] = {
        {"size big-endian", Encoding::BigEndian, Framing::SizeBigEndian},
        {"size little-endian", Encoding::LittleEndian, Framing::SizeLittleEndian},
        {"SLIP, END after", Encoding::SlipEndAfter, Framing::Slip},
        {"SLIP, END before and after", Encoding::SlipEndBoth, Framing::Slip},
    };
    // Whole, byte by byte, and cut inside the size and inside an escape.
    for (const auto &e : encodings)
        for (int chunk : {100000, 1, 3, 7})
            QTest::addRow("%s, %d-byte reads", e.name, chunk) << int(e.encoding) << chunk << int(e.framing);
}

void TestStreamFramer::framings()
{
    QFETCH(int, encoding);
    QFETCH(int, chunk);
    QFETCH(int, expectedFraming);
    // bundle appears twice, so a repeated packet must come out twice; message carries the bytes
    // that need escaping.
    const std::vector<std::string> packets = {bundle, message, bundle};
    StreamFramer framer;
    bool ok = false;
    // The framer is built with no framing chosen and must settle on one from the stream alone;
    // framing() is then checked against the row's expected kind.
    const auto out = frame(framer, encode(packets, Encoding(encoding)), std::size_t(chunk), ok);
    QVERIFY2(ok, framer.error().c_str());
    QCOMPARE(int(framer.framing()), expectedFraming);
    QCOMPARE(out, packets);
    // Nothing may stay buffered once the last packet's end has arrived, whatever the read size.
    QCOMPARE(framer.pendingBytes(), std::size_t{0});
}

void TestStreamFramer::refused_data()
{
    // Each row gives the stream, how many packets must come out before the failure, and a piece
    // the error text must contain.
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("packetsBefore");
    QTest::addColumn<QString>("errorPart");

    const std::string good = encode({bundle}, Encoding::BigEndian);
    QTest::newRow("plain text") << QByteArray("GET / HTTP/1.1\r\n") << 0 << "fit no";
    QTest::newRow("size not a whole number of units") << QByteArray::fromStdString(sizePrefix(6, true) + "/a\0\0\0\0")
                                                      << 0 << "fit no";
    // 0x80000000 is 2147483648, the number the error must name; the bytes after that size yield no
    // packet.
    QTest::newRow("a size of 2^31 after a good packet")
        << QByteArray::fromStdString(good + sizePrefix(0x80000000u, true) + "#bundle") << 1 << "2147483648 bytes";
    QTest::newRow("a size just over the limit")
        << QByteArray::fromStdString(good + sizePrefix(StreamFramer::maxPacketBytes + 4, true)) << 1 << "over the limit";
    // After the opening END come maxPacketBytes + 2 bytes with no closing END, so the packet in
    // progress grows past the limit.
    QTest::newRow("a SLIP packet without an end")
        << QByteArray::fromStdString("\xC0/" + std::string(StreamFramer::maxPacketBytes + 1, 'x')) << 0 << "without an end";
}

void TestStreamFramer::refused()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, packetsBefore);
    QFETCH(QString, errorPart);
    StreamFramer framer;
    bool ok = true;
    const auto out = frame(framer, stream.toStdString(), 4096, ok);
    QVERIFY(!ok);
    QCOMPARE(int(out.size()), packetsBefore);
    QVERIFY2(QString::fromStdString(framer.error()).contains(errorPart), framer.error().c_str());
    // A failed stream stays failed and holds nothing.
    QVERIFY(!framer.feed(bundle.data(), bundle.size()));
    // Feeding a well-formed bundle after the failure must still return false, and nothing may be
    // kept.
    QCOMPARE(framer.pendingBytes(), std::size_t{0});
}

// A sender that announces a large packet and trickles it: the framer holds that one packet, no more.
void TestStreamFramer::memoryStaysWithinOnePacket()
{
    StreamFramer framer;
    const std::uint32_t size = 512 * 1024;
    // The big packet is exactly size bytes: "/big" plus size - 4 zeros, 524288 in all.
    std::string stream = sizePrefix(size, true) + "/big" + std::string(size - 4, '\0');
    stream += sizePrefix(8, true) + std::string("/b\0\0,\0\0\0", 8);
    bool ok = false;
    // 4 + 524288 + 4 + 8 = 524304 bytes in 65536-byte reads make 9 feeds; the ninth holds the big
    // packet's last 4 bytes, the small packet's size and its 8 bytes, so both packets complete
    // only in that last feed.
    const auto out = frame(framer, stream, 65536, ok);
    QVERIFY(ok);
    QCOMPARE(out.size(), std::size_t{2});
    // The first packet must come out with all 524288 bytes, not just the part of it held at some
    // moment.
    QCOMPARE(out[0].size(), std::size_t{size});
    QCOMPARE(framer.pendingBytes(), std::size_t{0});
}

// What senders (tuio-play, tests) write with the framer's own encoders reads back the same.
void TestStreamFramer::encodersRoundTrip()
{
    for (const bool sizedFraming : {true, false}) {
        std::string stream;
        for (const std::string &p : {bundle, message})
            stream += sizedFraming ? StreamFramer::encodeSized(p.data(), p.size()) : StreamFramer::encodeSlip(p.data(), p.size());
        // encodeSized must match the big-endian prefix form and encodeSlip the
        // END-before-and-after form, escapes included, byte for byte.
        QCOMPARE(stream, encode({bundle, message}, sizedFraming ? Encoding::BigEndian : Encoding::SlipEndBoth));
    }
}

// The moc include is needed because the QObject test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStreamFramer)
#include "tst_streamframer.moc"
