// libFuzzer target: arbitrary bytes as a packet capture for tuio-inspect's reader, and its datagrams to the
// TUIO client. A broken invariant aborts, so libFuzzer keeps the input as a crash.
#include "fuzz/PacketCaptureHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string fault = PacketCaptureHarness().run(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "capture invariant broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
