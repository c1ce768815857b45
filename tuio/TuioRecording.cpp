/*
 * Writes received datagrams to a file as timestamped records, and reads such files back. create
 * opens the file, refusing an existing one when asked, writes the mark and the format version, and
 * returns a recording whose clock starts when it is built. record stamps each datagram with the
 * microseconds since then and appends a big-endian arrival time and length, then the bytes,
 * flushing each time. The first failed write stops the recording for good and is reported once.
 * read loads a whole file and parse checks mark, header and version, then walks the records; at
 * the first cut-short or damaged one it stops with an error, keeping the datagrams before it.
 */
#include "tuio/TuioRecording.h"

#include "tuio/FaultReporter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>

namespace TUIO {

namespace {

// The version follows the mark directly.
constexpr std::size_t versionOffset = sizeof TuioRecording::mark;
constexpr std::size_t lengthOffset = 8; // within a record header, after the arrival time
constexpr int bitsPerByte = 8;

// The default clock; a steady clock, so changes to the wall clock do not bend arrival times.
std::int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Most significant byte first: a std::uint32_t of 0x01020304 is written as the bytes 01 02 03 04.
template<typename T>
void putBigEndian(char *out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<char>(value >> (bitsPerByte * (sizeof(T) - 1 - i)));
}

// The inverse of putBigEndian.
template<typename T>
T getBigEndian(const char *in)
{
    T value = 0;
    // The unsigned char cast keeps a signed char byte such as 0x80 from sign-extending into the
    // bits already shifted in.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << bitsPerByte) | static_cast<unsigned char>(in[i]));
    return value;
}

// Reads errno, so it has to be called before anything else that may change it.
std::string systemError()
{
    return std::strerror(errno);
}

} // namespace

// On failure it fills error and returns nullptr; an empty clock means the steady clock.
std::unique_ptr<TuioRecording> TuioRecording::create(const std::string &path, Overwrite overwrite,
                                                     std::string &error, MicrosecondClock clock)
{
    // "x" makes the check and the creation one step, so a file appearing in between is not overwritten.
    std::FILE *file = std::fopen(path.c_str(), overwrite == Overwrite::Refuse ? "wbx" : "wb");
    // EEXIST is what the "x" mode gives when the file is already there.
    if (!file) {
        error = errno == EEXIST ? path + " already exists" : "cannot write " + path + ": " + systemError();
        return nullptr;
    }
    // Zero-initialised, so any header bytes beyond the mark and the version are written as zero.
    char header[headerBytes] = {};
    std::copy(std::begin(mark), std::end(mark), header);
    putBigEndian(header + versionOffset, formatVersion);
    // The header is flushed before a recording is returned; on failure the file is closed and
    // nothing is returned.
    if (std::fwrite(header, 1, headerBytes, file) != headerBytes || std::fflush(file) != 0) {
        error = "cannot write " + path + ": " + systemError();
        std::fclose(file);
        return nullptr;
    }
    if (!clock)
        clock = steadyMicroseconds;
    return std::unique_ptr<TuioRecording>(new TuioRecording(path, file, std::move(clock)));
}

// m_startUs reads m_clock, so m_clock must be declared before m_startUs in the class: members are
// initialised in declaration order, not in this list's order.
TuioRecording::TuioRecording(std::string path, std::FILE *file, MicrosecondClock clock)
    : m_path(std::move(path))
    , m_file(file)
    , m_clock(std::move(clock))
    , m_startUs(m_clock())
{
}

// The recording owns the file; it is closed only here.
TuioRecording::~TuioRecording()
{
    std::fclose(m_file);
}

// Arrival times are relative to creation: created at clock 5,000,000 with a datagram at 5,250,000,
// the record holds 250000.
void TuioRecording::record(const char *data, std::size_t size)
{
    append(m_clock() - m_startUs, data, size);
}

// Takes the arrival time as given; record is the clocked way in.
void TuioRecording::append(std::int64_t arrivalUs, const char *data, std::size_t size)
{
    // No UDP datagram is longer, so no reader would take such a record.
    if (size > largestDatagramBytes)
        return;
    // Serialises writers and the reads of ok() and datagramCount().
    std::lock_guard lock(m_mutex);
    if (!m_ok)
        return;
    char recordHeader[recordHeaderBytes];
    // A clock reading before the start would be negative; it is stored as 0.
    putBigEndian(recordHeader, static_cast<std::uint64_t>(std::max<std::int64_t>(arrivalUs, 0)));
    putBigEndian(recordHeader + lengthOffset, static_cast<std::uint32_t>(size));
    // Flushed per datagram: a program that is killed loses at most the one being written.
    if (std::fwrite(recordHeader, 1, recordHeaderBytes, m_file) != recordHeaderBytes
        || std::fwrite(data, 1, size, m_file) != size || std::fflush(m_file) != 0) {
        // Never set back to true: every later datagram is dropped without another report.
        m_ok = false;
        const std::string reason = systemError(); // before anything else can change errno
        FaultReporter::writeLine(std::cerr, "recording to " + m_path + " stopped: " + reason);
        return;
    }
    // Counts only datagrams written and flushed whole.
    ++m_count;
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

TuioRecording::Contents TuioRecording::read(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Contents contents;
        contents.error = "cannot read " + path + ": " + systemError();
        return contents;
    }
    // The whole file is read into memory before parsing.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only a read error counts here; reaching the end of the file does not.
    if (file.bad()) {
        Contents contents;
        contents.error = "cannot read " + path + ": " + systemError();
        return contents;
    }
    return parse(bytes.data(), bytes.size(), path);
}

// name appears only in the error messages; any block of memory can be parsed.
TuioRecording::Contents TuioRecording::parse(const char *data, std::size_t size, const std::string &name)
{
    Contents contents;
    // An empty input gets its own message rather than the mark mismatch.
    if (size == 0) {
        contents.error = name + " is empty, not a TUIO recording";
        return contents;
    }
    // Compares only as many bytes as exist, so a short input that starts like the mark is called
    // truncated rather than not a recording.
    if (!std::equal(data, data + std::min(size, sizeof mark), mark)) {
        contents.error = name + " is not a TUIO recording (it does not start with the recording mark)";
        return contents;
    }
    if (size < headerBytes) {
        contents.error = name + " is truncated: its header is cut short";
        return contents;
    }
    const auto version = getBigEndian<std::uint32_t>(data + versionOffset);
    if (version != formatVersion) {
        contents.error = name + " is a TUIO recording of format version " + std::to_string(version)
                         + "; this program reads version " + std::to_string(formatVersion);
        return contents;
    }

    std::size_t at = headerBytes;
    while (at < size) {
        // The 1-based number of the record being read, for the messages.
        const std::string which = "datagram " + std::to_string(contents.datagrams.size() + 1);
        const std::size_t left = size - at;
        if (left < recordHeaderBytes) {
            contents.error = name + " is truncated: " + which + " is cut short";
            return contents;
        }
        const auto arrivalUs = getBigEndian<std::uint64_t>(data + at);
        const auto length = getBigEndian<std::uint32_t>(data + at + lengthOffset);
        // Arrival times are stored as std::int64_t, so a value above its maximum is refused rather
        // than wrapped to a negative.
        if (arrivalUs > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            contents.error = name + " is damaged: " + which + " has no valid arrival time";
            return contents;
        }
        if (length > largestDatagramBytes) {
            contents.error = name + " is damaged: " + which + " claims " + std::to_string(length)
                             + " bytes, more than a UDP datagram holds";
            return contents;
        }
        // left was already checked to hold a record header, so this subtraction cannot wrap.
        if (left - recordHeaderBytes < length) {
            contents.error = name + " is truncated: " + which + " is cut short";
            return contents;
        }
        const char *bytes = data + at + recordHeaderBytes;
        // The datagram bytes are copied out of data.
        contents.datagrams.push_back({static_cast<std::int64_t>(arrivalUs), std::vector<char>(bytes, bytes + length)});
        // Moves past the header and the payload to the next record.
        at += recordHeaderBytes + length;
    }
    return contents;
}

} // namespace TUIO
