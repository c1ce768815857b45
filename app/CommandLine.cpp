/*
 * Turns the program's arguments into launch options or into a finished answer: help text, version
 * text or a one-line usage error. An Options value holds every option, and addTo registers them on
 * a fresh QCommandLineParser, so parse and helpText each build their own parser from the same
 * list. parse then checks each option in turn and returns at the first bad one. Some checks read
 * options set before them: the record limit needs the record path, the force check needs both
 * output paths, forward targets are compared against the chosen port, and full screen follows from
 * the accuracy path. withoutQtOptions is meant to run first, removing the arguments Qt's
 * application objects take for themselves so the parser never sees them as unknown.
 */
#include "app/CommandLine.h"

#include "cli/ArgumentValues.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Upper end of --source-timeout, inclusive; parse rejects anything longer.
constexpr double longestSourceTimeoutSeconds = 86400.0; // a day
// Below a millisecond the client's timer would round the timeout to 0, which means "never".
constexpr double shortestSourceTimeoutSeconds = 0.001;
constexpr std::uint64_t bytesPerKilo = 1024;
constexpr std::uint64_t smallestRecordLimitBytes = bytesPerKilo;                                           // 1K
constexpr std::uint64_t largestRecordLimitBytes = bytesPerKilo * bytesPerKilo * bytesPerKilo * bytesPerKilo; // 1T
// Heads the usage line, every error line and the version line, so neither depends on the running
// executable's name.
const QString programName = QStringLiteral("scrivana");

// Kept beside the options so --help, the window's help and the README name the same keys.
const QString keys = QStringLiteral(
    "Keys:\n"
    "  T       show or hide the tracker status (sender, frames per second, touches, drops)\n"
    "  O       show or hide the tagged objects (/tuio/2Dobj) with their class ids and angles\n"
    "  C       clear the drawing (the labels of touches still down stay)\n"
    "  Ctrl+S  save the drawing as a PNG in the pictures folder; the path is printed\n"
    "  I       show or hide the inspector (touches, their speed and rate, the tracker's figures)\n"
    "  Ctrl+R  write the tracker report (HTML and JSON) into the documents folder; the path is printed\n"
    "  A       run the accuracy test (Esc ends it early); the result goes to the pictures folder\n"
    "  F1, ?   show or hide these keys and the options in the window\n"
    "  F11     full screen or not (Esc also leaves it when no accuracy test shows)\n"
    "  Ctrl+Q  quit");

// Becomes the help's description paragraph: one line about the program, then the keys, then a note
// on Qt's own options.
const QString description = QStringLiteral(
    "Draws the touches of a TUIO 1.1 tracker (or the mouse) and names the gesture they make.\n"
    "\n")
    + keys + QStringLiteral(
    "\n"
    "\n"
    "Qt's own options, such as -platform offscreen, are also taken.");

