#include "datagram/FileAppender.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace datagram {

namespace {

std::uint64_t chunkStart(std::uint64_t offset)
{
    return offset / FileAppender::chunkBytes * FileAppender::chunkBytes;
}

// The 16 bytes in one store, which no signal can divide: the instant a program dies falls before it or after.
void storeCommitted(char *to, const char *from)
{
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
#else
    // Compilers make one paired store of a 16-byte copy on the 64-bit targets without SSE2 (AArch64's stp).
    std::memcpy(to, from, FileAppender::committedHeadBytes);
#endif
}

} // namespace

FileAppender::FileAppender(int fd, std::uint64_t sizeBytes, std::uint64_t limitBytes)
    : m_fd(fd), m_sizeBytes(sizeBytes), m_limitBytes(limitBytes), m_reservedTo(sizeBytes)
{
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    m_mapped = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags != -1 && (flags & O_ACCMODE) == O_RDWR;
}

FileAppender::~FileAppender()
{
    close();
}

bool FileAppender::append(const char *head, std::size_t headBytes, const char *body, std::size_t bodyBytes,
                          std::string &error)
{
    if (m_fd < 0) {
        error = "the file is closed";
        return false;
    }
    if (!m_mapped) {
        iovec pieces[2] = {{const_cast<char *>(head), headBytes}, {const_cast<char *>(body), bodyBytes}};
        // One call, all of it at once for a file; a pipe may take it in parts.
        std::size_t left = headBytes + bodyBytes;
        int first = 0;
        while (left > 0) {
            const ssize_t written = ::writev(m_fd, pieces + first, 2 - first);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                error = std::strerror(errno);
                return false;
            }
            left -= static_cast<std::size_t>(written);
            for (auto done = static_cast<std::size_t>(written); done > 0 && first < 2;) {
                const std::size_t taken = std::min(done, pieces[first].iov_len);
                pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + taken;
                pieces[first].iov_len -= taken;
                done -= taken;
                if (pieces[first].iov_len == 0)
                    ++first;
            }
        }
        m_sizeBytes += headBytes + bodyBytes;
        return true;
    }
    const std::uint64_t start = m_sizeBytes;
    const std::uint64_t end = start + headBytes + bodyBytes;
    if (!(m_mapping && start >= m_mappedFrom && end <= m_mappedTo) && !mapChunkAt(start, error))
        return false;
    if (end > m_mappedTo) {
        error = "no room reserved for it";
        return false;
    }
    // Body first, the head's tail next, its first bytes last: until then the record reads as never begun.
    if (bodyBytes > 0) // an empty datagram may come without a buffer
        std::memcpy(at(start + headBytes), body, bodyBytes);
    std::memcpy(at(start + committedHeadBytes), head + committedHeadBytes, headBytes - committedHeadBytes);
    storeCommitted(at(start), head);
    m_sizeBytes = end;
    return true;
}

bool FileAppender::mapChunkAt(std::uint64_t offset, std::string &error)
{
    // A window of two chunks from the one the record starts in holds any record: none is larger than one.
    const std::uint64_t from = chunkStart(offset);
    const std::uint64_t to = from + 2 * chunkBytes;
    std::uint64_t reserveTo = to;
    if (m_limitBytes != 0 && reserveTo > m_limitBytes)
        reserveTo = std::max(m_limitBytes, m_sizeBytes);
    if (reserveTo > m_reservedTo) {
        // Room taken on the disk now, so that a full disk is an error here, not a fault when a page is written.
        const int failed = ::posix_fallocate(m_fd, static_cast<off_t>(m_reservedTo),
                                             static_cast<off_t>(reserveTo - m_reservedTo));
        if (failed != 0) {
            error = std::strerror(failed);
            return false;
        }
        m_reservedTo = reserveTo;
    }
    unmap();
    void *mapping = ::mmap(nullptr, to - from, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, static_cast<off_t>(from));
    if (mapping == MAP_FAILED) {
        error = std::strerror(errno);
        return false;
    }
    m_mapping = static_cast<char *>(mapping);
    m_mappedFrom = from;
    // Only what is reserved may be written: a page past the end of the file faults.
    m_mappedTo = std::min(to, m_reservedTo);
    return true;
}

void FileAppender::unmap()
{
    if (m_mapping)
        ::munmap(m_mapping, 2 * chunkBytes);
    m_mapping = nullptr;
    m_mappedFrom = m_mappedTo = 0;
}

void FileAppender::close()
{
    if (m_fd < 0)
        return;
    unmap();
    if (m_mapped && m_reservedTo > m_sizeBytes)
        (void)::ftruncate(m_fd, static_cast<off_t>(m_sizeBytes));
    ::close(m_fd);
    m_fd = -1;
}

} // namespace datagram
