// libFuzzer target: arbitrary bytes as a file for tuio-inspect, through the reader, the TUIO client, the
// analysis and the report (see TrackerFileHarness). A broken check aborts, so libFuzzer keeps the input.
#include "fuzz/TrackerFileHarness.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Drawing the report takes a hundred times as long as the rest: it is drawn for one input in this many, chosen
// by the input's bytes so that a crash is found again with the same input. The corpus replay draws it for all.
constexpr std::uint32_t reportEvery = 32;

std::uint32_t fnv1a(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t hash = 2166136261U;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619U;
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The report's charts are widgets; they are drawn offscreen, never shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string fault = TrackerFileHarness().run(data, size, fnv1a(data, size) % reportEvery == 0);
    if (!fault.empty()) {
        std::fprintf(stderr, "tuio-inspect check broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
