#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace datagram {

// Appends records to a file with as few system calls as the promise of a recording allows: a program that is
// killed loses at most the record being appended. A killed program keeps what the kernel holds, and the kernel
// holds what is copied into a shared mapping of the file the moment it is copied; so a regular file is
// written through such a mapping, grown (its room reserved on the disk) a chunk at a time: a system call per
// chunk, none per record. Each record's body is copied first and its head last, the head's first 16 bytes in
// one store, so a record whose head is still blank was never finished; the reader takes a blank head as the
// end. The room not yet filled is cut off again when the appender is closed. Anything else (a pipe, a device)
// gets one write() per record.
//
// Not thread-safe: its owner serializes the calls.
class FileAppender
{
public:
    static constexpr std::size_t chunkBytes = std::size_t{1} << 20;
    static constexpr std::size_t committedHeadBytes = 16; // stored last, in one piece

    // Takes over fd, open for reading and writing, whose first sizeBytes are written already. Room is never
    // reserved beyond limitBytes (0: no limit), which the owner keeps the records within.
    FileAppender(int fd, std::uint64_t sizeBytes, std::uint64_t limitBytes);
    ~FileAppender();
    FileAppender(const FileAppender &) = delete;
    FileAppender &operator=(const FileAppender &) = delete;

    void setLimit(std::uint64_t limitBytes) { m_limitBytes = limitBytes; }

    // Appends head (at least committedHeadBytes) and body as one record. False with error set when the file
    // cannot take it (a full disk); nothing of it counts then, and the file ends after the records before.
    bool append(const char *head, std::size_t headBytes, const char *body, std::size_t bodyBytes, std::string &error);
    // Cuts the unfilled room off and closes the file; what append() does after is refused.
    void close();

private:
    bool mapChunkAt(std::uint64_t offset, std::string &error);
    void unmap();
    char *at(std::uint64_t offset) const { return m_mapping + (offset - m_mappedFrom); }

    int m_fd = -1;
    bool m_mapped = false; // a regular file, written through the mapping
    std::uint64_t m_sizeBytes = 0;
    std::uint64_t m_limitBytes = 0;
    char *m_mapping = nullptr;
    std::uint64_t m_mappedFrom = 0;
    std::uint64_t m_mappedTo = 0;
    std::uint64_t m_reservedTo = 0;
};

} // namespace datagram
