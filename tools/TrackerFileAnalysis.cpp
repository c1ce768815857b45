/*
 * Sniffs a file's first bytes to choose between a TUIO recording and a packet capture, opens the
 * matching datagram source and runs it with this object as its sink. Each datagram passes a time
 * check in datagram(), is counted, noted as an arrival in the pipeline and handed to the TUIO
 * client. Both measure paths end in ended(), which copies the client's malformed and dropped
 * counts into the analysis once and decides between failure, a whole file and a file measured up
 * to where it broke. throughputLine and table are static formatters for the printed report.
 */
#include "tools/TrackerFileAnalysis.h"

#include "datagram/CaptureSource.h"
#include "datagram/RecordingSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tuioinspect {

namespace {

// How many leading bytes kindOf sees; a shorter file or buffer passes only what it has, so each
// check must cope with fewer.
constexpr std::size_t sniffBytes = 8;

enum class Kind { Recording, Capture, Neither };

// Told by the first bytes.
Kind kindOf(const char *head, std::size_t size)
{
    // The recording mark needs its full length; a buffer shorter than the mark falls through to
    // the capture test.
    if (size >= sizeof datagram::TuioRecording::mark &&
        std::memcmp(head, datagram::TuioRecording::mark, sizeof datagram::TuioRecording::mark) == 0)
        return Kind::Recording;
    if (datagram::PacketCaptureReader::looksLikeCapture(head, size))
        return Kind::Capture;
    return Kind::Neither;
}

std::string emptyFile(const std::string &name)
{
    return name + " is empty, neither a TUIO recording nor a packet capture";
}

std::string foreignFile(const std::string &name)
{
    return name + " is neither a TUIO recording nor a packet capture (pcap or pcapng)";
}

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
    // Zero-filled so a short read leaves no stale bytes, though only the got bytes are passed on.
    char head[sniffBytes] = {};
    file.read(head, sizeof head);
    // A 3-byte file gives 3 here, and kindOf then sees only those 3.
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) {
        error = emptyFile(path);
        return false;
    }
    switch (kindOf(head, got)) {
    case Kind::Recording: {
        // The source opens the file again by its path; the stream above only chose the kind.
        datagram::RecordingSource source;
        if (!source.open(path)) {
            error = source.error();
            return false;
        }
        return measureRecording(source, path, error);
    }
    case Kind::Capture: {
        datagram::CaptureSource source;
        // The capture source is given m_port so that it yields the UDP datagrams to that port.
        if (!source.open(path, m_port)) {
            error = source.error();
            return false;
        }
        return measureCapture(source, path, error);
    }
    case Kind::Neither:
        break;
    }
    // Reached only for Kind::Neither, since both other cases return.
    error = foreignFile(path);
    return false;
}

bool TrackerFileAnalysis::readBytes(const char *data, std::size_t size, const std::string &name, std::string &error)
{
    if (size == 0) {
        error = emptyFile(name);
        return false;
    }
    // min keeps kindOf inside the buffer: a 5-byte buffer is sniffed over 5 bytes, a large one
    // over 8.
    switch (kindOf(data, std::min(size, sniffBytes))) {
    case Kind::Recording: {
        datagram::RecordingSource source;
        if (!source.openBytes(data, size, name)) {
            error = source.error();
            return false;
        }
        return measureRecording(source, name, error);
    }
    case Kind::Capture: {
        datagram::CaptureSource source;
        if (!source.openMemory(data, size, name, m_port)) {
            error = source.error();
            return false;
        }
        return measureCapture(source, name, error);
    }
    case Kind::Neither:
        break;
    }
    error = foreignFile(name);
    return false;
}

void TrackerFileAnalysis::datagram(const datagram::Datagram &datagram)
{
    // Once one datagram's time is refused, every later call returns at once, so the measurement
    // stops at the last sound datagram.
    if (!m_timeFault.empty())
        return;
    // A capture's times are checked by its reader; a recording may say any arrival up to 2^63 - 1 us, which a
    // replay only waits for but a measurement adds up.
    if (datagram.steadyUs < 0 || datagram.steadyUs > datagram::latestWallClockUs) {
        // m_datagrams + 1 is the refused datagram's 1-based position, as it is not counted: after
        // 41 sound datagrams the line names datagram 42.
        m_timeFault = m_name + " is damaged: datagram " + std::to_string(m_datagrams + 1) +
                      " arrives more than 8,000 years after the recording began";
        return;
    }
    ++m_datagrams;
    // The pipeline learns the arrival time before the client decodes, so the frames are measured
    // at the recorded time.
    m_pipeline.noteArrival(datagram.steadyUs);
    m_client.datagram(datagram);
}

