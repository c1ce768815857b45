#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Hands arbitrary bytes to the correction file reader and checks what it says: a refusal is one line, and a
// correction it accepts is usable on the whole surface and reads back the same once written. Shared by the
// fuzz target and the corpus replay test.
class CorrectionFileHarness
{
public:
    // Empty when every invariant held, otherwise the first one that broke.
    std::string run(const std::uint8_t *data, std::size_t size);
};
