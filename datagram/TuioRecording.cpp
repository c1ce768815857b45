#include "datagram/TuioRecording.h"

#include "datagram/FaultReporter.h"
#include "datagram/FileAppender.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace datagram {

namespace {

constexpr std::size_t versionOffset = sizeof TuioRecording::mark;
constexpr std::size_t wallClockOffset = 16; // in a version 2 header, after the mark, version and reserved bytes
// Within a record header:
constexpr std::size_t lengthOffset = 8; // after the arrival time
constexpr std::size_t addressOffset = 12;
constexpr std::size_t portOffset = 16;
constexpr std::size_t droppedOffset = 20; // version 3 on, after the port and two reserved bytes
constexpr int bitsPerByte = 8;

std::int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t systemMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

template<typename T>
void putBigEndian(char *out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<char>(value >> (bitsPerByte * (sizeof(T) - 1 - i)));
}

template<typename T>
T getBigEndian(const char *in)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << bitsPerByte) | static_cast<unsigned char>(in[i]));
    return value;
}

std::string systemError()
{
    return std::strerror(errno);
}

} // namespace

std::unique_ptr<TuioRecording> TuioRecording::create(const std::string &path, Overwrite overwrite,
                                                     std::string &error, MicrosecondClock clock, WallClock wallClock)
{
    if (!wallClock)
        wallClock = systemMicroseconds;
    // O_EXCL makes the check and the creation one step, so a file appearing in between is not overwritten.
    // Read and write: the appender writes a regular file through a mapping.
    const int createFlags = O_RDWR | O_CREAT | O_CLOEXEC | (overwrite == Overwrite::Refuse ? O_EXCL : O_TRUNC);
    constexpr mode_t newFileMode = 0666; // less the umask, as for any file a program writes
    int fd = ::open(path.c_str(), createFlags, newFileMode);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), (createFlags & ~O_RDWR) | O_WRONLY, newFileMode); // a device only writable
    if (fd < 0) {
        error = errno == EEXIST ? path + " already exists" : "cannot write " + path + ": " + systemError();
        return nullptr;
    }
    char header[headerBytes] = {};
    std::copy(std::begin(mark), std::end(mark), header);
    putBigEndian(header + versionOffset, formatVersion);
    // Before the Unix epoch only on a badly set clock; the format keeps the start at 0 or later.
    putBigEndian(header + wallClockOffset, static_cast<std::uint64_t>(std::max<std::int64_t>(wallClock(), 0)));
    const ssize_t written = ::write(fd, header, headerBytes);
    if (written != static_cast<ssize_t>(headerBytes)) {
        if (written >= 0)
            errno = ENOSPC; // a short write of 24 bytes: the disk took what it had
        error = "cannot write " + path + ": " + systemError();
        // An empty file left on a full disk would refuse the next start with "already exists". Only a regular
        // file is removed: with --force the path may be a device such as /dev/full.
        struct stat info {};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        ::close(fd);
        if (regular)
            std::remove(path.c_str());
        return nullptr;
    }
    if (!clock)
        clock = steadyMicroseconds;
    return std::unique_ptr<TuioRecording>(new TuioRecording(path, fd, std::move(clock)));
}

TuioRecording::TuioRecording(std::string path, int fd, MicrosecondClock clock)
    : m_path(std::move(path))
    , m_file(std::make_unique<FileAppender>(fd, headerBytes, 0))
    , m_clock(std::move(clock))
    , m_startUs(m_clock())
{
}

TuioRecording::~TuioRecording() = default;

void TuioRecording::setSizeLimit(std::uint64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_limitBytes = bytes;
    m_file->setLimit(bytes);
}

void TuioRecording::record(const char *data, std::size_t size, const Endpoint &sender, std::uint32_t droppedBefore)
{
    append(m_clock() - m_startUs, sender, data, size, droppedBefore);
}

void TuioRecording::append(std::int64_t arrivalUs, const Endpoint &sender, const char *data, std::size_t size,
                           std::uint32_t droppedBefore)
{
    // No UDP datagram is longer, so no reader would take such a record.
    if (size > largestDatagramBytes)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_ok)
        return;
    const std::uint64_t recordBytes = recordHeaderBytes + size;
    if (m_limitBytes != 0 && m_bytes + recordBytes > m_limitBytes) {
        stop("it reached its size limit of " + std::to_string(m_limitBytes) + " bytes (--record-limit)");
        return;
    }
    char recordHeader[recordHeaderBytes] = {};
    putBigEndian(recordHeader, static_cast<std::uint64_t>(std::max<std::int64_t>(arrivalUs, 0)));
    putBigEndian(recordHeader + lengthOffset, static_cast<std::uint32_t>(size));
    putBigEndian(recordHeader + addressOffset, sender.address);
    putBigEndian(recordHeader + portOffset, sender.port);
    putBigEndian(recordHeader + droppedOffset, droppedBefore);
    // In the kernel's hands when this returns: a program that is killed loses at most the one being written.
    std::string error;
    if (!m_file->append(recordHeader, recordHeaderBytes, data, size, error)) {
        stop(error);
        return;
    }
    m_bytes += recordBytes;
    ++m_count;
}

