#pragma once

#include <cstddef>
#include <cstdint>

// Holds one datagram so that its last byte ends where an inaccessible page begins. oscpack comes from the
// system and is not built with AddressSanitizer, so a read past the datagram inside it would go unseen;
// here it faults at once instead. The start stays 4-byte aligned, as a receive buffer's is, so a datagram
// whose size is not a multiple of four leaves at most three readable bytes after it.
class GuardedBuffer
{
public:
    GuardedBuffer() = default;
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;
    ~GuardedBuffer();

    // Copies size bytes in and returns where they now start; valid until the next place.
    const char *place(const std::uint8_t *data, std::size_t size);

private:
    void reserve(std::size_t size);

    char *m_mapping = nullptr;
    std::size_t m_mappingBytes = 0;
    std::size_t m_usableBytes = 0; // the accessible part in front of the guard page
};
