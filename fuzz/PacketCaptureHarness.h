#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads arbitrary bytes as a packet capture, hands every datagram found to a fresh TUIO client with a
// TuioInvariantListener, and checks what the reader says of itself. Shared by the fuzz target and the corpus
// replay test.
class PacketCaptureHarness
{
public:
    // Empty when every invariant held, otherwise the first one that broke.
    std::string run(const std::uint8_t *data, std::size_t size);
};