// Each field is a QCommandLineOption with its names, help wording and, where one is taken, its
// value name; building an Options value registers nothing until addTo runs.
struct Options
{
    // Help and version are ordinary options, so their wording is this file's and parse decides
    // what to return for them.
    QCommandLineOption help{QStringList{"h", "help"}, QStringLiteral("Show this help and end.")};
    QCommandLineOption version{QStringList{"v", "version"}, QStringLiteral("Show the version and end.")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Receive TUIO on UDP port P, 1 to 65535 (default 3333)."),
                            QStringLiteral("P")};
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("Receive only on the interface with this IPv4 address, such as "
                                             "127.0.0.1 (default: every interface)."),
                              QStringLiteral("ADDRESS")};
    QCommandLineOption allow{QStringLiteral("allow"),
                             QStringLiteral("Accept TUIO only from these IPv4 addresses, separated by commas; "
                                            "what others send is dropped and counted (default: from anyone)."),
                             QStringLiteral("ADDRESS[,ADDRESS...]")};
    QCommandLineOption sourceTimeout{QStringLiteral("source-timeout"),
                                     QStringLiteral("Release the touches of a tracker that has sent nothing for "
                                                    "this many seconds (default: never)."),
                                     QStringLiteral("SECONDS")};
    QCommandLineOption fullscreen{QStringLiteral("fullscreen"), QStringLiteral("Open the window full screen.")};
    QCommandLineOption flipX{QStringLiteral("flip-x"),
                             QStringLiteral("Mirror touches left to right, for a tracker mounted mirrored; "
                                            "drawing and gestures alike.")};
    QCommandLineOption flipY{QStringLiteral("flip-y"), QStringLiteral("Mirror touches top to bottom.")};
    QCommandLineOption record{QStringLiteral("record"),
                              QStringLiteral("Write every datagram received, with its arrival time, to FILE "
                                             "(replay it with tuio-play --replay FILE)."),
                              QStringLiteral("FILE")};
    QCommandLineOption recordLimit{QStringLiteral("record-limit"),
                                   QStringLiteral("Stop recording when FILE would grow beyond SIZE, such as 500M "
                                                  "or 2G (default 1G)."),
                                   QStringLiteral("SIZE")};
    // One switch covers both --record and --report; parse rejects it when neither file is given.
    QCommandLineOption force{QStringLiteral("force"), QStringLiteral("Let --record and --report overwrite an existing FILE.")};
    QCommandLineOption accuracy{QStringLiteral("accuracy"),
                                QStringLiteral("Run the accuracy test full screen: a target at a time, then each "
                                               "target's error and a fitted correction. The result is written to "
                                               "FILE, the correction beside it (FILE without .json, then "
                                               ".correction.json)."),
                                QStringLiteral("FILE")};
    QCommandLineOption calibration{QStringLiteral("calibration"),
                                   QStringLiteral("Correct every TUIO touch with the correction in FILE, as "
                                                  "--accuracy writes it, after the flips."),
                                   QStringLiteral("FILE")};
    QCommandLineOption surface{QStringLiteral("surface"),
                               QStringLiteral("The touch surface's size in millimetres, such as 476.6x268.1, for "
                                              "the tracker figures and the accuracy test's errors in millimetres."),
                               QStringLiteral("WIDTHxHEIGHT")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("Write the tracker figures as JSON to FILE when the program ends."),
                              QStringLiteral("FILE")};
    QCommandLineOption flash{QStringLiteral("flash"),
                             QStringLiteral("Turn a square in the top right corner white on the frame a touch goes "
                                            "down, for measuring latency with a light sensor.")};
    QCommandLineOption forward{QStringLiteral("forward"),
                               QStringLiteral("Send every datagram let in on, unchanged and in order, to these "
                                              "UDP targets too (an IPv4 address or a host name, and a port), so "
                                              "that the application the tracker was meant for still gets it."),
                               QStringLiteral("HOST:PORT[,HOST:PORT...]")};
    QCommandLineOption objects{QStringLiteral("objects"),
                               QStringLiteral("Show the tagged objects from the start (key O).")};
    QCommandLineOption tcp{QStringLiteral("tcp"),
                           QStringLiteral("Also receive TUIO from trackers that connect over TCP to port P, size-"
                                          "prefixed or SLIP (each connection a tracker of its own, at most 64)."),
                           QStringLiteral("P")};
    QCommandLineOption connect{QStringLiteral("connect"),
                               QStringLiteral("Also receive TUIO from a tracker that serves it over TCP "
                                              "(tcp://HOST:PORT) or WebSocket (ws://HOST:PORT[/PATH]); connect "
                                              "again whenever it goes away. May be given more than once."),
                               QStringLiteral("URL")};

    // --help lists the options in the order they are added here, which differs from the order of
    // the fields above: surface, report and flash come before accuracy and calibration.
    void addTo(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(description);
        parser.addOptions({help, version, port, listen, allow, sourceTimeout, fullscreen, flipX, flipY, record,
                           recordLimit, force, surface, report, flash, accuracy, calibration});
        parser.addOptions({forward, objects, tcp, connect});
    }
};

