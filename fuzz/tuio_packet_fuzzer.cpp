// libFuzzer target: arbitrary bytes as one datagram to the TUIO client. A broken invariant aborts, so
// libFuzzer keeps the input as a crash.
#include "fuzz/TuioPacketHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TuioPacketHarness harness;
    const std::string fault = harness.run(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "TUIO invariant broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
