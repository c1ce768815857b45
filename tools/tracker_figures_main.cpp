// tuio-inspect: measures a tracker from a recording (scrivana --record) or a packet capture (tcpdump,
// Wireshark): frame rate and its steadiness, lost and late frames, ghost touches, broken strokes, touches left
// down, rest jitter and time-tag delay, per source; as a short table, as JSON, or as an HTML report.

#include "analysis/TrackerLimits.h"
#include "cli/ArgumentValues.h"
#include "report/TrackerReport.h"
#include "tools/TrackerFileAnalysis.h"

#include <QApplication>
#include <QJsonDocument>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Exit code for an input file that cannot be read, a read that ends in damage, an HTML report that
// cannot be written, or any failed limit. main returns it on each of these paths.
constexpr int fileError = 1; // also: a limit failed
// Exit code for a bad command line or a --limits value that cannot be loaded. It stays apart from
// fileError, so a script can tell a mistake in the call from a problem in the data.
constexpr int usageError = 2;

constexpr const char *usage =
    "usage: tuio-inspect FILE [--json] [--surface WIDTHxHEIGHT] [--port P] [--html OUT] [--limits LIMITS]\n"
    "                    [--verbose]\n"
    "Measures the TUIO tracker in FILE, a recording (scrivana --record) or a packet capture (pcap or pcapng),\n"
    "and prints a short table per source.\n"
    "  --json                   print the figures as JSON instead\n"
    "  --surface WIDTHxHEIGHT   the touch surface's size in millimetres, for jitter in mm\n"
    "  --port P                 in a capture, the UDP port the tracker sends to (default 3333)\n"
    "  --html OUT               also write an HTML report to OUT, and its JSON beside it\n"
    "  --limits LIMITS          hold the figures to limits: windows-like, chromeos-like or a limits file;\n"
    "                           each failed limit is one line, and the exit code 1\n"
    "  --verbose                say on standard error how fast the file was read\n"
    "  --help, --version        print this help, or the version\n";

