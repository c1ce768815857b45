// libFuzzer target: arbitrary bytes as a correction file. A broken invariant aborts, so libFuzzer keeps the
// input as a crash.
#include "fuzz/CorrectionFileHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CorrectionFileHarness harness;
    const std::string fault = harness.run(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "correction file invariant broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