// A QString front for the address check, used for --listen and for each --allow entry.
bool isIpv4Address(const QString &text)
{
    return ArgumentValues::ipv4Address(text.toStdString()).has_value();
}

// A size such as 512K, 500M or 2G (powers of 1024); a plain number is bytes. Nothing outside the limits.
std::optional<std::uint64_t> parseSize(const QString &text)
{
    // The index of the unit letter gives its power: K is 0 and means 1024, so the loop below
    // multiplies index + 1 times.
    static const QString units = QStringLiteral("KMGT");
    QString digits = text;
    std::uint64_t unit = 1;
    if (!digits.isEmpty()) {
        // toUpper lets "2g" mean the same as "2G"; any other last character leaves unit at 1 and
        // stays in digits, where the digit check rejects it.
        const qsizetype power = units.indexOf(digits.back().toUpper());
        if (power >= 0) {
            digits.chop(1);
            for (qsizetype i = 0; i <= power; ++i)
                unit *= bytesPerKilo;
        }
    }
    // digits10 of a 64-bit unsigned value is 19, so any 19 digits fit and toULongLong below cannot
    // overflow.
    if (digits.isEmpty() || digits.size() > std::numeric_limits<std::uint64_t>::digits10)
        return std::nullopt;
    // Only ASCII digits may remain, so signs, spaces, decimal points and a second unit letter are
    // all refused.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const std::uint64_t count = digits.toULongLong();
    // Comparing against the limit divided by unit keeps count * unit from overflowing. For "2G"
    // unit is 1024^3 and the bound is 1024, so 2 passes and gives 2147483648 bytes; "1025G" fails
    // here.
    if (count > largestRecordLimitBytes / unit)
        return std::nullopt;
    const std::uint64_t bytes = count * unit;
    // A plain "500" is 500 bytes, below the 1K floor, so it is refused; "1K" is exactly 1024 and
    // passes.
    if (bytes < smallestRecordLimitBytes)
        return std::nullopt;
    return bytes;
}

// The parser reports unknown names without their dashes; one letter gets one dash and longer names
// two, so "x" shows as "-x" and "colour" as "--colour".
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// A result that does not run the program: the error line, prefixed "scrivana: ", and the usage
// exit code.
CommandLine::Result usageError(const QString &line)
{
    CommandLine::Result result;
    result.run = false;
    result.exitCode = CommandLine::usageExitCode;
    result.error = programName + QStringLiteral(": ") + line;
    return result;
}

// A result that does not run the program but has text to print, for --help and --version.
CommandLine::Result finished(const QString &output)
{
    CommandLine::Result result;
    result.run = false;
    result.output = output;
    return result;
}

} // namespace

