#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs arbitrary bytes through the whole of what tuio-inspect does with a file: the recording or capture
// reader, the TUIO client, the tracker analysis, the table, the JSON and the HTML report. Checks that a
// refusal or an early end is one line naming the file, and that every figure is one a real session could
// give: finite, in order (min, median, p95, max), counts that fit one another, times within what a file's
// clock can span. Needs a QApplication, as the report's charts are drawn with widgets. Shared by the fuzz
// target and the corpus replay test.
class TrackerFileHarness
{
public:
    // The report is drawn for at most this many sources: drawing is by far the slowest part, and every
    // source's figures still go through the table and the JSON.
    static constexpr std::size_t sourcesDrawn = 3;

    // Empty when every check held, otherwise the first one that broke. Without drawReport everything but the
    // report's drawing runs.
    std::string run(const std::uint8_t *data, std::size_t size, bool drawReport = true);
};
