#include "datagram/RecordingSource.h"

namespace datagram {

bool RecordingSource::open(const std::string &path)
{
    return m_reader.open(path);
}

bool RecordingSource::openBytes(const char *data, std::size_t size, const std::string &name)
{
    return m_reader.openBytes(data, size, name);
}

bool RecordingSource::run(DatagramSink &sink)
{
    const std::int64_t wallStartUs = m_reader.wallClockStartUs();
    TuioRecordingReader::Record record; // one buffer for the whole file
    std::uint64_t droppedHere = 0;
    while (m_reader.next(record) == TuioRecordingReader::Status::Ok) {
        droppedHere += record.droppedBefore;
        Datagram datagram{record.bytes.data(), record.bytes.size(), std::nullopt, transport::recording,
                          record.arrivalUs, wallStartUs != 0 ? wallStartUs + record.arrivalUs : 0, droppedHere};
        // Version 1 names no senders: its datagrams are one local source, as when they were recorded alone.
        if (record.sender.address != 0 || record.sender.port != 0)
            datagram.sender = record.sender;
        sink.datagram(datagram);
    }
    return m_reader.status() == TuioRecordingReader::Status::End;
}

} // namespace datagram
