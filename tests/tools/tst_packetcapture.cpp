#include "datagram/PacketCaptureReader.h"
#include "tools/PacketCaptureWriter.h"

#include <pcap/pcap.h>

#include <QTest>

#include <cstring>
#include <vector>

using datagram::PacketCaptureReader;
using tuioinspect::PacketCaptureWriter;

namespace {

constexpr std::uint16_t tuioPort = 3333;
constexpr std::uint32_t senderAddress = 0xC0A80114; // 192.168.1.20
constexpr std::uint16_t senderPort = 50123;
constexpr std::int64_t firstUs = 1'700'000'000'123'456;
const QByteArray payload("/tuio/2Dcur-ish bytes");

std::vector<unsigned char> udpOver4(std::uint16_t port = tuioPort, std::uint16_t fragment = 0,
                                    std::uint8_t protocol = 17)
{
    return PacketCaptureWriter::ipv4(
        senderAddress, protocol,
        PacketCaptureWriter::udpHeaderAndData(senderPort, port, payload.constData(), std::size_t(payload.size())),
        fragment);
}

// A pcapng file of one interface and one enhanced packet block per frame, microsecond times.
std::vector<char> pcapng(int linkType, const std::vector<std::vector<unsigned char>> &frames)
{
    std::vector<char> out;
    // Byte by byte: GCC 12 warns wrongly about a range insert into a vector that may be empty.
    auto put = [&out](const void *v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<const char *>(v)[i]);
    };
    auto u32 = [&put](std::uint32_t v) { put(&v, sizeof v); };
    auto u16 = [&put](std::uint16_t v) { put(&v, sizeof v); };
    // Section header block.
    u32(0x0A0D0D0A); u32(28); u32(0x1A2B3C4D); u16(1); u16(0); u32(0xFFFFFFFF); u32(0xFFFFFFFF); u32(28);
    // Interface description block.
    u32(1); u32(20); u16(static_cast<std::uint16_t>(linkType)); u16(0); u32(65535); u32(20);
    std::int64_t t = firstUs;
    for (const auto &frame : frames) {
        const std::uint32_t padded = (static_cast<std::uint32_t>(frame.size()) + 3) & ~3U;
        const std::uint32_t total = 32 + padded;
        u32(6); u32(total); u32(0);
        u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) >> 32)); u32(static_cast<std::uint32_t>(t));
        u32(static_cast<std::uint32_t>(frame.size())); u32(static_cast<std::uint32_t>(frame.size()));
        put(frame.data(), frame.size());
        out.resize(out.size() + (padded - frame.size()), 0);
        u32(total);
        t += 1000;
    }
    return out;
}

struct Read
{
    QString openError;
    int datagrams = 0;
    bool error = false;
    PacketCaptureReader::Skipped skipped;
    PacketCaptureReader::Datagram first;
    QByteArray firstBytes;
};

Read readAll(const std::vector<char> &bytes)
{
    Read read;
    std::string error;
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
        if (read.datagrams++ == 0) {
            read.first = d;
            read.firstBytes = QByteArray(d.data, qsizetype(d.size));
        }
    }
    read.skipped = reader->skipped();
    return read;
}

} // namespace

class TestPacketCapture : public QObject
{
    Q_OBJECT

private slots:
    void linkTypes_data();
    void linkTypes();
    void skipsWhatHoldsNoDatagram_data();
    void skipsWhatHoldsNoDatagram();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
};

void TestPacketCapture::linkTypes_data()
{
    QTest::addColumn<int>("linkType");
    QTest::addColumn<bool>("pcapngFile");
    for (int linkType : {DLT_EN10MB, DLT_LINUX_SLL, DLT_RAW, DLT_NULL}) {
        const char *name = pcap_datalink_val_to_name(linkType);
        QTest::addRow("pcap %s", name) << linkType << false;
        QTest::addRow("pcapng %s", name) << linkType << true;
    }
}

// Each link type gives the datagram whole, with its sender and capture time.
void TestPacketCapture::linkTypes()
{
    QFETCH(int, linkType);
    QFETCH(bool, pcapngFile);
    std::vector<char> bytes;
    if (pcapngFile) {
        // pcapng holds the LINKTYPE_ value; raw IP is 101 there whatever libpcap calls it.
        const int fileLinkType = linkType == DLT_RAW ? 101 : linkType;
        bytes = pcapng(fileLinkType, {PacketCaptureWriter::frame(linkType, udpOver4()),
                                      PacketCaptureWriter::frame(linkType, udpOver4())});
    } else {
        PacketCaptureWriter writer(linkType);
        writer.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
        writer.udp(firstUs + 1000, {senderAddress, senderPort}, tuioPort, payload.constData(),
                   std::size_t(payload.size()));
        bytes = writer.bytes();
    }
    const Read read = readAll(bytes);
    QVERIFY2(read.openError.isEmpty(), qPrintable(read.openError));
    QVERIFY(!read.error);
    QCOMPARE(read.datagrams, 2);
    QCOMPARE(read.firstBytes, payload);
    QCOMPARE(read.first.sender.toString(), std::string("192.168.1.20:50123"));
    QCOMPARE(read.first.captureUs, firstUs);
    QCOMPARE(read.skipped.total(), std::uint64_t{0});
}