// Each bad value ends the parse at once with its own message, so only the first problem is
// reported.
CommandLine::Result CommandLine::parse(const QStringList &arguments)
{
    const Options o;
    QCommandLineParser parser;
    o.addTo(parser);
    // parse only fills the parser and reports failure. Unknown options are named first; any other
    // failure uses Qt's text.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError(QStringLiteral("unknown option '%1' (see --help)").arg(dashed(unknown.first())));
        // Qt's own wording ("Missing value after '--port'."), made to fit the line.
        QString text = parser.errorText();
        // Drops the final full stop and lowers the first letter, so "Missing value after
        // '--port'." becomes "missing value after '--port'".
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return usageError(text);
    }
    // Help is checked before version and before positional arguments, so "--help --version extra"
    // still prints the help.
    if (parser.isSet(o.help))
        return finished(helpText());
    if (parser.isSet(o.version))
        return finished(versionText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1' (see --help)")
                              .arg(parser.positionalArguments().first()));

    Result result;
    LaunchOptions &options = result.options;
    // The port is read before --forward, which compares each forward target against it.
    if (parser.isSet(o.port)) {
        const QString text = parser.value(o.port);
        const std::optional<std::uint16_t> port = ArgumentValues::port(text.toStdString());
        if (!port)
            return usageError(QStringLiteral("bad port '%1' (1 to 65535)").arg(text));
        options.port = *port;
    }
    if (parser.isSet(o.listen)) {
        const QString text = parser.value(o.listen);
        if (!isIpv4Address(text))
            return usageError(QStringLiteral("bad listen address '%1' (an IPv4 address such as 127.0.0.1)").arg(text));
        options.listenAddress = text;
    }
    // A set beside the list keeps the reading linear: a search of the list for each address took over a
    // minute for 150,000 addresses.
    QSet<QString> allowed;
    // Each --allow may carry a comma-separated list, and --allow may be repeated. Every entry must
    // be an IPv4 address.
    for (const QString &list : parser.values(o.allow)) {
        for (const QString &address : list.split(QLatin1Char(','))) {
            if (!isIpv4Address(address))
                return usageError(
                    QStringLiteral("bad address '%1' in --allow (IPv4 addresses, separated by commas)").arg(address));
            if (!allowed.contains(address)) {
                allowed.insert(address);
                options.allowedSenders.append(address);
            }
        }
    }
    if (parser.isSet(o.sourceTimeout)) {
        const QString text = parser.value(o.sourceTimeout);
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        // isfinite rules out infinities and NaN, which would otherwise escape the range test; both
        // bounds are inclusive, so 0.001 and 86400 pass.
        if (!ok || !std::isfinite(seconds) || seconds < shortestSourceTimeoutSeconds
            || seconds > longestSourceTimeoutSeconds)
            return usageError(
                QStringLiteral("bad source timeout '%1' (seconds, from 0.001 up to 86400)").arg(text));
        options.sourceTimeoutSeconds = seconds;
    }
    if (parser.isSet(o.record)) {
        options.recordPath = parser.value(o.record);
        // isSet is true even for --record "", so an empty name needs its own message.
        if (options.recordPath.isEmpty())
            return usageError(QStringLiteral("--record needs a file name"));
    }
    if (parser.isSet(o.recordLimit)) {
        const QString text = parser.value(o.recordLimit);
        // The size is checked before the record path, so a bad size is reported even when --record
        // is missing.
        const std::optional<std::uint64_t> bytes = parseSize(text);
        if (!bytes)
            return usageError(
                QStringLiteral("bad recording limit '%1' (a size such as 500M or 2G, from 1K up to 1024G)").arg(text));
        // This relies on --record having been read above; moving that block below here would
        // reject every limit.
        if (options.recordPath.isEmpty())
            return usageError(QStringLiteral("--record-limit applies to --record only"));
        options.recordLimitBytes = *bytes;
    }
    options.force = parser.isSet(o.force);
    if (parser.isSet(o.surface)) {
        const QString text = parser.value(o.surface);
        const std::optional<ArgumentValues::SurfaceSize> size = ArgumentValues::surfaceSize(text.toStdString());
        if (!size)
            return usageError(QStringLiteral("bad surface size '%1' (WIDTHxHEIGHT in millimetres)").arg(text));
        options.surfaceSizeMm = QSizeF(size->widthMm, size->heightMm);
    }
    if (parser.isSet(o.report)) {
        options.reportPath = parser.value(o.report);
        if (options.reportPath.isEmpty())
            return usageError(QStringLiteral("--report needs a file name"));
        // Said now rather than when the session ends, and an earlier session's figures are not lost.
        const QFileInfo report(options.reportPath);
        // Each check answers with the file's own path, so the message names exactly what was
        // typed.
        if (report.isDir())
            return usageError(QStringLiteral("cannot write the tracker figures to '%1': it is a folder")
                                  .arg(options.reportPath));
        if (!report.absoluteDir().exists())
            return usageError(QStringLiteral("cannot write the tracker figures to '%1': no such folder")
                                  .arg(options.reportPath));
        // Only the report's existence is checked here against --force; the recording's file is not
        // looked at in this function.
        if (report.exists() && !parser.isSet(o.force))
            return usageError(QStringLiteral("the tracker figures '%1' already exist (add --force to overwrite them)")
                                  .arg(options.reportPath));
    }
    // Comes after both paths are read, so --force with either --record or --report is accepted.
    if (options.force && options.recordPath.isEmpty() && options.reportPath.isEmpty())
        return usageError(QStringLiteral("--force applies to --record and --report only"));
    options.flash = parser.isSet(o.flash);
    if (parser.isSet(o.accuracy)) {
        options.accuracyPath = parser.value(o.accuracy);
        // Only the folder is checked; an existing result file is not refused here.
        if (options.accuracyPath.isEmpty())
            return usageError(QStringLiteral("--accuracy needs a file name"));
        // Said now rather than after the tester has touched every target.
        if (!QFileInfo(options.accuracyPath).absoluteDir().exists())
            return usageError(QStringLiteral("cannot write the accuracy result '%1': no such folder")
                                  .arg(options.accuracyPath));
    }
    if (parser.isSet(o.calibration)) {
        const QString path = parser.value(o.calibration);
        // The correction is read and checked at start-up, so a missing or malformed file is a
        // usage error naming the file and the reader's reason.
        const CorrectionFile::Read read = CorrectionFile::read(path);
        if (!read.correction)
            return usageError(QStringLiteral("cannot use the calibration '%1': %2").arg(path, read.error));
        options.calibration = read.correction;
        options.calibrationPath = path;
    }
    // Each --forward value may list several targets, and --forward may be repeated; all targets go
    // into one list.
    for (const QString &list : parser.values(o.forward)) {
        std::vector<datagram::ForwardTarget> targets;
        std::string badTarget;
        std::string reason;
        if (!datagram::DatagramForwarder::parseTargets(list.toStdString(), targets, badTarget, reason))
            return usageError(QStringLiteral("bad forward target '%1' (%2)")
                                  .arg(QString::fromStdString(badTarget), QString::fromStdString(reason)));
        for (const datagram::ForwardTarget &target : targets) {
            // A datagram sent to the port it came in on would come in again, and again.
            if (datagram::DatagramForwarder::isLocalPort(target.endpoint, options.port))
                return usageError(QStringLiteral("bad forward target '%1' (this program's own port: every datagram "
                                                 "would come back for ever)")
                                      .arg(QString::fromStdString(target.text)));
            // Targets with the same endpoint are forwarded to once: the first one given is kept
            // and later ones are dropped without an error, even across separate --forward options.
            const bool repeated = std::any_of(options.forwardTargets.begin(), options.forwardTargets.end(),
                                              [&](const datagram::ForwardTarget &t) { return t.endpoint == target.endpoint; });
            if (!repeated)
                options.forwardTargets.push_back(target);
        }
    }
    // Parsed the same way as --port, but no default is set here, so tcpPort changes only when
    // --tcp is given.
    if (parser.isSet(o.tcp)) {
        const auto port = ArgumentValues::port(parser.value(o.tcp).toStdString());
        if (!port)
            return usageError(QStringLiteral("bad TCP port '%1' (1 to 65535)").arg(parser.value(o.tcp)));
        options.tcpPort = *port;
    }
    // Each --connect is one tracker connection. The full URL is kept for display, and the host and
    // port part is resolved like a forward target.
    for (const QString &url : parser.values(o.connect)) {
        TrackerConnection connection;
        connection.url = url;
        QString rest;
        if (url.startsWith(QStringLiteral("tcp://"))) {
            rest = url.mid(6);
        } else if (url.startsWith(QStringLiteral("ws://"))) {
            connection.transport = TrackerConnection::Transport::WebSocket;
            rest = url.mid(5);
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            connection.path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
            rest = rest.left(slash < 0 ? rest.size() : slash);
        } else {
            return usageError(QStringLiteral("bad tracker URL '%1' (tcp://HOST:PORT or ws://HOST:PORT[/PATH])").arg(url));
        }
        // The host is resolved once, here, as for --forward.
        std::vector<datagram::ForwardTarget> resolved;
        std::string badTarget;
        std::string reason;
        // parseTargets takes comma-separated lists, so a comma is refused first to keep one URL to
        // one tracker. That case never reaches parseTargets, leaves reason empty, and so gets the
        // "HOST:PORT" hint.
        if (rest.contains(QLatin1Char(','))
            || !datagram::DatagramForwarder::parseTargets(rest.toStdString(), resolved, badTarget, reason))
            return usageError(QStringLiteral("bad tracker URL '%1' (%2)")
                                  .arg(url, reason.empty() ? QStringLiteral("HOST:PORT") : QString::fromStdString(reason)));
        connection.endpoint = resolved.front().endpoint;
        options.connections.push_back(connection);
    }
    options.showObjects = parser.isSet(o.objects);
    // --accuracy always opens full screen, whether or not --fullscreen was given.
    options.fullscreen = parser.isSet(o.fullscreen) || !options.accuracyPath.isEmpty();
    options.flipX = parser.isSet(o.flipX);
    options.flipY = parser.isSet(o.flipY);
    return result;
}