bool TrackerFileAnalysis::ended(const std::string &fault, bool damaged, std::string &error)
{
    // Read once, at the end: the client's status walks its frame times and formats its sender, which after
    // every datagram cost more than all the decoding.
    const TrackerStatus status = m_client.status();
    // The counts are handed over even when nothing was measured and false is returned.
    m_pipeline.withAnalysis([&status](TrackerAnalysis &analysis) {
        analysis.setMalformedDatagrams(status.malformedDatagrams);
        analysis.noteDroppedHere(status.droppedHere);
    });
    // With nothing measured the fault line becomes the error, as for a whole file that holds no
    // datagrams.
    if (m_datagrams == 0) {
        error = fault;
        return false;
    }
    if (!fault.empty()) {
        // With 1 datagram this reads "<fault>; the datagram before it was measured"; with 42,
        // "<fault>; the 42 datagrams before it were measured".
        m_endNote = fault + "; the " +
                    (m_datagrams == 1 ? std::string("datagram before it was")
                                     : std::to_string(m_datagrams) + " datagrams before it were") +
                    " measured";
        // Set only with a fault; a whole file leaves m_damaged and m_endNote as they were.
        m_damaged = damaged;
    }
    return true;
}

bool TrackerFileAnalysis::measureRecording(datagram::RecordingSource &source, const std::string &name,
                                           std::string &error)
{
    m_name = name;
    // A start past any clock's would make every arrival's wall-clock time one too.
    if (source.reader().wallClockStartUs() > datagram::latestWallClockUs) {
        error = name + " is damaged: its start time is after the year 9999";
        return false;
    }
    const bool whole = source.run(*this);
    // A time fault counts as damage and takes precedence over how the source itself ended.
    if (!m_timeFault.empty())
        return ended(m_timeFault, true, error);
    if (!whole) {
        // A Cut status is a file cut short, reported as not damaged; any other early stop is
        // damage.
        const bool cut = source.reader().status() == datagram::TuioRecordingReader::Status::Cut;
        return ended(source.error(), !cut, error);
    }
    // A whole file with no datagrams fails; otherwise the empty fault returns true with no end
    // note.
    return ended(m_datagrams == 0 ? name + " holds no datagrams" : std::string(), false, error);
}

bool TrackerFileAnalysis::measureCapture(datagram::CaptureSource &source, const std::string &name,
                                         std::string &error)
{
    m_name = name;
    const bool whole = source.run(*this);
    const datagram::PacketCaptureReader *reader = source.reader();
    const datagram::PacketCaptureReader::Skipped &s = reader->skipped();
    const datagram::PacketCaptureReader::Rebuilt &rebuilt = reader->rebuilt();
    std::ostringstream summary;
    // For example "1200 packets, 950 UDP datagrams to port 3333".
    summary << reader->packets() << " packets, " << source.datagramCount() << " UDP datagrams to port " << m_port;
    if (rebuilt.datagrams > 0)
        summary << " (" << rebuilt.datagrams << (rebuilt.datagrams == 1 ? " datagram" : " datagrams")
                << " rebuilt from " << rebuilt.fragments << " fragments)";
    if (s.total() > 0) {
        summary << "; passed over:";
        // Listed in this fixed order and only where the count is non-zero, giving for example ";
        // passed over: 40 to other ports, 2 IPv6".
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
    // Kept for a whole file too, and folded into the error when no datagram went to the port.
    m_captureSummary = summary.str();
    if (!whole)
        return ended(source.error(), !reader->cutShort(), error);
    return ended(m_datagrams == 0 ? name + " holds no IPv4 UDP datagram to port " + std::to_string(m_port) + " (" +
                                       m_captureSummary + ")"
                                 : std::string(),
                 false, error);
}

std::string TrackerFileAnalysis::throughputLine(std::uint64_t datagrams, std::uint64_t fileBytes, double seconds)
{
    // Decimal megabytes: 102,900,000 bytes print as 102.9 MB.
    constexpr double bytesPerMb = 1e6;
    const double mb = double(fileBytes) / bytesPerMb;
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(mb < 1.0 ? 3 : 1); // a small file still says how much
    line << "read " << mb << " MB, " << datagrams << " datagrams, in ";
    line.precision(2);
    line << seconds << " s: ";
    line.precision(1);
    // A zero duration would divide by zero, so it is reported in words.
    if (seconds > 0.0)
        line << mb / seconds << " MB/s";
    else
        line << "too fast to time";
    return line.str();
}

std::string TrackerFileAnalysis::table(const TrackerAnalysis::RunFigures &figures)
{
    std::ostringstream out;
    // Labels are padded to 22 characters; the size + 1 floor keeps one space after a longer label,
    // so the value never touches it.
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
    // With no sources the table is only this run line, which then says so.
    if (figures.sources.empty())
        out << ", no touch frames";
    out << '\n';
    return out.str();
}

} // namespace tuioinspect
