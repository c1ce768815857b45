/*
 * Checks that the capture reader gets UDP datagrams out of capture files built in memory. Each
 * test builds the bytes with PacketCaptureWriter, opens them with PacketCaptureReader::openMemory
 * and calls next() until End or Error, then compares what came out with its data rows. readAll
 * gathers that outcome into a Read: datagram count, the first datagram and its bytes, every
 * payload, and the skipped and rebuilt counters. The Fragment rows describe IPv4 pieces that
 * fragmentPacket turns into Ethernet frames. They test reassembly against out-of-order pieces,
 * duplicates, overlaps, timeouts and a cap on datagrams in progress.
 */
#include "datagram/PacketCaptureReader.h"
#include "tools/PacketCaptureWriter.h"

#include <pcap/pcap.h>

#include <QTest>

#include <cstring>
#include <limits>
#include <vector>

using datagram::PacketCaptureReader;
using tuioinspect::PacketCaptureWriter;

namespace {

// The only port the reader is opened for: datagrams to any other port land in the otherPort
// counter, as the 3334 row shows.
constexpr std::uint16_t tuioPort = 3333;
constexpr std::uint32_t senderAddress = 0xC0A80114; // 192.168.1.20
constexpr std::uint16_t senderPort = 50123;
// Every capture time is in microseconds, and linkTypes compares the first one exactly, so each
// file format, nanoseconds included, must carry this value through unchanged.
constexpr std::int64_t firstUs = 1'700'000'000'123'456;
const QByteArray payload("/tuio/2Dcur-ish bytes");

// Gives a bare IPv4 packet with no link header, carrying the payload in UDP from the sender to
// port. fragment goes in as the IPv4 flags-and-offset field: 0x2000 sets more-fragments, and
// 0x0010 is an offset of 16 eight-byte units (128 bytes). protocol 17 is UDP; the TCP row passes
// 6.
std::vector<unsigned char> udpOver4(std::uint16_t port = tuioPort, std::uint16_t fragment = 0,
                                    std::uint8_t protocol = 17)
{
    return PacketCaptureWriter::ipv4(
        senderAddress, protocol,
        PacketCaptureWriter::udpHeaderAndData(senderPort, port, payload.constData(), std::size_t(payload.size())),
        fragment);
}

// What one full pass of the reader yields. readAll fills it in, and each test compares it with its
// expected values.
struct Read
{
    // Non-empty only when openMemory returned null; every other field then keeps its default.
    QString openError;
    int datagrams = 0;
    bool error = false;
    PacketCaptureReader::Skipped skipped;
    PacketCaptureReader::Rebuilt rebuilt;
    PacketCaptureReader::Datagram first;
    QByteArray firstBytes;
    QList<QByteArray> all;
};

// Stops at End or at the first Error, setting error, so the counters read afterwards cover
// everything up to that point. The same d is handed to every next() call, so its bytes are copied
// into QByteArrays within the loop.
Read readAll(const std::vector<char> &bytes)
{
    Read read;
    std::string error;
    // The name given here is what error lines begin with; refusesWhatItCannotRead checks that they
    // start with "capture ".
    auto reader = PacketCaptureReader::openMemory(bytes.data(), bytes.size(), "capture", tuioPort, error);
    if (!reader) {
        read.openError = QString::fromStdString(error);
        return read;
    }
    PacketCaptureReader::Datagram d;
    for (;;) {
        const auto outcome = reader->next(d);
        if (outcome == PacketCaptureReader::Outcome::End)
            break;
        if (outcome == PacketCaptureReader::Outcome::Error) {
            read.error = true;
            break;
        }
        // The post-increment compares the old count, so first and firstBytes take only the first
        // datagram, while all takes every one.
        if (read.datagrams++ == 0) {
            read.first = d;
            read.firstBytes = QByteArray(d.data, qsizetype(d.size));
        }
        read.all.append(QByteArray(d.data, qsizetype(d.size)));
    }
    // Taken after the loop, so packets passed over after the last datagram are counted too.
    read.skipped = reader->skipped();
    read.rebuilt = reader->rebuilt();
    return read;
}

// A piece of a datagram (the bytes from begin to end of its IP payload, the UDP header first) in an IPv4
// fragment of its own.
struct Fragment
{
    // Chooses both the bytes of the whole datagram (through fragmentedDatagram) and the IPv4
    // identification that ties the pieces of one datagram together.
    std::uint16_t identification = 1;
    // Byte offsets into the datagram's IP payload. end may run past 3,000, and the excess bytes
    // are written as zeros.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Sets the more-fragments flag. The piece with false is the last one, and its end gives the
    // datagram's length.
    bool more = true;
    std::int64_t atUs = 0; // after firstUs
};

// The UDP datagram a fragment's identification stands for: 3,000 bytes that differ from one datagram to another.
std::vector<unsigned char> fragmentedDatagram(std::uint16_t identification)
{
    // 2,992 data bytes after the 8-byte UDP header make 3,000. Byte i is 'a' + (7i +
    // identification) mod 26, so for identification 1 the first byte is 'b' and for 2 it is 'c'.
    // Interleaved datagrams can then be told apart when compared.
    std::string data(3000 - 8, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + (i * 7 + identification) % 26);
    return PacketCaptureWriter::udpHeaderAndData(senderPort, tuioPort, data.data(), data.size());
}

// Copies bytes begin to end out of the whole datagram and sends them in an Ethernet frame.
std::vector<unsigned char> fragmentPacket(const Fragment &f)
{
    const std::vector<unsigned char> whole = fragmentedDatagram(f.identification);
    std::vector<unsigned char> part;
    for (std::size_t i = f.begin; i < f.end; ++i)
        part.push_back(i < whole.size() ? whole[i] : 0);
    // The offset counts eight-byte units: begin 1480 with more set gives 185 | 0x2000 = 0x20B9. A
    // begin that is not a multiple of 8 would be rounded down by the division.
    const auto field = static_cast<std::uint16_t>((f.begin / 8) | (f.more ? 0x2000 : 0));
    return PacketCaptureWriter::frame(DLT_EN10MB, PacketCaptureWriter::ipv4(senderAddress, 17, part, field,
                                                                            f.identification));
}

} // namespace

