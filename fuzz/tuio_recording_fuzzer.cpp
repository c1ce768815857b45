// libFuzzer target: arbitrary bytes as a recording file, read record by record. A broken promise aborts, so
// libFuzzer keeps the input as a crash; a length that sized a buffer unchecked would show as an allocation
// beyond -rss_limit_mb.
#include "fuzz/TuioRecordingHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string fault = TuioRecordingHarness().run(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "recording reader promise broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