// What the command line asks for. An empty file, html or limits string means that option was not
// given. surfaceMm stays a default-constructed, invalid QSizeF unless --surface sets it.
struct Options
{
    std::string file;
    bool json = false;
    QSizeF surfaceMm;
    int port = tuioinspect::TrackerFileAnalysis::defaultPort;
    std::string html;
    std::string limits;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// The options, or a one-line complaint in error.
std::optional<Options> parse(int argc, char **argv, std::string &error)
{
    Options options;
    // Arguments are read left to right, and options may come before or after the file. If an
    // option is given twice, the later value replaces the earlier one, for example two --port
    // values.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and advances i, so the loop does not read
        // that argument again. At the end of argv it sets error instead: "tuio-inspect rec --port"
        // gives "--port needs a port number".
        auto value = [&](const char *what) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = arg + " needs " + what;
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--surface") {
            const auto text = value("WIDTHxHEIGHT");
            if (!text)
                return std::nullopt;
            const std::optional<ArgumentValues::SurfaceSize> size = ArgumentValues::surfaceSize(*text);
            if (!size) {
                error = "bad surface size '" + *text + "' (WIDTHxHEIGHT in millimetres)";
                return std::nullopt;
            }
            options.surfaceMm = QSizeF(size->widthMm, size->heightMm);
        } else if (arg == "--port") {
            const auto text = value("a port number");
            if (!text)
                return std::nullopt;
            const auto port = ArgumentValues::port(*text);
            if (!port) {
                error = "bad port '" + *text + "' (1 to 65535)";
                return std::nullopt;
            }
            options.port = *port;
        } else if (arg == "--html") {
            const auto text = value("a file name");
            if (!text)
                return std::nullopt;
            options.html = *text;
        } else if (arg == "--limits") {
            const auto text = value("windows-like, chromeos-like or a file");
            if (!text)
                return std::nullopt;
            options.limits = *text;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            error = "one file at a time (" + options.file + ", " + arg + ")";
            return std::nullopt;
        }
    }
    // --help and --version need no file. main checks help first, so if both are given only the
    // usage is printed.
    if (options.file.empty() && !options.help && !options.version) {
        error = "which file?";
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    const std::optional<Options> options = parse(argc, argv, error);
    // Every parse failure ends the same way: one line on standard error with a pointer to --help,
    // and exit 2.
    if (!options) {
        std::cerr << "tuio-inspect: " << error << " (tuio-inspect --help says how)" << std::endl;
        return usageError;
    }
    if (options->help) {
        std::cout << usage;
        return 0;
    }
    if (options->version) {
        std::cout << "tuio-inspect " SCRIVANA_VERSION "\n";
        return 0;
    }

    // The limits are loaded before the file is read, so a bad limits name or file fails at once
    // with usageError, without the cost of reading a long capture.
    std::optional<TrackerLimits> limits;
    if (!options->limits.empty()) {
        QString limitsError;
        limits = TrackerLimits::load(QString::fromStdString(options->limits), limitsError);
        if (!limits) {
            std::cerr << "tuio-inspect: " << limitsError.toStdString() << std::endl;
            return usageError;
        }
    }

    tuioinspect::TrackerFileAnalysis inspection(options->port, options->surfaceMm);
    // Timing starts just before read, so the --verbose throughput covers the reading only and not
    // the option parsing or limits loading.
    const auto start = std::chrono::steady_clock::now();
    if (!inspection.read(options->file, error)) {
        std::cerr << "tuio-inspect: " << error << std::endl;
        return fileError;
    }
    if (options->verbose) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cerr << "tuio-inspect: " << tuioinspect::TrackerFileAnalysis::throughputLine(
                         inspection.datagrams(), std::filesystem::file_size(options->file), seconds)
                  << std::endl;
    }
    // The figures are computed once here. The JSON, the table, the HTML report and the limit check
    // all use this one value.
    const TrackerAnalysis::RunFigures figures = inspection.analysis().figures();
    if (options->json) {
        // In JSON mode the capture summary is left out, so standard output holds nothing but the
        // JSON document.
        std::cout << QJsonDocument(TrackerAnalysis::toJson(figures)).toJson(QJsonDocument::Indented).toStdString();
    } else {
        if (!inspection.captureSummary().empty())
            std::cout << "capture: " << inspection.captureSummary() << '\n';
        std::cout << tuioinspect::TrackerFileAnalysis::table(figures) << std::flush;
    }

    // The report is written after the table or JSON is printed, so that output is already out even
    // when writing the HTML fails and the exit is 1.
    if (!options->html.empty()) {
        // The charts are drawn with widgets, never shown: no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The application object is created only when a report is asked for. QT_QPA_PLATFORM has
        // to be set before this line, because the platform is chosen when it is constructed. A
        // value the user set is kept.
        QApplication application(argc, argv);
        TrackerReport report(figures, inspection.analysis().series());
        report.setTitle(QStringLiteral("tuio-inspect %1").arg(QString::fromStdString(options->file)));
        QString writeError;
        if (!report.write(QString::fromStdString(options->html), writeError)) {
            std::cerr << "tuio-inspect: " << writeError.toStdString() << std::endl;
            return fileError;
        }
    }
    // After the figures, so that a killed session is measured and still says where it ended.
    if (!inspection.endNote().empty()) {
        std::cerr << "tuio-inspect: " << inspection.endNote() << std::endl;
        // An end note on its own is only a warning on standard error. Only damage turns it into
        // exit 1, and by then the figures have already been printed.
        if (inspection.damaged())
            return fileError;
    }
    if (limits) {
        // With --json the lines go to standard error, so that standard output stays one JSON document.
        std::ostream &out = options->json ? std::cerr : std::cout;
        int failed = 0;
        int unmeasured = 0;
        // The limits are checked against the same JSON form of the figures that --json prints, so
        // a limit names a figure the way that output does.
        const std::vector<TrackerLimits::Result> results = limits->check(TrackerAnalysis::toJson(figures));
        for (const TrackerLimits::Result &result : results) {
            // A result with no value is a figure the recording could not measure. It is counted
            // apart and is never a failure.
            if (!result.value) {
                ++unmeasured;
            } else if (!result.passed) {
                ++failed;
                out << "failed " << TrackerLimits::describe(result).toStdString() << '\n';
            }
        }
        // Passed is the total minus the failed and the unmeasured. With 10 results, 2 failed and 1
        // unmeasured, the line reads "7 passed, 2 failed, 1 not measured".
        out << "limits " << limits->name().toStdString() << ": "
            << results.size() - static_cast<std::size_t>(failed + unmeasured) << " passed, " << failed
            << " failed, " << unmeasured << " not measured" << std::endl;
        // Any failed limit gives exit 1, but only after every failure line and the summary line
        // are printed.
        if (failed > 0)
            return fileError;
    }
    return 0;
}