// Lets QList<Fragment> be a QTest data column.
Q_DECLARE_METATYPE(Fragment)

class TestPacketCapture : public QObject
{
    Q_OBJECT

private slots:
    void linkTypes_data();
    void linkTypes();
    void impossibleTimesArePassedOver_data();
    void impossibleTimesArePassedOver();
    void fragmentsAreRebuilt_data();
    void fragmentsAreRebuilt();
    void skipsWhatHoldsNoDatagram_data();
    void skipsWhatHoldsNoDatagram();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
};

// Four link types times four file forms make 16 rows, each named after the form and the libpcap
// name of the link type.
void TestPacketCapture::linkTypes_data()
{
    using Format = PacketCaptureWriter::Format;
    QTest::addColumn<int>("linkType");
    QTest::addColumn<Format>("format");
    const std::pair<const char *, Format> formats[] = {{"pcap", Format::Microseconds},
                                                       {"pcap in nanoseconds", Format::Nanoseconds},
                                                       {"pcap in the other byte order", Format::OtherByteOrder},
                                                       {"pcapng", Format::Pcapng}};
    for (int linkType : {DLT_EN10MB, DLT_LINUX_SLL, DLT_RAW, DLT_NULL}) {
        for (const auto &[formatName, format] : formats)
            QTest::addRow("%s %s", formatName, pcap_datalink_val_to_name(linkType)) << linkType << format;
    }
}

