#include "tools/TrackerFileAnalysis.h"

#include "tools/PacketCaptureReader.h"
#include "tuio/TuioRecording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tuioinspect {

namespace {

constexpr std::size_t sniffBytes = 8;

enum class Kind { Recording, Capture, Neither };

// Told by the first bytes.
Kind kindOf(const char *head, std::size_t size)
{
    if (size >= sizeof TUIO::TuioRecording::mark &&
        std::memcmp(head, TUIO::TuioRecording::mark, sizeof TUIO::TuioRecording::mark) == 0)
        return Kind::Recording;
    if (PacketCaptureReader::looksLikeCapture(head, size))
        return Kind::Capture;
    return Kind::Neither;
}

std::string neither(const std::string &name)
{
    return name + " is neither a TUIO recording nor a packet capture (pcap or pcapng)";
}

std::string empty(const std::string &name)
{
    return name + " is empty, neither a TUIO recording nor a packet capture";
}

std::string plural(std::uint64_t count, const char *one, const char *more)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : more);
}

} // namespace

TrackerFileAnalysis::TrackerFileAnalysis(int port, QSizeF surfaceSizeMm)
    : m_port(port)
{
    m_analysis.setSurfaceSizeMm(surfaceSizeMm);
    m_client.addListener(&m_builder);
    m_builder.setLateFrameHandler([this](const std::string &source, std::int64_t frameNumber, std::int64_t arrivalUs) {
        m_analysis.noteLateFrame(source, frameNumber, arrivalUs);
    });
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
        error = empty(path);
        return false;
    }
    switch (kindOf(head, got)) {
    case Kind::Recording: {
        TUIO::TuioRecordingReader reader;
        if (!reader.open(path)) {
            error = reader.error();
            return false;
        }
        return measureRecording(reader, path, error);
    }
    case Kind::Capture: {
        auto reader = PacketCaptureReader::open(path, m_port, error);
        return reader && measureCapture(*reader, path, error);
    }
    case Kind::Neither:
        break;
    }
    error = neither(path);
    return false;
}

bool TrackerFileAnalysis::readBytes(const char *data, std::size_t size, const std::string &name, std::string &error)
{
    if (size == 0) {
        error = empty(name);
        return false;
    }
    switch (kindOf(data, std::min(size, sniffBytes))) {
    case Kind::Recording: {
        TUIO::TuioRecordingReader reader;
        if (!reader.openBytes(data, size, name)) {
            error = reader.error();
            return false;
        }
        return measureRecording(reader, name, error);
    }
    case Kind::Capture: {
        auto reader = PacketCaptureReader::openMemory(data, size, name, m_port, error);
        return reader && measureCapture(*reader, name, error);
    }
    case Kind::Neither:
        break;
    }
    error = neither(name);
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

void TrackerFileAnalysis::endEarly(const std::string &line, bool damaged, std::uint64_t datagramsMeasured)
{
    m_endNote = line + "; the " +
                (datagramsMeasured == 1 ? std::string("datagram before it was")
                                        : std::to_string(datagramsMeasured) + " datagrams before it were") +
                " measured";
    m_damaged = damaged;
}

bool TrackerFileAnalysis::measureRecording(TUIO::TuioRecordingReader &reader, const std::string &name,
                                           std::string &error)
{
    using Status = TUIO::TuioRecordingReader::Status;
    // Version 2 says when it started, so arrivals have wall-clock times to hold time tags against.
    const std::int64_t wallStartUs = reader.wallClockStartUs();
    std::string fault;
    if (wallStartUs > latestWallClockUs)
        fault = name + " is damaged: its start time is after the year 9999";
    std::uint64_t measured = 0;
    TUIO::TuioRecordingReader::Record record;
    while (fault.empty() && reader.next(record) == Status::Ok) {
        // The format takes any time up to 2^63 - 1 us, which a replay can wait for; a measurement adds times up.
        if (record.arrivalUs > latestWallClockUs - wallStartUs) {
            fault = name + " is damaged: datagram " + std::to_string(reader.recordCount()) +
                    " arrives after the year 9999";
            break;
        }
        // Version 1 names no senders: its datagrams are one local source, as when they were recorded alone.
        const bool knownSender = record.sender.address != 0 || record.sender.port != 0;
        decode(record.bytes.data(), record.bytes.size(), knownSender ? &record.sender : nullptr, record.arrivalUs,
               wallStartUs != 0 ? wallStartUs + record.arrivalUs : 0);
        ++measured;
    }
    const bool cut = fault.empty() && reader.status() == Status::Cut;
    if (fault.empty() && reader.status() != Status::End)
        fault = reader.error();
    if (measured == 0) {
        error = fault.empty() ? name + " holds no datagrams" : fault;
        return false;
    }
    if (!fault.empty())
        endEarly(fault, !cut, measured);
    return true;
}

bool TrackerFileAnalysis::measureCapture(PacketCaptureReader &reader, const std::string &name, std::string &error)
{
    std::uint64_t datagrams = 0;
    PacketCaptureReader::Datagram datagram;
    PacketCaptureReader::Outcome outcome;
    while ((outcome = reader.next(datagram)) == PacketCaptureReader::Outcome::Datagram) {
        ++datagrams;
        // Capture times are wall-clock times: they serve as both.
        decode(datagram.data, datagram.size, &datagram.sender, datagram.captureUs, datagram.captureUs);
    }
    const PacketCaptureReader::Skipped &s = reader.skipped();
    const PacketCaptureReader::Rebuilt &rebuilt = reader.rebuilt();
    std::ostringstream summary;
    summary << reader.packets() << " packets, " << datagrams << " UDP datagrams to port " << m_port;
    if (rebuilt.datagrams > 0)
        summary << " (" << plural(rebuilt.datagrams, "datagram", "datagrams") << " rebuilt from "
                << rebuilt.fragments << " fragments)";
    if (s.total() > 0) {
        summary << "; passed over:";
        const std::pair<std::uint64_t, const char *> reasons[] = {
            {s.otherPort, "to other ports"},
            {s.notUdp, "not UDP"},
            {s.ipv6, "IPv6"},
            {s.fragments, "fragments that could not be rebuilt"},
            {s.notIp, "not IP"},
            {s.cut, "cut by the snap length"},
            {s.damaged, "damaged"},
            {s.badTime, "stamped with an impossible time"}};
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
        error = outcome == PacketCaptureReader::Outcome::Error
                  ? reader.error()
                  : name + " holds no IPv4 UDP datagram to port " + std::to_string(m_port) + " (" + m_captureSummary +
                        ")";
        return false;
    }
    if (outcome == PacketCaptureReader::Outcome::Error)
        endEarly(reader.error(), !reader.cutShort(), datagrams);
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
