/*
 * Plays a packet capture, from a file or from memory, as a stream of datagrams. open and
 * openMemory create the reader and keep its error text when they fail. run then pulls each
 * datagram from the reader, counts it, and hands it to the sink, until the capture ends or a read
 * fails.
 */
#include "datagram/CaptureSource.h"

namespace datagram {

bool CaptureSource::open(const std::string &path, int port)
{
    m_reader = PacketCaptureReader::open(path, port, m_error);
    return m_reader != nullptr;
}

bool CaptureSource::openMemory(const char *data, std::size_t size, const std::string &name, int port)
{
    m_reader = PacketCaptureReader::openMemory(data, size, name, port, m_error);
    return m_reader != nullptr;
}

bool CaptureSource::run(DatagramSink &sink)
{
    if (!m_reader)
        return false;
    PacketCaptureReader::Datagram captured;
    for (;;) {
        const PacketCaptureReader::Outcome outcome = m_reader->next(captured);
        // Reaching the end is success, even when no datagram was read.
        if (outcome == PacketCaptureReader::Outcome::End)
            return true;
        if (outcome == PacketCaptureReader::Outcome::Error) {
            m_error = m_reader->error();
            return false;
        }
        ++m_datagrams;
        // Each datagram is marked as coming from a capture, and its capture time fills both time
        // fields.
        sink.datagram(Datagram{captured.data, captured.size, captured.sender, transport::capture, captured.captureUs,
                               captured.captureUs});
    }
}

} // namespace datagram