// Keeps the program name and every argument not starting with "-"; dashed arguments are dropped
// only when their name, with one or two leading dashes removed, is in one of the sets below.
QStringList CommandLine::withoutQtOptions(int argc, const char *const *argv)
{
    // What QGuiApplication and QApplication take for themselves, with a value or without; Qt takes "--name"
    // as well as "-name", and "-name=value" for some.
    static const QSet<QString> withValue{
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowtitle",
        "title", "qwindowicon", "icon", "display", "name", "session", "style", "stylesheet", "visual", "ncols",
        "cmap", "im", "inputstyle", "qmljsdebugger"};
    // Flags without a value; each is dropped alone.
    static const QSet<QString> flags{"reverse", "testability", "widgetcount", "nograb", "dograb", "sync"};
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            arguments.append(argument);
            continue;
        }
        // "--platform=offscreen" gives the name "platform=offscreen"; the text before "=",
        // "platform", takes a value, so the whole argument goes.
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // A name with "=" is dropped only if it takes a value: "-reverse=1" is not in withValue
        // and is passed on to the parser.
        if (equals >= 0) {
            if (withValue.contains(name.left(equals)))
                continue;
        } else if (flags.contains(name)) {
            continue;
        } else if (withValue.contains(name)) {
            // Skips the next argument whatever it is, so "-platform offscreen" loses both words.
            // Past the end, the loop simply stops.
            ++i; // and its value
            continue;
        }
        arguments.append(argument);
    }
    return arguments;
}

