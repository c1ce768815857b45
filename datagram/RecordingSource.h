#pragma once

#include "datagram/DatagramSource.h"
#include "datagram/TuioRecording.h"

#include <cstddef>
#include <string>

namespace datagram {

// A recording as a source: its datagrams at their recorded arrival times, with the wall-clock times its
// header makes of them (version 2), and their senders where the file names them (version 1 does not).
class RecordingSource final : public DatagramSource
{
public:
    // False with error() set when the file is no recording this program reads.
    bool open(const std::string &path);
    // The same on bytes in memory, which must outlive the source.
    bool openBytes(const char *data, std::size_t size, const std::string &name);

    // False when the file was cut or damaged after the datagrams handed out.
    bool run(DatagramSink &sink) override;
    const std::string &error() const override { return m_reader.error(); }

    const TuioRecordingReader &reader() const { return m_reader; }

private:
    TuioRecordingReader m_reader;
};

} // namespace datagram
