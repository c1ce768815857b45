#include "tools/TrackerFileAnalysis.h"

#include "datagram/CaptureSource.h"
#include "datagram/RecordingSource.h"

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
    , m_pipeline(m_client, m_maker, surfaceSizeMm)
{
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
    if (got >= sizeof datagram::TuioRecording::mark &&
        std::memcmp(head, datagram::TuioRecording::mark, sizeof datagram::TuioRecording::mark) == 0)
        return readRecording(path, error);
    if (datagram::PacketCaptureReader::looksLikeCapture(head, got))
        return readCapture(path, error);
    error = path + " is neither a TUIO recording nor a packet capture (pcap or pcapng)";
    return false;
}

void TrackerFileAnalysis::datagram(const datagram::Datagram &datagram)
{
    m_pipeline.noteArrival(datagram.steadyUs);
    m_client.datagram(datagram);
    m_pipeline.withAnalysis([this, &datagram](TrackerAnalysis &analysis) {
        analysis.setMalformedDatagrams(m_client.status().malformedDatagrams);
        analysis.noteDroppedHere(datagram.droppedHere);
    });
}

bool TrackerFileAnalysis::readRecording(const std::string &path, std::string &error)
{
    datagram::RecordingSource source;
    if (!source.open(path) || !source.run(*this)) {
        error = source.error();
        return false;
    }
    if (source.reader().recordCount() == 0) {
        error = path + " holds no datagrams";
        return false;
    }
    return true;
}

bool TrackerFileAnalysis::readCapture(const std::string &path, std::string &error)
{
    datagram::CaptureSource source;
    if (!source.open(path, m_port) || !source.run(*this)) {
        error = source.error();
        return false;
    }
    const datagram::PacketCaptureReader *reader = source.reader();
    const std::uint64_t datagrams = source.datagramCount();
    const datagram::PacketCaptureReader::Skipped &s = reader->skipped();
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
    if (figures.droppedHere > 0)
        out << ", " << figures.droppedHere << " dropped here";
    if (figures.sources.empty())
        out << ", no touch frames";
    out << '\n';
    return out.str();
}

} // namespace tuioinspect
