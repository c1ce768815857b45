#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Hands arbitrary bytes to a fresh TUIO client as one datagram, with a TuioInvariantListener registered, and
// checks the client's lists afterwards. Shared by the fuzz target and the corpus replay test.
class TuioPacketHarness
{
public:
    // Empty when every invariant held, otherwise the first one that broke.
    std::string run(const std::uint8_t *data, std::size_t size);
};
