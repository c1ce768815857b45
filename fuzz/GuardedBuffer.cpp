/*
 * Keeps one anonymous mapping whose final page is made inaccessible, and place copies each
 * datagram in so that it ends at most three zeroed padding bytes before that page. reserve
 * replaces the mapping only when a larger datagram needs more room.
 */
#include "fuzz/GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t datagramAlignmentBytes = 4;

std::size_t pageBytes()
{
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

} // namespace

GuardedBuffer::~GuardedBuffer()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingBytes);
}

const char *GuardedBuffer::place(const std::uint8_t *data, std::size_t size)
{
    reserve(size);
    // Pads to a multiple of 4 so the start stays 4-byte aligned: size 10 gets 2 padding bytes and
    // starts 12 bytes before the guard page.
    const std::size_t padding = (datagramAlignmentBytes - size % datagramAlignmentBytes) % datagramAlignmentBytes;
    char *start = m_mapping + m_usableBytes - size - padding;
    if (size > 0)
        std::memcpy(start, data, size);
    std::memset(start + size, 0, padding);
    return start;
}

void GuardedBuffer::reserve(std::size_t size)
{
    const std::size_t page = pageBytes();
    // Rounds size plus the alignment up to whole pages: with 4096-byte pages, a 5000-byte datagram
    // needs 8192.
    const std::size_t needed = (size + datagramAlignmentBytes + page - 1) / page * page;
    if (needed <= m_usableBytes)
        return;
    if (m_mapping)
        munmap(m_mapping, m_mappingBytes);
    // The one extra page is the guard, made PROT_NONE just past the usable bytes.
    m_mappingBytes = needed + page;
    void *mapping = mmap(nullptr, m_mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without memory there is nothing to test; stopping loudly beats testing something else.
    if (mapping == MAP_FAILED || mprotect(static_cast<char *>(mapping) + needed, page, PROT_NONE) != 0)
        std::abort();
    m_mapping = static_cast<char *>(mapping);
    m_usableBytes = needed;
}