void TuioRecording::stop(const std::string &reason)
{
    m_ok = false;
    m_file->close(); // the file ends after the last whole record at once, not only at exit
    FaultReporter::writeLine(std::cerr, "recording to " + m_path + " stopped: " + reason);
}

bool TuioRecording::ok() const
{
    std::lock_guard lock(m_mutex);
    return m_ok;
}

std::size_t TuioRecording::datagramCount() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

namespace {

TuioRecording::Contents readAll(TuioRecordingReader &reader, bool opened)
{
    TuioRecording::Contents contents;
    if (!opened) {
        contents.error = reader.error();
        return contents;
    }
    TuioRecording::Datagram datagram;
    TuioRecordingReader::Status status;
    while ((status = reader.next(datagram)) == TuioRecordingReader::Status::Ok)
        contents.datagrams.push_back(datagram);
    contents.error = reader.error();
    return contents;
}

} // namespace

TuioRecording::Contents TuioRecording::read(const std::string &path)
{
    TuioRecordingReader reader;
    const bool opened = reader.open(path);
    return readAll(reader, opened);
}

TuioRecording::Contents TuioRecording::parse(const char *data, std::size_t size, const std::string &name)
{
    TuioRecordingReader reader;
    const bool opened = reader.openBytes(data, size, name);
    return readAll(reader, opened);
}

namespace {

// Bytes in memory as a stream, without a copy.
class MemoryBuffer : public std::streambuf
{
public:
    MemoryBuffer(const char *data, std::size_t size)
    {
        char *begin = const_cast<char *>(data); // only ever read
        setg(begin, begin, begin + size);
    }
};

} // namespace

TuioRecordingReader::TuioRecordingReader() = default;
TuioRecordingReader::~TuioRecordingReader() = default;

bool TuioRecordingReader::open(const std::string &path)
{
    m_name = path;
    auto file = std::make_unique<std::filebuf>();
    if (!file->open(path, std::ios::in | std::ios::binary)) {
        fail(Status::Damaged, "cannot read " + path + ": " + systemError());
        return false;
    }
    m_buffer = std::move(file);
    m_in = std::make_unique<std::istream>(m_buffer.get());
    return readHeader();
}

bool TuioRecordingReader::openBytes(const char *data, std::size_t size, const std::string &name)
{
    m_name = name;
    m_buffer = std::make_unique<MemoryBuffer>(data, size);
    m_in = std::make_unique<std::istream>(m_buffer.get());
    return readHeader();
}

bool TuioRecordingReader::readHeader()
{
    // The version 1 header first; version 2 adds the wall-clock start after it.
    char header[TuioRecording::headerBytes];
    m_in->read(header, TuioRecording::versionOneHeaderBytes);
    const auto got = static_cast<std::size_t>(m_in->gcount());
    if (m_in->bad()) {
        fail(Status::Damaged, "cannot read " + m_name + ": " + systemError());
        return false;
    }
    if (got == 0) {
        fail(Status::Damaged, m_name + " is empty, not a TUIO recording");
        return false;
    }
    if (!std::equal(header, header + std::min(got, sizeof TuioRecording::mark), TuioRecording::mark)) {
        fail(Status::Damaged, m_name + " is not a TUIO recording (it does not start with the recording mark)");
        return false;
    }
    const std::string cut = m_name + " is truncated: its header is cut short";
    if (got < TuioRecording::versionOneHeaderBytes) {
        fail(Status::Cut, cut);
        return false;
    }
    const auto version = getBigEndian<std::uint32_t>(header + versionOffset);
    if (version < TuioRecording::oldestFormatVersion || version > TuioRecording::formatVersion) {
        fail(Status::Damaged, m_name + " is a TUIO recording of format version " + std::to_string(version)
                                  + "; this program reads versions " + std::to_string(TuioRecording::oldestFormatVersion)
                                  + " to " + std::to_string(TuioRecording::formatVersion));
        return false;
    }
    m_version = version;
    if (version == 1)
        return true;
    const std::size_t rest = TuioRecording::headerBytes - TuioRecording::versionOneHeaderBytes;
    m_in->read(header + TuioRecording::versionOneHeaderBytes, static_cast<std::streamsize>(rest));
    if (m_in->bad()) {
        fail(Status::Damaged, "cannot read " + m_name + ": " + systemError());
        return false;
    }
    if (static_cast<std::size_t>(m_in->gcount()) < rest) {
        fail(Status::Cut, cut);
        return false;
    }
    const auto startUs = getBigEndian<std::uint64_t>(header + wallClockOffset);
    if (startUs > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        fail(Status::Damaged, m_name + " is damaged: its start time is not valid");
        return false;
    }
    m_wallClockStartUs = static_cast<std::int64_t>(startUs);
    return true;
}

