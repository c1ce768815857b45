#pragma once

#include "calibration/CorrectionFile.h"

#include <QSizeF>
#include "datagram/DatagramForwarder.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// A tracker to connect to, as --connect names it: TCP or WebSocket, its address resolved once at start.
struct TrackerConnection
{
    enum class Transport { Tcp, WebSocket };
    Transport transport = Transport::Tcp;
    QString url;                // as given: "tcp://10.0.0.7:3333", "ws://table.local:3333/tuio"
    datagram::Endpoint endpoint; // the host's address and the port
    QString path;               // WebSocket only: the URL's path, "/" when none
};

// What the command line asks of a run. The defaults are a run without arguments.
struct LaunchOptions
{
    static constexpr int defaultPort = 3333;
    static constexpr std::uint64_t defaultRecordLimitBytes = std::uint64_t(1) << 30; // 1G

    int port = defaultPort;
    bool fullscreen = false;
    bool flipX = false; // trackers mounted mirrored: x becomes 1 - x
    bool flipY = false;
    QString recordPath; // empty: no recording
    bool force = false; // overwrite recordPath
    std::uint64_t recordLimitBytes = defaultRecordLimitBytes;
    QString listenAddress;      // empty: every interface
    QStringList allowedSenders; // empty: every sender
    double sourceTimeoutSeconds = 0.0; // 0: a silent source keeps its touches
    QSizeF surfaceSizeMm; // the touch surface in millimetres; invalid: unknown
    QString reportPath;   // the tracker figures' JSON, written at exit; empty: none
    bool flash = false;   // the latency square in the top right corner
    QString accuracyPath;               // run the accuracy test at start and write its result here; empty: not
    std::optional<Correction> calibration; // applied to every TUIO touch; none: touches as the tracker sends them
    QString calibrationPath;               // where it was read from
    std::vector<datagram::ForwardTarget> forwardTargets; // resolved; empty: nothing is forwarded
    bool showObjects = false; // the tagged objects' markers, from the start
    int tcpPort = 0; // trackers connect here over TCP; 0: no TCP
    std::vector<TrackerConnection> connections; // trackers that serve TCP or WebSocket
};

// Reads the program's arguments with QCommandLineParser. Every problem is one line for standard error that
// names the option or value, with exit code 2; --help and --version are text for standard output with
// exit code 0. Either way the program ends before it opens a window.
class CommandLine
{
public:
    static constexpr int usageExitCode = 2;

    struct Result
    {
        bool run = true;   // false: print, then end with exitCode
        int exitCode = 0;
        QString output;    // for standard output
        QString error;     // one line for standard error, without its newline
        LaunchOptions options;
    };

    // arguments as QCoreApplication::arguments() gives them: the program first, Qt's own options removed.
    static Result parse(const QStringList &arguments);
    // The program's arguments without Qt's own options (-platform offscreen, -style fusion, ...), as
    // QApplication would leave them: read before the application object exists, so that help, version and
    // bad values need no display.
    static QStringList withoutQtOptions(int argc, const char *const *argv);
    static QString helpText();
    static QString versionText();
    // The keys and the options' names, for the window's help box.
    static QString windowHelpText();
};
