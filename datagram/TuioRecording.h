#pragma once

#include "datagram/Datagram.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace datagram {

class FileAppender;

// A recording of received datagrams, each as it came with its arrival time and sender, for replaying a session
// elsewhere or measuring it afterwards. The file format is in docs/RECORDING.md: a header with a mark, a format
// version and (version 2 on) the wall-clock time the recording started, then one record per datagram (arrival
// time in microseconds, length, sender's IPv4 address and port, two bytes kept for what a later version adds,
// and from version 3 how many datagrams the receiving socket dropped since the record before; then the bytes),
// all numbers big-endian. Version 1 files, without the start time and the senders, and version 2 files,
// without the drops, are still read.
//
// Writing: create() opens the file and writes the header; append() or record() add one datagram each, handed
// to the kernel at once (FileAppender: through a shared mapping, no system call per datagram), so a program that
// is killed loses at most the datagram being written. Safe to call from the receiving thread while another
// thread owns the object. Reading: TuioRecordingReader, one record at a time.
class TuioRecording
{
public:
    static constexpr char mark[8] = {'S', 'C', 'R', 'V', 'T', 'U', 'I', 'O'};
    static constexpr std::uint32_t formatVersion = 3;      // what is written
    static constexpr std::uint32_t oldestFormatVersion = 1; // what is still read
    static constexpr std::size_t headerBytes = 24;       // mark, version, 4 reserved bytes, wall-clock start (8)
    // Arrival time (8), length (4), address (4), port (2), 2 reserved, dropped before (4).
    static constexpr std::size_t recordHeaderBytes = 24;
    static constexpr std::size_t versionTwoRecordHeaderBytes = 20; // no drops
    static constexpr std::size_t versionOneHeaderBytes = 16;       // no wall-clock start
    static constexpr std::size_t versionOneRecordHeaderBytes = 12; // no sender
    static constexpr auto largestDatagramBytes = static_cast<std::uint32_t>(maxDatagramBytes);

    struct Datagram
    {
        std::int64_t arrivalUs = 0; // since the recording was created
        Endpoint sender;            // 0.0.0.0:0 where the file does not say (version 1)
        std::vector<char> bytes;
        // Datagrams the recording program's socket dropped between the record before and this one: lost on
        // that machine, not by the tracker or the network. 0 where the file does not say (versions 1 and 2).
        std::uint32_t droppedBefore = 0;

        bool operator==(const Datagram &) const = default;
    };

    // What a file held. On error the datagrams read before the fault are kept; error is one line that names
    // the file and the fault.
    struct Contents
    {
        std::vector<Datagram> datagrams;
        std::string error;

        bool ok() const { return error.empty(); }
    };

    enum class Overwrite { Refuse, Allow };

    // Microseconds from some fixed start; the default is std::chrono::steady_clock.
    using MicrosecondClock = std::function<std::int64_t()>;
    // Microseconds since the Unix epoch; the default is std::chrono::system_clock.
    using WallClock = std::function<std::int64_t()>;

    // The new recording, or nullptr with error set to one line naming the file. With Overwrite::Refuse an
    // existing file is left alone and error ends in "already exists". When the header cannot be written (a
    // full disk) no file is left behind. The header holds wallClock's time of the start.
    static std::unique_ptr<TuioRecording> create(const std::string &path, Overwrite overwrite, std::string &error,
                                                 MicrosecondClock clock = {}, WallClock wallClock = {});
    ~TuioRecording();
    TuioRecording(const TuioRecording &) = delete;
    TuioRecording &operator=(const TuioRecording &) = delete;

    // The file never grows beyond this many bytes: the record that would cross it stops the recording with
    // one line, as a failed write does. 0, the default, sets no limit.
    void setSizeLimit(std::uint64_t bytes);

    // Stamps the datagram with the clock, relative to create().
    void record(const char *data, std::size_t size, const Endpoint &sender, std::uint32_t droppedBefore = 0);
    void append(std::int64_t arrivalUs, const Endpoint &sender, const char *data, std::size_t size,
                std::uint32_t droppedBefore = 0);
    // False once a write failed (disk full, file gone) or the size limit was reached; nothing is written
    // after that.
    bool ok() const;
    std::size_t datagramCount() const;
    const std::string &path() const { return m_path; }

    // The whole file in memory, for small recordings (tests); a replay reads with TuioRecordingReader.
    static Contents read(const std::string &path);
    // The same checks on bytes in memory; name is what the error lines call them.
    static Contents parse(const char *data, std::size_t size, const std::string &name);

private:
    TuioRecording(std::string path, int fd, MicrosecondClock clock);
    void stop(const std::string &reason);

    std::string m_path;
    std::unique_ptr<FileAppender> m_file;
    MicrosecondClock m_clock;
    std::int64_t m_startUs = 0;
    mutable std::mutex m_mutex;
    bool m_ok = true;
    std::size_t m_count = 0;
    std::uint64_t m_bytes = headerBytes;
    std::uint64_t m_limitBytes = 0;
};

// Reads a recording one record at a time, so memory stays that of one datagram however long the file is.
// Each record is checked before its bytes are read: a length no UDP datagram has, or a time past the
// format's range, ends the reading as Damaged. A file that ends inside a record (a kill, a full disk) ends
// as Cut after every complete record. error() is then one line naming the file and the record's number.
class TuioRecordingReader
{
public:
    using Record = TuioRecording::Datagram;

    enum class Status {
        Ok,      // record holds the next datagram
        End,     // the file ended after a complete record
        Cut,     // the file ended inside a record
        Damaged, // a record that cannot be, or the file could not be read
    };

    TuioRecordingReader();
    ~TuioRecordingReader();
    TuioRecordingReader(const TuioRecordingReader &) = delete;
    TuioRecordingReader &operator=(const TuioRecordingReader &) = delete;

    // Opens the file and checks its header; false with error() set when it is no recording this program reads.
    bool open(const std::string &path);
    // The same on bytes in memory, which must outlive the reader; name is what the error lines call them.
    bool openBytes(const char *data, std::size_t size, const std::string &name);

    // The next record. After anything but Ok, every later call returns the same status.
    Status next(Record &record);
    // Ok until the reading ended, then how it ended.
    Status status() const { return m_end; }
    const std::string &error() const { return m_error; }
    // The records returned so far.
    std::size_t recordCount() const { return m_count; }
    // Of an open recording: its format version, and when it started, in microseconds since the Unix epoch
    // (version 2; 0 for version 1, which does not say).
    std::uint32_t version() const { return m_version; }
    std::int64_t wallClockStartUs() const { return m_wallClockStartUs; }

private:
    bool readHeader();
    Status fail(Status status, const std::string &line);
    // At a blank record: the end of a killed writer's recording when only blank room follows.
    // headerSize: the record header of the file's version, read already.
    Status blankFromHere(std::size_t headerSize);

    std::unique_ptr<std::streambuf> m_buffer;
    std::unique_ptr<std::istream> m_in;
    std::string m_name;
    std::string m_error;
    std::size_t m_count = 0;
    Status m_end = Status::Ok;
    std::uint32_t m_version = 0;
    std::int64_t m_wallClockStartUs = 0;
};

} // namespace datagram
