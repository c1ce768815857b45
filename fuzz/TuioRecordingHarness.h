#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads arbitrary bytes as a recording, one record at a time as a replay does, and checks what the reader
// promises: no record longer than a UDP datagram, an end that stays, one error line naming the record, and
// the same records and line from the whole-file reader. Shared by the fuzz target and the corpus replay test.
class TuioRecordingHarness
{
public:
    // Empty when every promise held, otherwise the first one that broke.
    std::string run(const std::uint8_t *data, std::size_t size);
};