// Builds the same parser as parse, so the help always lists the options parse accepts.
QString CommandLine::helpText()
{
    const Options o;
    QCommandLineParser parser;
    o.addTo(parser);
    // The parser names the program from the running application, which --help does not need.
    QString text = parser.helpText();
    // Everything up to the first newline is Qt's usage line; it is replaced, and the rest of the
    // text is kept from the newline onward.
    const qsizetype usageEnd = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: %1 [options]").arg(programName) + text.mid(usageEnd);
}

QString CommandLine::versionText()
{
    // The version comes from the SCRIVANA_VERSION macro given at build time, followed by a newline
    // like the help text.
    return programName + QLatin1Char(' ') + QStringLiteral(SCRIVANA_VERSION) + QLatin1Char('\n');
}

QString CommandLine::windowHelpText()
{
    // The options by name only, as --help lists them: their explanations would not fit a window.
    QStringList names;
    const QString help = helpText();
    // Qt's option lines begin with two spaces and a dash, while wrapped explanation lines are
    // indented further, so only the first line of each option matches.
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        const QString option = line.trimmed();
        // The help option is left out. Cutting the line at its first double space keeps the names
        // and value, so "  --port <P>   Receive..." gives "--port <P>".
        if (line.startsWith(QStringLiteral("  -")) && !option.startsWith(QStringLiteral("-h,")))
            names << option.section(QStringLiteral("  "), 0, 0);
    }
    return keys + QStringLiteral("\n\nOptions (scrivana --help says what each does):\n") + names.join(QStringLiteral(", "));
}
