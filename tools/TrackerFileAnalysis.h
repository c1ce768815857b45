#pragma once

#include "analysis/TrackerAnalysis.h"
#include "datagram/DatagramSource.h"
#include "pipeline/TouchFrameMaker.h"
#include "pipeline/TouchPipeline.h"
#include "tuio/TuioClient.h"

#include <QSizeF>

#include <cstdint>
#include <string>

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

    // The kind is told by the file's first bytes. False with one line naming the file when it cannot be read,
    // is cut or damaged, or holds no datagram at all.
    bool read(const std::string &path, std::string &error);

    const TrackerAnalysis &analysis() const { return m_pipeline.analysis(); }
    // For a capture: the packets read and what was passed over, as one line; empty for a recording.
    const std::string &captureSummary() const { return m_captureSummary; }

    // The figures as the short table tuio-inspect prints: a block of lines per source.
    static std::string table(const TrackerAnalysis::RunFigures &figures);

private:
    bool readRecording(const std::string &path, std::string &error);
    bool readCapture(const std::string &path, std::string &error);
    // Every datagram of the file, whichever its kind, at its recorded times.
    void datagram(const datagram::Datagram &datagram) override;

    int m_port;
    TUIO::TuioClient m_client;
    TouchFrameMaker m_maker;
    TouchPipeline m_pipeline;
    std::string m_captureSummary;
};

} // namespace tuioinspect
