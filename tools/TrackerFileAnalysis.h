#pragma once

#include "analysis/TrackerAnalysis.h"
#include "datagram/DatagramSource.h"
#include "pipeline/TouchFrameMaker.h"
#include "pipeline/TouchPipeline.h"
#include "tuio/TuioClient.h"

#include <QSizeF>

#include <cstdint>
#include <string>

namespace datagram {
class CaptureSource;
class RecordingSource;
} // namespace datagram

namespace tuioinspect {

// What tuio-inspect does with a file: reads a recording or a packet capture as a datagram source, decodes each
// datagram with the program's own TUIO client (same frame rules, same sources) at its recorded arrival time, and
// measures the touch frames through the same pipeline as the live window (TouchPipeline).
class TrackerFileAnalysis : private datagram::DatagramSink
{
public:
    static constexpr int defaultPort = 3333;

    explicit TrackerFileAnalysis(int port = defaultPort, QSizeF surfaceSizeMm = {});
    TrackerFileAnalysis(const TrackerFileAnalysis &) = delete;
    TrackerFileAnalysis &operator=(const TrackerFileAnalysis &) = delete;

    // The kind is told by the file's first bytes. False with one line naming the file when it cannot be read
    // or holds no datagram to measure. A file that is cut short or damaged after some datagrams is measured as
    // far as it is sound: true, with the line in endNote().
    bool read(const std::string &path, std::string &error);
    // The same on bytes in memory (fuzzing, tests), which must outlive the call; name is what the lines call them.
    bool readBytes(const char *data, std::size_t size, const std::string &name, std::string &error);

    // After a read that returned true: empty when the file was whole, else one line saying where it ended and
    // what was measured before; damaged() tells a file damaged from one cut short (a killed recorder).
    const std::string &endNote() const { return m_endNote; }
    bool damaged() const { return m_damaged; }

    const TrackerAnalysis &analysis() const { return m_pipeline.analysis(); }
    // For a capture: the packets read and what was passed over, as one line; empty for a recording.
    const std::string &captureSummary() const { return m_captureSummary; }

    // The datagrams measured from the file so far.
    std::uint64_t datagrams() const { return m_datagrams; }
    // How fast a file was read, as one line: "read 102.9 MB, 148000 datagrams, in 0.90 s: 114.8 MB/s".
    static std::string throughputLine(std::uint64_t datagrams, std::uint64_t fileBytes, double seconds);

    // The figures as the short table tuio-inspect prints: a block of lines per source.
    static std::string table(const TrackerAnalysis::RunFigures &figures);

private:
    bool measureRecording(datagram::RecordingSource &source, const std::string &name, std::string &error);
    bool measureCapture(datagram::CaptureSource &source, const std::string &name, std::string &error);
    // How a read ended: with every datagram measured, or early with a line; false when nothing was measured.
    bool ended(const std::string &fault, bool damaged, std::string &error);
    // Every datagram of the file, whichever its kind, at its recorded times.
    void datagram(const datagram::Datagram &datagram) override;

    int m_port;
    TUIO::TuioClient m_client;
    TouchFrameMaker m_maker;
    TouchPipeline m_pipeline;
    std::string m_name;
    std::uint64_t m_datagrams = 0; // measured
    std::string m_timeFault; // the first datagram whose time no clock gives; the rest is not measured
    std::string m_captureSummary;
    std::string m_endNote;
    bool m_damaged = false;
};

} // namespace tuioinspect
