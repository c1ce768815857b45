#pragma once

#include "analysis/TrackerAnalysis.h"
#include "tuio/TouchFrameBuilder.h"
#include "tuio/TuioClient.h"

#include <QSizeF>

#include <cstdint>
#include <string>

namespace TUIO {
class TuioRecordingReader;
} // namespace TUIO

namespace tuioinspect {

class PacketCaptureReader;

// What tuio-inspect does with a file: reads a recording or a packet capture datagram by datagram, decodes each
// with the program's own TUIO client (same frame rules, same sources) at its recorded arrival time, and
// measures the touch frames with a TrackerAnalysis, as the live program does.
class TrackerFileAnalysis
{
public:
    static constexpr int defaultPort = 3333;

    explicit TrackerFileAnalysis(int port = defaultPort, QSizeF surfaceSizeMm = {});
    TrackerFileAnalysis(const TrackerFileAnalysis &) = delete;
    TrackerFileAnalysis &operator=(const TrackerFileAnalysis &) = delete;

    // Wall-clock times from a file are taken up to the end of the year 9999: a later one was stamped by no
    // clock, and the bound keeps every sum and difference of times in the analysis far from overflowing.
    static constexpr std::int64_t latestWallClockUs = 253'402'300'799'999'999;

    // The kind is told by the file's first bytes. False with one line naming the file when it cannot be read
    // or holds no datagram to measure. A file that is cut short or damaged after some datagrams is measured as
    // far as it is sound: true, with the line in endNote().
    bool read(const std::string &path, std::string &error);
    // The same on bytes in memory (fuzzing, tests), which must outlive the call; name is what the lines call them.
    bool readBytes(const char *data, std::size_t size, const std::string &name, std::string &error);

    // After a read that returned true: empty when the file was whole, else one line saying where it ended and
    // what was measured before; damaged() tells a file cut short (a killed recorder) from one damaged.
    const std::string &endNote() const { return m_endNote; }
    bool damaged() const { return m_damaged; }

    const TrackerAnalysis &analysis() const { return m_analysis; }
    // For a capture: the packets read and what was passed over, as one line; empty for a recording.
    const std::string &captureSummary() const { return m_captureSummary; }

    // The figures as the short table tuio-inspect prints: a block of lines per source.
    static std::string table(const TrackerAnalysis::RunFigures &figures);

private:
    bool measureRecording(TUIO::TuioRecordingReader &reader, const std::string &name, std::string &error);
    bool measureCapture(PacketCaptureReader &reader, const std::string &name, std::string &error);
    void endEarly(const std::string &line, bool damaged, std::uint64_t datagramsMeasured);
    void decode(const char *data, std::size_t size, const TUIO::Endpoint *sender, std::int64_t arrivalUs,
                std::int64_t arrivalWallUs);

    int m_port;
    TrackerAnalysis m_analysis;
    TUIO::TuioClient m_client;
    TUIO::TouchFrameBuilder m_builder{m_analysis};
    std::string m_captureSummary;
    std::string m_endNote;
    bool m_damaged = false;
};

} // namespace tuioinspect
