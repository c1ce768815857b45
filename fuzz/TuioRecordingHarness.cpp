/*
 * Reads the bytes one record at a time and stops at the first broken promise. Records must fit a
 * UDP datagram and have non-negative arrival times, and the reader's count must match what was
 * read. A further read must repeat the final status, and an error line must appear exactly when
 * the reading stopped on a fault. That line must name the file on one line and the failing record,
 * and whole-file parsing must give the same records and error.
 */
#include "fuzz/TuioRecordingHarness.h"

#include "datagram/TuioRecording.h"

#include <vector>

namespace {

// Both readers get this name, and every error line must contain it.
const std::string name = "fuzzed.tuiorec";

} // namespace

std::string TuioRecordingHarness::run(const std::uint8_t *data, std::size_t size)
{
    using Status = datagram::TuioRecordingReader::Status;
    const auto *bytes = reinterpret_cast<const char *>(data);
    datagram::TuioRecordingReader reader;
    std::vector<datagram::TuioRecording::Datagram> records;
    // Ends as the final status: the loop's stopping status when opening works, otherwise the
    // status after the failed open, which must then be a fault.
    Status status = reader.status();
    if (reader.openBytes(bytes, size, name)) {
        datagram::TuioRecording::Datagram record;
        while ((status = reader.next(record)) == Status::Ok) {
            if (record.bytes.size() > datagram::TuioRecording::largestDatagramBytes)
                return "a record longer than a UDP datagram";
            if (record.arrivalUs < 0)
                return "a record with a negative arrival time";
            records.push_back(record);
        }
        if (records.size() != reader.recordCount())
            return "the record count differs from the records read";
    } else if (status = reader.status(); status == Status::Ok || status == Status::End) {
        return "an unopened recording that claims no fault";
    }
    datagram::TuioRecording::Datagram after;
    if (reader.next(after) != status)
        return "the end of the reading did not stay";
    if ((status == Status::End) != reader.error().empty())
        return "an error line without a fault, or a fault without one";
    if (!reader.error().empty() && (reader.error().find(name) == std::string::npos
                                    || reader.error().find('\n') != std::string::npos))
        return "an error line that does not name the file on one line";
    // The failing record is the one after the last read; after three records the line must contain
    // "datagram 4". A fault before any record escapes this check.
    if (status != Status::End && !records.empty()
        && reader.error().find("datagram " + std::to_string(records.size() + 1)) == std::string::npos)
        return "an error line that does not name the faulty record: " + reader.error();

    const datagram::TuioRecording::Contents whole = datagram::TuioRecording::parse(bytes, size, name);
    if (whole.datagrams != records || whole.error != reader.error())
        return "the whole-file reader disagrees with the record reader";
    return {};
}
