#include "tools/TrackerFileAnalysis.h"

#include "tools/PacketCaptureReader.h"
#include "tuio/TuioRecording.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tuioinspect {

namespace {

constexpr std::size_t sniffBytes = 8;

} // namespace

TrackerFileAnalysis::TrackerFileAnalysis(int port, QSizeF surfaceSizeMm)
    : m_port(port)
{
    m_analysis.setSurfaceSizeMm(surfaceSizeMm);
    m_client.addListener(&m_builder);
    m_builder.setLateFrameHandler([this](const TouchFrame &late) { m_analysis.noteLateFrame(late); });
}

bool TrackerFileAnalysis::read(const std::string &path, std::string &error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char head[sniffBytes] = {};
    file.read(head, sizeof head);
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) {
        error = path + " is empty, neither a TUIO recording nor a packet capture";
        return false;
    }
    if (got >= sizeof TUIO::TuioRecording::mark &&
        std::memcmp(head, TUIO::TuioRecording::mark, sizeof TUIO::TuioRecording::mark) == 0)
        return readRecording(path, error);
    if (PacketCaptureReader::looksLikeCapture(head, got))
        return readCapture(path, error);
    error = path + " is neither a TUIO recording nor a packet capture (pcap or pcapng)";
    return false;
}

void TrackerFileAnalysis::decode(const char *data, std::size_t size, const TUIO::Endpoint *sender,
                               std::int64_t arrivalUs, std::int64_t arrivalWallUs)
{
    m_analysis.noteArrival(arrivalUs);
    const int bytes = static_cast<int>(size); // at most a UDP payload: both readers check
    if (sender)
        m_client.onPacket(data, bytes, *sender, arrivalUs, arrivalWallUs);
    else
        m_client.onPacket(data, bytes, arrivalUs, arrivalWallUs);
    m_analysis.setMalformedDatagrams(m_client.status().malformedDatagrams);
}

bool TrackerFileAnalysis::readRecording(const std::string &path, std::string &error)
{
    TUIO::TuioRecordingReader reader;
    if (!reader.open(path)) {
        error = reader.error();
        return false;
    }
    // Version 2 says when it started, so arrivals have wall-clock times to hold time tags against.
    const std::int64_t wallStartUs = reader.wallClockStartUs();
    TUIO::TuioRecordingReader::Record record;
    while (reader.next(record) == TUIO::TuioRecordingReader::Status::Ok) {
        // Version 1 names no senders: its datagrams are one local source, as when they were recorded alone.
        const bool knownSender = record.sender.address != 0 || record.sender.port != 0;
        decode(record.bytes.data(), record.bytes.size(), knownSender ? &record.sender : nullptr, record.arrivalUs,
               wallStartUs != 0 ? wallStartUs + record.arrivalUs : 0);
    }
    if (reader.status() != TUIO::TuioRecordingReader::Status::End) {
        error = reader.error();
        return false;
    }
    if (reader.recordCount() == 0) {
        error = path + " holds no datagrams";
        return false;
    }
    return true;
}

bool TrackerFileAnalysis::readCapture(const std::string &path, std::string &error)
{
    auto reader = PacketCaptureReader::open(path, m_port, error);
    if (!reader)
        return false;
    std::uint64_t datagrams = 0;
    PacketCaptureReader::Datagram datagram;
    for (;;) {
        const PacketCaptureReader::Outcome outcome = reader->next(datagram);
        if (outcome == PacketCaptureReader::Outcome::End)
            break;
        if (outcome == PacketCaptureReader::Outcome::Error) {
            error = reader->error();
            return false;
        }
        ++datagrams;
        // Capture times are wall-clock times: they serve as both.
        decode(datagram.data, datagram.size, &datagram.sender, datagram.captureUs, datagram.captureUs);
    }
    const PacketCaptureReader::Skipped &s = reader->skipped();
    std::ostringstream summary;
    summary << reader->packets() << " packets, " << datagrams << " UDP datagrams to port " << m_port;
    if (s.total() > 0) {
        summary << "; passed over:";
        const std::pair<std::uint64_t, const char *> reasons[] = {
            {s.otherPort, "to other ports"}, {s.notUdp, "not UDP"},      {s.ipv6, "IPv6"},
            {s.fragments, "fragments"},      {s.notIp, "not IP"},        {s.cut, "cut by the snap length"},
            {s.damaged, "damaged"}};
        const char *separator = " ";
        for (const auto &[count, reason] : reasons) {
            if (count == 0)
                continue;
            summary << separator << count << ' ' << reason;
            separator = ", ";
        }
    }
    m_captureSummary = summary.str();
    if (datagrams == 0) {
        error = path + " holds no IPv4 UDP datagram to port " + std::to_string(m_port) + " (" + m_captureSummary + ")";
        return false;
    }
    return true;
}

std::string TrackerFileAnalysis::table(const TrackerAnalysis::RunFigures &figures)
{
    std::ostringstream out;
    constexpr int labelWidth = 22;
    for (const auto &source : figures.sources) {
        out << source.source << '\n';
        for (const auto &[what, value] : TrackerAnalysis::describe(source, figures.surfaceSizeMm)) {
            std::string label = "  " + what.toStdString();
            label.resize(std::max<std::size_t>(label.size() + 1, labelWidth), ' ');
            out << label << value.toStdString() << '\n';
        }
    }
    out << "run: " << QString::number(figures.durationS, 'f', 1).toStdString() << " s, "
        << figures.malformedDatagrams << " malformed datagrams";
    if (figures.sources.empty())
        out << ", no touch frames";
    out << '\n';
    return out.str();
}

} // namespace tuioinspect
