/*
 * Reads the bytes as a tracker file named fuzzed-file through TrackerFileAnalysis, then checks
 * each stage in turn. The stages are the refusal or early-end note, the one-line capture summary,
 * the run and per-source figures, the table, a JSON round trip, the series count and, when asked,
 * the HTML report's charts. Each check returns at the first failure with a line saying what broke.
 * The limits on times come from datagram::latestWallClockUs and the offset of the NTP era, so no
 * figure may exceed what a file's timestamps can span.
 */
#include "fuzz/TrackerFileHarness.h"

#include "report/TrackerReport.h"
#include "datagram/Datagram.h"
#include "tools/TrackerFileAnalysis.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace {

// Every refusal and early-end note must contain this name, which oneLineNaming checks.
const std::string name = "fuzzed-file";
constexpr double usPerMs = 1000.0;
constexpr double usPerS = 1e6;
// OSC time tags reach back to 1900: a delay spans at most that and the latest file time.
constexpr double ntpEraBeforeUnixUs = 2'208'988'800.0 * usPerS;
constexpr double longestIntervalMs = static_cast<double>(datagram::latestWallClockUs) / usPerMs;
// A delay can set a file time up to latestWallClockUs against a time tag as far back as 1900, so
// the bound adds both, in milliseconds.
constexpr double longestDelayMs = longestIntervalMs + ntpEraBeforeUnixUs / usPerMs;

bool oneLineNaming(const std::string &line)
{
    return !line.empty() && line.find('\n') == std::string::npos && line.find(name) != std::string::npos;
}

// Empty when the spread is finite, in order and within limit (either way).
std::string spreadFault(const std::optional<TrackerAnalysis::Spread> &spread, double limit, const char *what)
{
    if (!spread)
        return {};
    const auto &s = *spread;
    // abs bounds both signs, so a negative delay is held to the same limit.
    for (double v : {s.min, s.median, s.p95, s.max}) {
        if (!std::isfinite(v) || std::abs(v) > limit)
            return std::string(what) + " beyond what a file's times can give: " + std::to_string(v);
    }
    if (!(s.min <= s.median && s.median <= s.p95 && s.p95 <= s.max))
        return std::string(what) + " out of order";
    return {};
}

std::string sourceFault(const TrackerAnalysis::SourceFigures &s)
{
    // Ghosts, broken strokes and touches left down are each counted among the touches, so none can
    // exceed them.
    if (s.ghostTouches > s.touches || s.brokenStrokes > s.touches || s.leftDown > s.touches)
        return "more ghosts, broken strokes or touches left down than touches";
    // contacts must lie in 0..maxContacts, and maxContacts cannot exceed the touches seen.
    if (s.contacts < 0 || s.contacts > s.maxContacts || static_cast<std::uint64_t>(s.maxContacts) > s.touches)
        return "contacts that do not fit the touches";
    if (s.fpsMedian.has_value() != s.fpsMin.has_value())
        return "a median rate without a lowest, or the other way round";
    if (s.fpsMedian && (!std::isfinite(*s.fpsMedian) || *s.fpsMin < 0 || *s.fpsMin > *s.fpsMedian))
        return "frame rates out of order";
    // An interval needs two frames, so the spread exists exactly when there is more than one
    // frame.
    if (s.intervalMs.has_value() != (s.frames > 1))
        return "an interval spread that does not fit the frames";
    // The RMS must be finite and non-negative, the maximum cannot be below it, and a jitter needs
    // at least one report.
    if (s.restJitter && (!std::isfinite(s.restJitter->rms) || s.restJitter->rms < 0 ||
                         s.restJitter->max < s.restJitter->rms || s.restJitter->reports == 0))
        return "a rest jitter out of order";
    if (auto fault = spreadFault(s.intervalMs, longestIntervalMs, "a frame interval"); !fault.empty())
        return fault;
    return spreadFault(s.timeTagDelayMs, longestDelayMs, "a time-tag delay");
}

} // namespace

std::string TrackerFileHarness::run(const std::uint8_t *data, std::size_t size, bool drawReport)
{
    // Checked before anything else, so even a run without drawReport needs a QApplication.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return "no QApplication to draw the report with";
    tuioinspect::TrackerFileAnalysis inspection(tuioinspect::TrackerFileAnalysis::defaultPort, QSizeF(1000, 600));
    std::string error;
    if (!inspection.readBytes(reinterpret_cast<const char *>(data), size, name, error))
        return oneLineNaming(error) ? std::string() : "refused without one line naming the file: " + error;
    if (!inspection.endNote().empty() && !oneLineNaming(inspection.endNote()))
        return "an early end without one line naming the file: " + inspection.endNote();
    if (inspection.captureSummary().find('\n') != std::string::npos)
        return "a capture summary of more than one line";

    const TrackerAnalysis::RunFigures figures = inspection.analysis().figures();
    // The run cannot outlast the latest wall-clock time a file can hold, here in seconds.
    if (!std::isfinite(figures.durationS) || figures.durationS < 0 ||
        figures.durationS > static_cast<double>(datagram::latestWallClockUs) / usPerS)
        return "a run duration beyond what a file's times can give: " + std::to_string(figures.durationS);
    for (const auto &source : figures.sources) {
        if (auto fault = sourceFault(source); !fault.empty())
            return source.source + ": " + fault;
    }

    const std::string table = tuioinspect::TrackerFileAnalysis::table(figures);
    for (const auto &source : figures.sources) {
        // A source's block is found by its name followed by a newline.
        if (table.find(source.source + '\n') == std::string::npos)
            return "a source without its block in the table";
    }
    const QByteArray json = QJsonDocument(TrackerAnalysis::toJson(figures)).toJson();
    const QJsonDocument again = QJsonDocument::fromJson(json);
    // After the round trip only the number of sources is compared.
    if (!again.isObject() || again.object()[QStringLiteral("sources")].toArray().size() !=
                                 static_cast<qsizetype>(figures.sources.size()))
        return "JSON that does not read back";

    std::vector<TrackerAnalysis::SourceSeries> series = inspection.analysis().series();
    if (series.size() != figures.sources.size())
        return "series and figures of different sources";
    if (!drawReport)
        return {};
    // Trimmed after the size check above, so that check still covers every source.
    if (series.size() > sourcesDrawn)
        series.resize(sourcesDrawn);
    TrackerReport report(figures, series);
    const QString page = report.html();
    // Each drawn source must embed three PNG charts as data URIs: 3 sources give 9.
    if (page.count(QStringLiteral("src=\"data:image/png;base64,")) != 3 * static_cast<qsizetype>(series.size()))
        return "a report without its three figures per source";
    return {};
}