TuioRecordingReader::Status TuioRecordingReader::fail(Status status, const std::string &line)
{
    m_end = status;
    m_error = line;
    return status;
}

TuioRecordingReader::Status TuioRecordingReader::blankFromHere(std::size_t headerSize)
{
    // The record being written may have its body and the end of its head in place; beyond one record's length
    // nothing was written.
    const std::string which = "datagram " + std::to_string(m_count + 1);
    const std::uint64_t longestRecord = headerSize + TuioRecording::largestDatagramBytes;
    std::uint64_t position = headerSize; // from where the blank record begins
    char rest[4096];
    do {
        m_in->read(rest, sizeof rest);
        if (m_in->bad())
            return fail(Status::Damaged, "cannot read " + m_name + ": " + systemError());
        const auto got = static_cast<std::uint64_t>(m_in->gcount());
        // What of this block lies past the longest record the blank one could have been.
        const std::uint64_t from = position >= longestRecord ? 0 : std::min(got, longestRecord - position);
        if (std::any_of(rest + from, rest + got, [](char c) { return c != 0; }))
            return fail(Status::Damaged, m_name + " is damaged: " + which + " is blank, and more follows");
        position += got;
    } while (m_in->gcount() == static_cast<std::streamsize>(sizeof rest));
    return fail(Status::Cut, m_name + " is truncated: " + which + " was never written (its recorder was stopped)");
}

TuioRecordingReader::Status TuioRecordingReader::next(Record &record)
{
    if (m_end != Status::Ok)
        return m_end;
    if (!m_in)
        return fail(Status::Damaged, "no recording is open");
    // Made only for an error line: a replay reads millions of records.
    const auto which = [this] { return "datagram " + std::to_string(m_count + 1); };
    const auto cut = [&] { return m_name + " is truncated: " + which() + " is cut short"; };
    const std::size_t headerSize = m_version == 1   ? TuioRecording::versionOneRecordHeaderBytes
                                   : m_version == 2 ? TuioRecording::versionTwoRecordHeaderBytes
                                                    : TuioRecording::recordHeaderBytes;
    char header[TuioRecording::recordHeaderBytes];
    m_in->read(header, static_cast<std::streamsize>(headerSize));
    const auto got = static_cast<std::size_t>(m_in->gcount());
    if (m_in->bad())
        return fail(Status::Damaged, "cannot read " + m_name + ": " + systemError());
    if (got == 0) {
        m_end = Status::End;
        return m_end;
    }
    if (got < headerSize)
        return fail(Status::Cut, cut());
    // A writer that was killed leaves the room it had reserved blank, the record it was writing among it.
    if (m_version != 1 && std::all_of(header, header + FileAppender::committedHeadBytes, [](char c) { return c == 0; }))
        return blankFromHere(headerSize);

    const auto arrivalUs = getBigEndian<std::uint64_t>(header);
    const auto length = getBigEndian<std::uint32_t>(header + lengthOffset);
    if (arrivalUs > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(Status::Damaged, m_name + " is damaged: " + which() + " has no valid arrival time");
    // Checked before it sizes the buffer: a damaged length must not allocate what no datagram needs.
    if (length > TuioRecording::largestDatagramBytes)
        return fail(Status::Damaged, m_name + " is damaged: " + which() + " claims " + std::to_string(length)
                                         + " bytes, more than a UDP datagram holds");
    record.arrivalUs = static_cast<std::int64_t>(arrivalUs);
    record.sender = {};
    if (m_version != 1) {
        record.sender.address = getBigEndian<std::uint32_t>(header + addressOffset);
        record.sender.port = getBigEndian<std::uint16_t>(header + portOffset);
    }
    record.droppedBefore = m_version >= 3 ? getBigEndian<std::uint32_t>(header + droppedOffset) : 0;
    record.bytes.resize(length);
    m_in->read(record.bytes.data(), static_cast<std::streamsize>(length));
    if (m_in->bad())
        return fail(Status::Damaged, "cannot read " + m_name + ": " + systemError());
    if (static_cast<std::size_t>(m_in->gcount()) < length)
        return fail(Status::Cut, cut());
    ++m_count;
    return Status::Ok;
}

} // namespace datagram