void TestPacketCapture::skipsWhatHoldsNoDatagram_data()
{
    QTest::addColumn<std::vector<unsigned char>>("frame");
    QTest::addColumn<std::uint32_t>("wireLength");
    QTest::addColumn<QString>("counter");

    const auto ethernet = [](const std::vector<unsigned char> &ip) { return PacketCaptureWriter::frame(DLT_EN10MB, ip); };
    QTest::addRow("IPv6") << ethernet(PacketCaptureWriter::ipv6Udp(tuioPort, "x", 1)) << 0U << "ipv6";
    QTest::addRow("first fragment") << ethernet(udpOver4(tuioPort, 0x2000)) << 0U << "fragments";
    QTest::addRow("later fragment") << ethernet(udpOver4(tuioPort, 0x0010)) << 0U << "fragments";
    QTest::addRow("TCP") << ethernet(udpOver4(tuioPort, 0, 6)) << 0U << "notUdp";
    QTest::addRow("another port") << ethernet(udpOver4(3334)) << 0U << "otherPort";
    QTest::addRow("cut by the snap length") << ethernet(udpOver4()) << 1500U << "cut";
    std::vector<unsigned char> arp = ethernet(udpOver4());
    arp[12] = 0x08;
    arp[13] = 0x06;
    QTest::addRow("ARP") << arp << 0U << "notIp";
    std::vector<unsigned char> tooLong = ethernet(udpOver4());
    tooLong[14 + 2] = 0x7F; // IP total length far beyond the frame
    QTest::addRow("IP length beyond the frame") << tooLong << 0U << "damaged";
    std::vector<unsigned char> badUdp = ethernet(udpOver4());
    badUdp[14 + 20 + 4] = 0xFF; // UDP length beyond the IP packet
    QTest::addRow("UDP length beyond the packet") << badUdp << 0U << "damaged";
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
    writer.udp(firstUs + 1, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    const Read read = readAll(writer.bytes());
    QVERIFY(!read.error);
    QCOMPARE(read.datagrams, 1);
    QCOMPARE(read.skipped.total(), std::uint64_t{1});
    const auto &s = read.skipped;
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

    PacketCaptureWriter wifi(DLT_IEEE802_11);
    wifi.packet(firstUs, udpOver4());
    QTest::addRow("802.11 link type") << wifi.bytes() << false << "link type IEEE802_11";
    PacketCaptureWriter ppp(DLT_PPP);
    QTest::addRow("PPP link type") << ppp.bytes() << false << "link type PPP";
    QTest::addRow("empty") << std::vector<char>() << false << "not a readable packet capture";
    QTest::addRow("text") << std::vector<char>(100, 'x') << false << "not a readable packet capture";

    PacketCaptureWriter writer(DLT_EN10MB);
    writer.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    writer.udp(firstUs, {senderAddress, senderPort}, tuioPort, payload.constData(), std::size_t(payload.size()));
    std::vector<char> cut = writer.bytes();
    cut.resize(cut.size() - 5);
    QTest::addRow("cut in the last packet") << cut << true << "damaged after packet 1";
    std::vector<char> cutHeader = writer.bytes();
    cutHeader.resize(24 + 16 + 50 + 16 + 8);
    QTest::addRow("cut in a packet header") << cutHeader << true << "damaged after packet 1";
    std::vector<char> huge = writer.bytes();
    const std::uint32_t hugeLength = 0x7FFFFFFF;
    std::memcpy(huge.data() + 24 + 8, &hugeLength, 4);
    std::memcpy(huge.data() + 24 + 12, &hugeLength, 4);
    QTest::addRow("a packet claiming 2 GB") << huge << true << "damaged after packet 0";
    std::vector<char> header = writer.bytes();
    header.resize(10);
    QTest::addRow("cut in the file header") << header << false << "not a readable packet capture";
}

// A file that is no capture, or one of a link type not read, is refused when opened with one line; a file cut
// short ends the reading with one line naming the packet, never with a crash or a large allocation.
void TestPacketCapture::refusesWhatItCannotRead()
{
    QFETCH(std::vector<char>, bytes);
    QFETCH(bool, opens);
    QFETCH(QString, words);
    std::string error;
    auto reader = PacketCaptureReader::openMemory(bytes.data(), bytes.size(), "capture", tuioPort, error);
    QCOMPARE(bool(reader), opens);
    if (reader) {
        PacketCaptureReader::Datagram d;
        PacketCaptureReader::Outcome outcome;
        do
            outcome = reader->next(d);
        while (outcome == PacketCaptureReader::Outcome::Datagram);
        QCOMPARE(outcome, PacketCaptureReader::Outcome::Error);
        error = reader->error();
    }
    QVERIFY2(QString::fromStdString(error).contains(words), error.c_str());
    QVERIFY2(error.find('\n') == std::string::npos, error.c_str());
    QVERIFY(error.starts_with("capture "));
}

QTEST_GUILESS_MAIN(TestPacketCapture)
#include "tst_packetcapture.moc"
