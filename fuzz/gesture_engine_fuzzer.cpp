// libFuzzer target: arbitrary touch scripts (see GestureEngineHarness) played on the gesture engine.
// A broken invariant aborts, so libFuzzer keeps the input as a crash.
#include "fuzz/GestureEngineHarness.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The press timer is a QTimer, which wants an application object on its thread.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    GestureEngineHarness harness;
    const std::string fault = harness.run(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "gesture engine invariant broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
