#pragma once

#include "datagram/DatagramSource.h"
#include "datagram/PacketCaptureReader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace datagram {

// A packet capture as a source: its IPv4 UDP datagrams to one port, stamped with their capture times, which
// are wall-clock times and serve as the steady times too.
class CaptureSource final : public DatagramSource
{
public:
    // False with error() set when the file is no capture the reader takes.
    bool open(const std::string &path, int port);
    bool openMemory(const char *data, std::size_t size, const std::string &name, int port);

    bool run(DatagramSink &sink) override;
    const std::string &error() const override { return m_error; }

    // The datagrams handed out, and the reader for its packet counts; null before a successful open.
    std::uint64_t datagramCount() const { return m_datagrams; }
    const PacketCaptureReader *reader() const { return m_reader.get(); }

private:
    std::unique_ptr<PacketCaptureReader> m_reader;
    std::string m_error;
    std::uint64_t m_datagrams = 0;
};

} // namespace datagram
