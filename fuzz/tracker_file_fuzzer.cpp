// libFuzzer target: arbitrary bytes as a file for tuio-inspect, through the reader, the TUIO client, the
// analysis and the report (see TrackerFileHarness). A broken check aborts, so libFuzzer keeps the input.
#include "fuzz/TrackerFileHarness.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The report's charts are widgets; they are drawn offscreen, never shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string fault = TrackerFileHarness().run(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "tuio-inspect check broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