// Each link type, in each form of file, gives the datagram whole, with its sender and capture time.
void TestPacketCapture::linkTypes()
{
    QFETCH(int, linkType);
    QFETCH(PacketCaptureWriter::Format, format);
    // 65535 is the snap length, so no packet here is cut.
    PacketCaptureWriter writer(linkType, 65535, format);
    writer.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    // A second datagram 1 ms later; the count of 2 shows the reader goes on past the first in
    // every form.
    writer.udp(firstUs + 1000, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    const Read read = readAll(writer.bytes());
    QVERIFY2(read.openError.isEmpty(), qPrintable(read.openError));
    QVERIFY(!read.error);
    QCOMPARE(read.datagrams, 2);
    QCOMPARE(read.firstBytes, payload);
    // The sender is printed as the dotted address and port made from senderAddress and senderPort.
    QCOMPARE(read.first.sender.toString(), std::string("192.168.1.20:50123"));
    QCOMPARE(read.first.captureUs, firstUs);
    // A clean file passes nothing over under any counter.
    QCOMPARE(read.skipped.total(), std::uint64_t{0});
}

// Each row pairs a pcapng packet time with whether the reader should accept it. The limits lie on
// either side of the first microsecond of the year 10000, which is 253,402,300,800,000,000 us.
void TestPacketCapture::impossibleTimesArePassedOver_data()
{
    QTest::addColumn<std::int64_t>("timeUs");
    QTest::addColumn<bool>("read");
    // pcapng times are 64 bits of microseconds; 2^63 us once overflowed the reader's sum of seconds and
    // microseconds.
    QTest::addRow("2^63 us") << std::numeric_limits<std::int64_t>::min() << false;
    QTest::addRow("2^63 - 1 us") << std::numeric_limits<std::int64_t>::max() << false;
    // One microsecond below the limit is still read, so the bound is exclusive at the first
    // microsecond of 10000.
    QTest::addRow("the last microsecond of 9999") << std::int64_t{253'402'300'799'999'999} << true;
    QTest::addRow("the first of 10000") << std::int64_t{253'402'300'800'000'000} << false;
    // Zero, the Unix epoch itself, is a valid time.
    QTest::addRow("1970") << std::int64_t{0} << true;
}

// A packet stamped with a time no clock gives is passed over and counted; the one after it is read.
void TestPacketCapture::impossibleTimesArePassedOver()
{
    QFETCH(std::int64_t, timeUs);
    QFETCH(bool, read);
    // Uses pcapng because its 64-bit timestamps can hold every row's value.
    PacketCaptureWriter writer(DLT_EN10MB, 65535, PacketCaptureWriter::Format::Pcapng);
    writer.udp(timeUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    // A good packet after the stamped one shows that an impossible time skips only that packet and
    // reading goes on.
    writer.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    const Read result = readAll(writer.bytes());
    QVERIFY(!result.error);
    // A refused time leaves just the second packet and one badTime count; an accepted one leaves
    // both packets and no count.
    QCOMPARE(result.datagrams, read ? 2 : 1);
    QCOMPARE(result.skipped.badTime, std::uint64_t{read ? 0U : 1U});
    // When accepted, the stamped packet is the first datagram, so its time must come back exactly,
    // 0 and the 9999 bound included.
    if (read)
        QCOMPARE(result.first.captureUs, timeUs);
}

void TestPacketCapture::fragmentsAreRebuilt_data()
{
    QTest::addColumn<QList<Fragment>>("fragments");
    QTest::addColumn<QList<std::uint16_t>>("rebuilt"); // the datagrams that come out, in order
    // The fragments that went into rebuilt datagrams.
    QTest::addColumn<int>("fragmentsRebuilt");
    // The fragments passed over under skipped.fragments; each counts once however its datagram
    // failed.
    QTest::addColumn<int>("notRebuilt");

    // 1,480 + 1,480 + 40 = 3,000 bytes in three pieces make one datagram.
    QTest::addRow("in order") << QList<Fragment>{{1, 0, 1480}, {1, 1480, 2960}, {1, 2960, 3000, false}}
                              << QList<std::uint16_t>{1} << 3 << 0;
    QTest::addRow("the last first") << QList<Fragment>{{1, 2960, 3000, false}, {1, 1480, 2960}, {1, 0, 1480}}
                                    << QList<std::uint16_t>{1} << 3 << 0;
    // Datagram 2 is completed first, so it comes out before datagram 1.
    QTest::addRow("two interleaved")
        << QList<Fragment>{{1, 0, 1480}, {2, 0, 1480}, {2, 1480, 3000, false}, {1, 1480, 3000, false}}
        << QList<std::uint16_t>{2, 1} << 4 << 0;
    // The repeated first piece is counted as passed over, and the other two still rebuild the
    // datagram.
    QTest::addRow("a piece again") << QList<Fragment>{{1, 0, 1480}, {1, 0, 1480}, {1, 1480, 3000, false}}
                                   << QList<std::uint16_t>{1} << 2 << 1;
    // Bytes 1,480 to 2,960 never arrive, so the datagram is never completed and both pieces are
    // counted when reading ends.
    QTest::addRow("a piece missing") << QList<Fragment>{{1, 0, 1480}, {1, 2960, 3000, false}}
                                     << QList<std::uint16_t>{} << 0 << 2;
    // The second piece starts at 1,472, eight bytes inside the first. The whole datagram is given
    // up, and all three pieces are counted.
    QTest::addRow("overlapping pieces")
        << QList<Fragment>{{1, 0, 1480}, {1, 1472, 2960}, {1, 2960, 3000, false}} << QList<std::uint16_t>{} << 0 << 3;
    // The last piece gives a length of 3,000 but a later piece runs to 3,008, so all three are
    // counted.
    QTest::addRow("a piece past the end")
        << QList<Fragment>{{1, 2960, 3000, false}, {1, 0, 1480}, {1, 1480, 3008}} << QList<std::uint16_t>{} << 0 << 3;
    // The datagram is whole after the second piece. The stray third piece, a second final piece,
    // is counted alone.
    QTest::addRow("two ends") << QList<Fragment>{{1, 0, 1480}, {1, 1480, 3000, false}, {1, 1480, 2000, false}}
                              << QList<std::uint16_t>{1} << 2 << 1;
    // A piece with more-fragments set must be a multiple of 8 bytes long; 1,479 is not.
    QTest::addRow("a piece not in eight-byte units")
        << QList<Fragment>{{1, 0, 1479}, {1, 1480, 3000, false}} << QList<std::uint16_t>{} << 0 << 2;
    // An end of 65,520 bytes is more than an IPv4 packet can carry: 65,535 bytes less a 20-byte
    // header is 65,515.
    QTest::addRow("beyond the largest UDP datagram")
        << QList<Fragment>{{1, 0, 1480}, {1, 65512, 65520, false}} << QList<std::uint16_t>{} << 0 << 2;
    // Exactly 30,000,000 us between pieces is still within the limit; one microsecond more, in the
    // next row, is not.
    QTest::addRow("pieces 30 s apart")
        << QList<Fragment>{{1, 0, 1480, true, 0}, {1, 1480, 3000, false, 30'000'000}} << QList<std::uint16_t>{1} << 2 << 0;
    QTest::addRow("pieces over 30 s apart")
        << QList<Fragment>{{1, 0, 1480, true, 0}, {1, 1480, 3000, false, 30'000'001}} << QList<std::uint16_t>{} << 0 << 2;
    // 65 begun, one more than are rebuilt at once: the first gives way to the 65th, and its end, coming after,
    // crowds out the second.
    QList<Fragment> crowded;
    // 65 first pieces, then the ends of datagrams 1 and 65: 67 fragments in all. Two are rebuilt
    // into datagram 65, and the other 65 are counted.
    for (std::uint16_t id = 1; id <= 65; ++id)
        crowded.append({id, 0, 1480});
    crowded.append({1, 1480, 3000, false});
    crowded.append({65, 1480, 3000, false});
    QTest::addRow("more begun than are rebuilt at once") << crowded << QList<std::uint16_t>{65} << 2 << 65;
}

// IPv4 fragments are put together again whatever their order, within a size limit, a time limit and a cap
// on datagrams in progress; every fragment that cannot be is counted once, and none is taken for a datagram.
void TestPacketCapture::fragmentsAreRebuilt()
{
    QFETCH(QList<Fragment>, fragments);
    QFETCH(QList<std::uint16_t>, rebuilt);
    QFETCH(int, fragmentsRebuilt);
    QFETCH(int, notRebuilt);
    // The frames are already Ethernet, so the writer is made with the default link type and
    // packet() writes each one as given.
    PacketCaptureWriter writer(DLT_EN10MB);
    for (const Fragment &f : fragments)
        writer.packet(firstUs + f.atUs, fragmentPacket(f));
    const Read read = readAll(writer.bytes());
    QVERIFY(!read.error);
    QCOMPARE(read.all.size(), rebuilt.size());
    for (qsizetype i = 0; i < rebuilt.size(); ++i) {
        const std::vector<unsigned char> udp = fragmentedDatagram(rebuilt[i]);
        // The reader gives the UDP payload only, so the expected bytes leave out the 8-byte UDP
        // header.
        QCOMPARE(read.all[i], QByteArray(reinterpret_cast<const char *>(udp.data()) + 8, qsizetype(udp.size() - 8)));
    }
    if (!rebuilt.isEmpty())
        QCOMPARE(read.first.sender.toString(), std::string("192.168.1.20:50123"));
    QCOMPARE(read.rebuilt.datagrams, std::uint64_t(rebuilt.size()));
    QCOMPARE(read.rebuilt.fragments, std::uint64_t(fragmentsRebuilt));
    QCOMPARE(read.skipped.fragments, std::uint64_t(notRebuilt));
    // Equal to skipped.fragments, so no other counter moved.
    QCOMPARE(read.skipped.total(), std::uint64_t(notRebuilt));
}

void TestPacketCapture::skipsWhatHoldsNoDatagram_data()
{
    QTest::addColumn<std::vector<unsigned char>>("frame");
    // A non-zero wireLength stamps the packet as longer on the wire than it was captured.
    QTest::addColumn<std::uint32_t>("wireLength");
    QTest::addColumn<QString>("counter");

    const auto ethernet = [](const std::vector<unsigned char> &ip) { return PacketCaptureWriter::frame(DLT_EN10MB, ip); };
    // An IPv6 UDP datagram is counted apart from other skipped packets.
    QTest::addRow("IPv6") << ethernet(PacketCaptureWriter::ipv6Udp(tuioPort, "x", 1)) << 0U << "ipv6";
    // A datagram that is only a first fragment, or only a later one, is never completed, so it is
    // counted under fragments.
    QTest::addRow("first fragment") << ethernet(udpOver4(tuioPort, 0x2000)) << 0U << "fragments";
    QTest::addRow("later fragment") << ethernet(udpOver4(tuioPort, 0x0010)) << 0U << "fragments";
    QTest::addRow("TCP") << ethernet(udpOver4(tuioPort, 0, 6)) << 0U << "notUdp";
    QTest::addRow("another port") << ethernet(udpOver4(3334)) << 0U << "otherPort";
    // 1,500 bytes on the wire but a shorter frame captured, so the datagram is incomplete and
    // counted as cut.
    QTest::addRow("cut by the snap length") << ethernet(udpOver4()) << 1500U << "cut";
    std::vector<unsigned char> arp = ethernet(udpOver4());
    // Bytes 12 and 13 of an Ethernet frame are the EtherType; 0x0806 is ARP.
    arp[12] = 0x08;
    arp[13] = 0x06;
    QTest::addRow("ARP") << arp << 0U << "notIp";
    std::vector<unsigned char> tooLong = ethernet(udpOver4());
    // Offset 2 of the IPv4 header, after the 14-byte Ethernet header, is the high byte of the
    // total length.
    tooLong[14 + 2] = 0x7F; // IP total length far beyond the frame
    QTest::addRow("IP length beyond the frame") << tooLong << 0U << "damaged";
    std::vector<unsigned char> badUdp = ethernet(udpOver4());
    // After the 14-byte Ethernet header and a 20-byte IPv4 header, offset 4 of the UDP header is
    // the high byte of its length.
    badUdp[14 + 20 + 4] = 0xFF; // UDP length beyond the IP packet
    QTest::addRow("UDP length beyond the packet") << badUdp << 0U << "damaged";
    // Six bytes are shorter than an Ethernet header.
    QTest::addRow("runt frame") << std::vector<unsigned char>(6, 0) << 0U << "damaged";
}

// A packet without a datagram for the port is passed over and counted under its reason; the next one is read.
void TestPacketCapture::skipsWhatHoldsNoDatagram()
{
    QFETCH(std::vector<unsigned char>, frame);
    QFETCH(std::uint32_t, wireLength);
    QFETCH(QString, counter);
    PacketCaptureWriter writer(DLT_EN10MB);
    writer.packet(firstUs, frame, wireLength);
    // A good datagram 1 us later must still be read after the skipped packet.
    writer.udp(firstUs + 1, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    const Read read = readAll(writer.bytes());
    QVERIFY(!read.error);
    QCOMPARE(read.datagrams, 1);
    QCOMPARE(read.skipped.total(), std::uint64_t{1});
    const auto &s = read.skipped;
    // Maps each counter name to its value so that a row can name the one counter that must be 1.
    // The total of 1 checked above then shows no other counter moved.
    const std::map<QString, std::uint64_t> counts{{"ipv6", s.ipv6}, {"fragments", s.fragments}, {"notUdp", s.notUdp},
                                                  {"otherPort", s.otherPort}, {"cut", s.cut}, {"notIp", s.notIp},
                                                  {"damaged", s.damaged}};
    QCOMPARE(counts.at(counter), std::uint64_t{1});
}

void TestPacketCapture::refusesWhatItCannotRead_data()
{
    QTest::addColumn<std::vector<char>>("bytes");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("words"); // in the one line
    QTest::addColumn<bool>("cutShort");

    // A file with a packet but an 802.11 link type is refused on opening.
    PacketCaptureWriter wifi(DLT_IEEE802_11);
    wifi.packet(firstUs, udpOver4());
    QTest::addRow("802.11 link type") << wifi.bytes() << false << "link type IEEE802_11" << false;
    PacketCaptureWriter ppp(DLT_PPP);
    // No packets at all, yet refused: the link type is judged from the file header alone.
    QTest::addRow("PPP link type") << ppp.bytes() << false << "link type PPP" << false;
    QTest::addRow("empty") << std::vector<char>() << false << "not a readable packet capture" << false;
    QTest::addRow("text") << std::vector<char>(100, 'x') << false << "not a readable packet capture" << false;

    PacketCaptureWriter writer(DLT_EN10MB);
    writer.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    writer.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    std::vector<char> cut = writer.bytes();
    // Removes the last 5 bytes, so the second packet's data is cut.
    cut.resize(cut.size() - 5);
    QTest::addRow("cut in the last packet") << cut << true << "is truncated: packet 2 is cut short" << true;
    std::vector<char> cutHeader = writer.bytes();
    // The size is built from the 24-byte pcap file header and 16-byte per-packet record headers,
    // so the cut lands inside the second record's header.
    cutHeader.resize(24 + 16 + 50 + 16 + 8);
    QTest::addRow("cut in a packet header") << cutHeader << true << "is truncated: packet 2 is cut short" << true;
    PacketCaptureWriter next(DLT_EN10MB, 65535, PacketCaptureWriter::Format::Pcapng);
    next.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    next.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    std::vector<char> cutBlock = next.bytes();
    // Nine bytes off the end cut into the last pcapng block.
    cutBlock.resize(cutBlock.size() - 9);
    QTest::addRow("pcapng cut in the last block") << cutBlock << true << "is truncated: packet 2 is cut short" << true;
    std::vector<char> huge = writer.bytes();
    const std::uint32_t hugeLength = 0x7FFFFFFF;
    // In a pcap record header the captured and original lengths sit at 8 and 12 bytes from its
    // start, here just after the 24-byte file header. Both are set to 0x7FFFFFFF.
    std::memcpy(huge.data() + 24 + 8, &hugeLength, 4);
    std::memcpy(huge.data() + 24 + 12, &hugeLength, 4);
    // Reported as damage rather than a cut (cutShort false), and with no attempt to allocate the
    // claimed size.
    QTest::addRow("a packet claiming 2 GB") << huge << true << "damaged after packet 0" << false;
    std::vector<char> header = writer.bytes();
    // Ten bytes are less than the 24-byte pcap file header, so opening fails.
    header.resize(10);
    QTest::addRow("cut in the file header") << header << false << "not a readable packet capture" << false;
}

// A file that is no capture, or one of a link type not read, is refused when opened with one line; a file cut
// short (said apart from other damage) ends the reading with one line naming the packet, never with a crash or
// a large allocation.
void TestPacketCapture::refusesWhatItCannotRead()
{
    QFETCH(std::vector<char>, bytes);
    QFETCH(bool, opens);
    QFETCH(QString, words);
    QFETCH(bool, cutShort);
    std::string error;
    // Opens exactly as readAll does, so the name in the error is "capture".
    auto reader = PacketCaptureReader::openMemory(bytes.data(), bytes.size(), "capture", tuioPort, error);
    QCOMPARE(bool(reader), opens);
    if (reader) {
        PacketCaptureReader::Datagram d;
        PacketCaptureReader::Outcome outcome;
        // Runs until the first outcome that is not a datagram; every row that opens must end in
        // Error, never End.
        do
            outcome = reader->next(d);
        while (outcome == PacketCaptureReader::Outcome::Datagram);
        QCOMPARE(outcome, PacketCaptureReader::Outcome::Error);
        // cutShort tells a file that simply stops apart from one whose contents are damaged.
        QCOMPARE(reader->cutShort(), cutShort);
        error = reader->error();
    }
    // The message is taken from openMemory's out-parameter when opening failed, and from error()
    // otherwise, so both paths are held to the same three checks.
    QVERIFY2(QString::fromStdString(error).contains(words), error.c_str());
    QVERIFY2(error.find('\n') == std::string::npos, error.c_str());
    QVERIFY(error.starts_with("capture "));
}

QTEST_GUILESS_MAIN(TestPacketCapture)
#include "tst_packetcapture.moc"
