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
        // The format takes arrivals up to 2^63 - 1 us, which a replay only waits for; a wall-clock time past any
        // clock's (and the sum that would overflow on the way) is not known.
        const bool wallKnown = wallStartUs != 0 && wallStartUs <= latestWallClockUs &&
                               record.arrivalUs <= latestWallClockUs - wallStartUs;
        Datagram datagram{record.bytes.data(), record.bytes.size(), std::nullopt, transport::recording,
                          record.arrivalUs, wallKnown ? wallStartUs + record.arrivalUs : 0, droppedHere};
        // Version 1 names no senders: its datagrams are one local source, as when they were recorded alone.
        if (record.sender.address != 0 || record.sender.port != 0)
            datagram.sender = record.sender;
        sink.datagram(datagram);
    }
    return m_reader.status() == TuioRecordingReader::Status::End;
}

} // namespace datagram
