// The program's command line: what each option sets, and that every bad one ends the program with its one
// line and exit code 2 before any window or socket exists.

#include "app/CommandLine.h"
#include "datagram/TuioRecording.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every wait in this file uses this limit of 15,000 ms: process start and finish, and each QTRY
// loop that polls a running program's output. A program that hangs therefore fails its test after
// 15 s instead of stalling the run.
constexpr int finishMs = 15000;
// The program writes this text to standard output only once it has started listening. Tests poll
// for it as the sign that start-up is over, and check that it is missing to show the program ended
// before listening.
const QString listeningLine = QStringLiteral("listening to TUIO messages");

// The outcome of one finished run of a program, filled in by runProgram.
struct Run
{
    // Stays -1 when the program did not end within finishMs or did not exit normally, for example
    // when a signal killed it. A test comparing with 0 or 2 therefore also catches a hang or a
    // crash.
    int exitCode = -1;
    // All of standard output as one string, read only after the program has finished.
    QString output;
    // Standard error split on '\n' with empty parts dropped, so "a\n" gives {"a"} and no output at
    // all gives an empty list.
    QStringList errorLines;
};

// The environment of the real program: offscreen, with the given runtime folder.
QProcessEnvironment offscreen(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert overwrites a value that the system environment already has, so the offscreen platform
    // is used even when the test itself runs under a desktop session.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    return env;
}

// The environment of a machine without a display: no platform chosen, no X or Wayland display to find.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing a name that is not set does nothing, so this works whether or not the test machine
    // has a display.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    return env;
}

// Starts the program and blocks until it ends or finishMs passes. On a timeout it kills the child
// and returns the default Run: exit code -1 with empty output and errors. The program parameter
// lets runScriptHelpHasNoDisplayLine run bash with the script as its first argument.
Run runProgram(const QStringList &arguments, const QProcessEnvironment &env, const QString &program = SCRIVANA_PATH)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Run run;
    if (!p.waitForFinished(finishMs)) {
        // The second waitForFinished uses Qt's default wait, which gives the killed child time to
        // be reaped before the QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        return run;
    }
    // A crash or death by signal is folded into -1, because exitCode() means nothing unless the
    // exit was normal.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromUtf8(p.readAllStandardOutput());
    // Qt::SkipEmptyParts drops the empty string after the final newline, so a single error line
    // compares equal to a one-element list.
    run.errorLines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// The real program, with a runtime folder of its own so Qt has nothing to warn about.
Run runProgram(const QStringList &arguments)
{
    // The folder is made owner-only (0700), a mode Qt does not warn about for a runtime folder. It
    // is removed when this function returns, which is after runProgram has waited for the child.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return runProgram(arguments, offscreen(runtime.path()));
}

// A running program, ended with SIGTERM as a user's Ctrl+C would.
class RunningProgram
{
public:
    // Returns at once without waiting for the start. Callers wait through QTRY loops on
    // outputContains, or on running() as in stopSignalWhileAForwardNameResolves.
    RunningProgram(const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(SCRIVANA_PATH, arguments);
    }
    // A failing QVERIFY returns from the test early. This kill makes sure no program is left
    // running behind it.
    ~RunningProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // readAllStandardOutput drains what has arrived so far. Each call appends to m_output, so text
    // split across reads is still found on a later call. Called inside QTRY_VERIFY_WITH_TIMEOUT,
    // which waits between tries and so lets more output come in.
    bool outputContains(const QString &text)
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.contains(text);
    }
    // Accumulates standard error the same way and returns everything read so far. Later calls
    // therefore still see lines that an earlier call already consumed.
    QString errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    // The exit code after SIGTERM, or -1 when it did not end normally.
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // The signal goes to the child's pid through ::kill, not QProcess::terminate, so the program
    // receives a plain SIGTERM. errors() is called before returning so that lines written while
    // the program shut down are kept for later checks.
    int terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // On a timeout the process is still running; the destructor kills it.
        if (!m_process.waitForFinished(finishMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        errors();
        return m_process.exitCode();
    }

private:
    // Owned by this object; its lifetime bounds the program's.
    QProcess m_process;
    // Everything read from standard output so far, built up by outputContains.
    QString m_output;
    // Everything read from standard error so far, built up by errors() and by terminate.
    QString m_errors;
};

// Datagrams to a port on this machine, from a socket of their own; returns that socket's port.
int sendDatagrams(int port, const QByteArray &datagram, int count)
{
    // The return values of socket, bind and sendto are not checked. The caller learns of lost
    // datagrams only through what the program recorded.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Binding to port 0 on loopback lets the kernel pick the sender port. getsockname then reads
    // that port back, and it is the sender the program sees on every datagram.
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
    socklen_t length = sizeof from;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&from), &length);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(quint16(port));
    // All count datagrams carry the same payload and come from the same source port.
    for (int i = 0; i < count; ++i)
        ::sendto(fd, datagram.constData(), std::size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to),
                 sizeof to);
    ::close(fd);
    // The port is converted from network byte order before it is returned, so it can be compared
    // with the sender field of the recorded datagrams.
    return ntohs(from.sin_port);
}

// Wall-clock microseconds since the Unix epoch, matching the unit of
// TuioRecordingReader::wallClockStartUs, which recordingStopsAtItsLimit brackets with two calls.
std::int64_t unixMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The broadcast address of this machine's first IPv4 interface that has one, or empty.
QString interfaceBroadcastAddress()
{
    // Returns an empty string when getifaddrs fails. The list it allocates is freed whether or not
    // an address was found.
    ifaddrs *interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return {};
    QString found;
    // The loop condition stops at the first address found, so only one interface is ever reported.
    for (const ifaddrs *i = interfaces; i && found.isEmpty(); i = i->ifa_next) {
        // Interfaces without IFF_BROADCAST, without a broadcast address, or whose broadcast
        // address is not IPv4 are skipped.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr && i->ifa_broadaddr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto *a = reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr);
            if (::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text))
                found = QString::fromLatin1(text);
        }
    }
    ::freeifaddrs(interfaces);
    return found;
}

QStringList runtimeFolders(const QString &tempFolder)
{
    // Lists only folders whose names start with "scrivana-runtime-", so other files that other
    // programs left in the same temporary folder are not counted.
    return QDir(tempFolder).entryList({"scrivana-runtime-*"}, QDir::Dirs);
}

// A UDP port nobody holds right now: the kernel's pick, let go again.
int freeUdpPort()
{
    // The port is free only when this function returns; another process could bind it before the
    // program does. Tests use it so that programs running side by side do not all compete for the
    // default port 3333.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

// Each private slot is one test. A slot ending in _data fills the table that the slot of the same
// name without the suffix runs once per row.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void options_data();
    void options();
    void badArguments_data();
    void badArguments();
    void help();
    void version();
    void withoutQtOptions_data();
    void withoutQtOptions();
    void worksWithoutADisplay_data();
    void worksWithoutADisplay();
    void runScriptHelpHasNoDisplayLine();
    void longAllowListIsReadInLinearTime();
    void listensOnTheChosenPort();
    void listenAddressRefused_data();
    void listenAddressRefused();
    void privateRuntimeFolderWhenNoneIsSet();
    void stopSignalWhileAForwardNameResolves();
    void refusedWithoutADisplay_data();
    void refusedWithoutADisplay();
    void reportWrittenWhenEndedBySignal_data();
    void reportWrittenWhenEndedBySignal();
    void recordingRefused_data();
    void recordingRefused();
    void fullDiskAtStartLeavesNothing();
    void forceOverwritesARecording();
    void recordingStopsAtItsLimit();
    void calibrationOptions();
    void damagedCalibrationEndsTheProgram_data();
    void damagedCalibrationEndsTheProgram();
};

void TestCommandLine::defaults()
{
    // The list holds only the program's name, so every field keeps its default.
    const CommandLine::Result result = CommandLine::parse({"scrivana"});
    QVERIFY(result.run);
    QCOMPARE(result.options.port, 3333);
    QVERIFY(!result.options.fullscreen && !result.options.flipX && !result.options.flipY);
    QVERIFY(result.options.recordPath.isEmpty());
    QVERIFY(result.options.listenAddress.isEmpty());
    QVERIFY(result.options.allowedSenders.isEmpty());
    QCOMPARE(result.options.sourceTimeoutSeconds, 0.0);
    // 1 << 30 is 1,073,741,824 bytes, the same as the "1G" spelling of --record-limit.
    QCOMPARE(result.options.recordLimitBytes, std::uint64_t(1) << 30);
}

// Each row gives an argument list, the name of the one field it should change, and that field's
// expected value. options() looks the name up in its map of parsed fields.
void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    QTest::addRow("port") << QStringList{"--port", "4444"} << "port" << QVariant(4444);
    // The "--port=1" form is read like "--port 1"; 1 is the lowest port accepted.
    QTest::addRow("port with =") << QStringList{"--port=1"} << "port" << QVariant(1);
    QTest::addRow("highest port") << QStringList{"--port", "65535"} << "port" << QVariant(65535);
    QTest::addRow("fullscreen") << QStringList{"--fullscreen"} << "fullscreen" << QVariant(true);
    QTest::addRow("flip x") << QStringList{"--flip-x"} << "flipX" << QVariant(true);
    QTest::addRow("flip y") << QStringList{"--flip-y"} << "flipY" << QVariant(true);
    QTest::addRow("record") << QStringList{"--record", "a.tuiorec"} << "record" << QVariant("a.tuiorec");
    QTest::addRow("force") << QStringList{"--record", "a.tuiorec", "--force"} << "force" << QVariant(true);
    QTest::addRow("listen") << QStringList{"--listen", "127.0.0.1"} << "listen" << QVariant("127.0.0.1");
    QTest::addRow("allow one") << QStringList{"--allow", "10.0.0.2"} << "allow" << QVariant(QStringList{"10.0.0.2"});
    QTest::addRow("allow list") << QStringList{"--allow", "10.0.0.2,10.0.0.3"} << "allow"
                                << QVariant(QStringList{"10.0.0.2", "10.0.0.3"});
    QTest::addRow("allow twice") << QStringList{"--allow", "10.0.0.2", "--allow=10.0.0.3,10.0.0.2"} << "allow"
                                 << QVariant(QStringList{"10.0.0.2", "10.0.0.3"});
    QTest::addRow("source timeout") << QStringList{"--source-timeout", "2.5"} << "timeout" << QVariant(2.5);
    QTest::addRow("forward") << QStringList{"--forward", "127.0.0.1:3334"} << "forward"
                             << QVariant(QStringList{"127.0.0.1:3334"});
    QTest::addRow("forward to a name, twice")
        << QStringList{"--forward", "localhost:3335,10.0.0.9:3333", "--forward=127.0.0.1:3335"} << "forward"
        << QVariant(QStringList{"127.0.0.1:3335", "10.0.0.9:3333"});
    QTest::addRow("forward to this port elsewhere") << QStringList{"--port", "4000", "--forward", "127.0.0.1:3333"}
                                                    << "forward" << QVariant(QStringList{"127.0.0.1:3333"});
    QTest::addRow("objects") << QStringList{"--objects"} << "objects" << QVariant(true);
    QTest::addRow("shortest source timeout") << QStringList{"--source-timeout", "0.001"} << "timeout"
                                             << QVariant(0.001);
    const QStringList record{"--record", "a.tuiorec", "--record-limit"};
    // M means 2^20: 500 × 1,048,576 = 524,288,000. Likewise G is 2^30 (2 × 1,073,741,824 =
    // 2,147,483,648), k is 1024 (64 × 1024 = 65,536), and a bare number is bytes.
    QTest::addRow("record limit in M") << record + QStringList{"500M"} << "recordLimit" << QVariant(524288000ULL);
    QTest::addRow("record limit in G") << record + QStringList{"2G"} << "recordLimit" << QVariant(2147483648ULL);
    QTest::addRow("record limit in k") << record + QStringList{"64k"} << "recordLimit" << QVariant(65536ULL);
    QTest::addRow("record limit in bytes") << record + QStringList{"4096"} << "recordLimit" << QVariant(4096ULL);
    // 1T is 2^40 = 1,099,511,627,776 bytes, equal to 1024G, the upper end of the range given in
    // the badArguments hint.
    QTest::addRow("largest record limit") << record + QStringList{"1T"} << "recordLimit"
                                          << QVariant(1099511627776ULL);
    QTest::addRow("surface") << QStringList{"--surface", "1000x600"} << "surface" << QVariant(QSizeF(1000, 600));
    // The separator may be a capital X, and both sides may have decimals.
    QTest::addRow("surface in fractions") << QStringList{"--surface=527.04X296.46"} << "surface"
                                          << QVariant(QSizeF(527.04, 296.46));
    QTest::addRow("report") << QStringList{"--report", "figures.json"} << "report" << QVariant("figures.json");
    QTest::addRow("flash") << QStringList{"--flash"} << "flash" << QVariant(true);
}

// Parses the row's arguments, then checks the named field against the expected value. It then
// checks every other field against a parse with no options, so an option that changes more than
// its own field fails.
void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, field);
    QFETCH(QVariant, value);

    const CommandLine::Result result = CommandLine::parse(QStringList{"scrivana"} + arguments);
    QVERIFY2(result.run, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    const LaunchOptions &o = result.options;
    // Targets are turned into their endpoint strings, so a resolved name such as localhost
    // compares as the numeric address it became.
    const auto forwardTargets = [](const LaunchOptions &options) {
        QStringList targets;
        for (const datagram::ForwardTarget &t : options.forwardTargets)
            targets << QString::fromStdString(t.endpoint.toString());
        return targets;
    };
    const QMap<QString, QVariant> fields{
        {"port", o.port},
        {"fullscreen", o.fullscreen},
        {"flipX", o.flipX},
        {"flipY", o.flipY},
        {"record", o.recordPath},
        {"force", o.force},
        {"listen", o.listenAddress},
        {"allow", o.allowedSenders},
        {"timeout", o.sourceTimeoutSeconds},
        {"forward", forwardTargets(o)},
        {"objects", o.showObjects},
        {"recordLimit", QVariant::fromValue(qulonglong(o.recordLimitBytes))},
        {"surface", o.surfaceSizeMm},
        {"report", o.reportPath},
        {"flash", o.flash},
    };
    // Guards against a misspelled field name in the data. QMap::value would give an empty
    // QVariant, and the comparison would then fail in a less telling way.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), value);
    // Every other field keeps its default; --force comes with the --record it needs.
    const CommandLine::Result plain = CommandLine::parse({"scrivana"});
    const QMap<QString, QVariant> defaults{
        {"port", plain.options.port},
        {"fullscreen", plain.options.fullscreen},
        {"flipX", plain.options.flipX},
        {"flipY", plain.options.flipY},
        {"record", field == "force" || field == "recordLimit" ? o.recordPath : plain.options.recordPath},
        {"force", plain.options.force},
        {"listen", plain.options.listenAddress},
        {"allow", plain.options.allowedSenders},
        {"timeout", plain.options.sourceTimeoutSeconds},
        {"forward", forwardTargets(plain.options)},
        {"objects", plain.options.showObjects},
        {"recordLimit", QVariant::fromValue(qulonglong(plain.options.recordLimitBytes))},
        {"surface", plain.options.surfaceSizeMm},
        {"report", plain.options.reportPath},
        {"flash", plain.options.flash},
    };
    // The port field is skipped whenever --port was given. This covers "forward to this port
    // elsewhere", whose field is forward but which also sets the port to 4000.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        if (it.key() != field && !(it.key() == "port" && arguments.contains("--port")))
            QCOMPARE(fields.value(it.key()), it.value());
}

// Each row is an argument list and the exact single line it must put on standard error.
// badArguments checks both the parser and the real program against it.
void TestCommandLine::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");

    QTest::addRow("unknown option") << QStringList{"--colour", "red"} << "scrivana: unknown option '--colour' (see --help)";
    QTest::addRow("unknown short option") << QStringList{"-q"} << "scrivana: unknown option '-q' (see --help)";
    QTest::addRow("stray argument") << QStringList{"drawing.png"}
                                    << "scrivana: unexpected argument 'drawing.png' (see --help)";
    QTest::addRow("port missing") << QStringList{"--port"} << "scrivana: missing value after '--port'";
    QTest::addRow("port zero") << QStringList{"--port", "0"} << "scrivana: bad port '0' (1 to 65535)";
    QTest::addRow("port too high") << QStringList{"--port", "65536"} << "scrivana: bad port '65536' (1 to 65535)";
    QTest::addRow("port negative") << QStringList{"--port=-1"} << "scrivana: bad port '-1' (1 to 65535)";
    QTest::addRow("port not a number") << QStringList{"--port", "33a"} << "scrivana: bad port '33a' (1 to 65535)";
    QTest::addRow("listen not an address") << QStringList{"--listen", "1.2.3"}
                                           << "scrivana: bad listen address '1.2.3' (an IPv4 address such as "
                                              "127.0.0.1)";
    QTest::addRow("listen part too big") << QStringList{"--listen", "127.0.0.256"}
                                         << "scrivana: bad listen address '127.0.0.256' (an IPv4 address such as "
                                            "127.0.0.1)";
    QTest::addRow("listen part with a leading zero")
        << QStringList{"--listen", "127.0.0.01"}
        << "scrivana: bad listen address '127.0.0.01' (an IPv4 address such as 127.0.0.1)";
    QTest::addRow("allow part with a leading zero")
        << QStringList{"--allow", "10.0.0.2,10.0.0.03"}
        << "scrivana: bad address '10.0.0.03' in --allow (IPv4 addresses, separated by commas)";
    QTest::addRow("allow bad entry") << QStringList{"--allow", "10.0.0.2,tracker"}
                                     << "scrivana: bad address 'tracker' in --allow (IPv4 addresses, separated by "
                                        "commas)";
    // A trailing comma yields an empty entry, quoted in the message as ''.
    QTest::addRow("allow empty entry") << QStringList{"--allow", "10.0.0.2,"}
                                       << "scrivana: bad address '' in --allow (IPv4 addresses, separated by "
                                          "commas)";
    QTest::addRow("surface of one number") << QStringList{"--surface", "1000"}
                                           << "scrivana: bad surface size '1000' (WIDTHxHEIGHT in millimetres)";
    QTest::addRow("surface of zero height") << QStringList{"--surface", "1000x0"}
                                            << "scrivana: bad surface size '1000x0' (WIDTHxHEIGHT in millimetres)";
    QTest::addRow("surface with a unit") << QStringList{"--surface", "1000x600mm"}
                                         << "scrivana: bad surface size '1000x600mm' (WIDTHxHEIGHT in millimetres)";
    QTest::addRow("surface negative") << QStringList{"--surface=-1000x600"}
                                      << "scrivana: bad surface size '-1000x600' (WIDTHxHEIGHT in millimetres)";
    QTest::addRow("report without a name") << QStringList{"--report="} << "scrivana: --report needs a file name";
    // The accepted timeout range is 0.001 to 86400 seconds, so 0 is refused even though 0.0 is the
    // default when the option is absent.
    QTest::addRow("timeout zero") << QStringList{"--source-timeout", "0"}
                                  << "scrivana: bad source timeout '0' (seconds, from 0.001 up to 86400)";
    // Rounded to 0 ms it would mean "never".
    QTest::addRow("timeout below a millisecond") << QStringList{"--source-timeout", "0.0004"}
                                                 << "scrivana: bad source timeout '0.0004' (seconds, from 0.001 up "
                                                    "to 86400)";
    QTest::addRow("timeout not a number") << QStringList{"--source-timeout", "soon"}
                                          << "scrivana: bad source timeout 'soon' (seconds, from 0.001 up to "
                                             "86400)";
    // "inf" is refused even though it would read as a floating-point value.
    QTest::addRow("timeout infinite") << QStringList{"--source-timeout", "inf"}
                                      << "scrivana: bad source timeout 'inf' (seconds, from 0.001 up to 86400)";
    const QString sizeHint = QStringLiteral("' (a size such as 500M or 2G, from 1K up to 1024G)");
    // With a range of 1K to 1024G, "1000" bytes falls below and "2000G" and "2T" (2048G) fall
    // above. The rest are zero, negative, fractional, have no number, have an unknown unit, or are
    // too large to hold.
    for (const char *size : {"0", "1000", "0K", "2000G", "2T", "-1G", "1.5G", "G", "12X", "99999999999999999999G"})
        QTest::addRow("record limit %s", size) << QStringList{"--record", "a.tuiorec", "--record-limit", size}
                                               << "scrivana: bad recording limit '" + QString(size) + sizeHint;
    // --record-limit refers to a recording, so it is refused without --record even when its value
    // is valid.
    QTest::addRow("record limit without record") << QStringList{"--record-limit", "1G"}
                                                 << "scrivana: --record-limit applies to --record only";
    QTest::addRow("record without file") << QStringList{"--record"} << "scrivana: missing value after '--record'";
    QTest::addRow("record empty file") << QStringList{"--record="} << "scrivana: --record needs a file name";
    // --force alone has nothing to overwrite; it is refused unless --record or --report is also
    // given.
    QTest::addRow("force alone") << QStringList{"--force"} << "scrivana: --force applies to --record and --report only";
    QTest::addRow("report in no folder") << QStringList{"--report", "/no/such/folder/figures.json"}
                                         << "scrivana: cannot write the tracker figures to "
                                            "'/no/such/folder/figures.json': no such folder";
    // "/" is refused even with --force, so --force never lets a report replace a folder.
    QTest::addRow("report into a folder") << QStringList{"--report", "/", "--force"}
                                          << "scrivana: cannot write the tracker figures to '/': it is a folder";
    // Leading spaces, exponent notation, "inf", a third dimension and a missing side are all
    // refused with the same line, which quotes the argument as given.
    for (const char *size : {"500", "500x", "x300", "0x300", "500x-1", "500x300x2", " 500x300", "1e9x300",
                             "infx300", "wide x tall"})
        QTest::addRow("surface %s", size) << QStringList{"--surface", size}
                                          << QStringLiteral("scrivana: bad surface size '%1' (WIDTHxHEIGHT in "
                                                            "millimetres)").arg(size);
    QTest::addRow("accuracy empty file") << QStringList{"--accuracy="} << "scrivana: --accuracy needs a file name";
    QTest::addRow("accuracy in no folder") << QStringList{"--accuracy", "/no/such/folder/run.json"}
                                           << "scrivana: cannot write the accuracy result '/no/such/folder/run.json': "
                                              "no such folder";
    QTest::addRow("calibration missing") << QStringList{"--calibration", "/no/such/table.correction.json"}
                                         << "scrivana: cannot use the calibration '/no/such/table.correction.json': "
                                            "no such file";
    QTest::addRow("forward without port") << QStringList{"--forward", "127.0.0.1"}
                                          << "scrivana: bad forward target '127.0.0.1' (HOST:PORT)";
    QTest::addRow("forward port too high") << QStringList{"--forward", "127.0.0.1:3334,10.0.0.9:65536"}
                                           << "scrivana: bad forward target '10.0.0.9:65536' (port 1 to 65535)";
    QTest::addRow("forward short address") << QStringList{"--forward", "10.1:3333"}
                                           << "scrivana: bad forward target '10.1:3333' (not an IPv4 address)";
    for (const auto &[arguments, target] : {std::pair{QStringList{}, QString("127.0.0.1:3333")},
                                            std::pair{QStringList{"--port", "4000"}, QString("localhost:4000")},
                                            std::pair{QStringList{}, QString("224.0.0.1:3333")},
                                            std::pair{QStringList{"--port", "4000"}, QString("255.255.255.255:4000")}})
        QTest::addRow("forward to its own port %s", qPrintable(target))
            << arguments + QStringList{"--forward", target}
            << "scrivana: bad forward target '" + target
                   + "' (this program's own port: every datagram would come back for ever)";
}

// The parser and the built program must agree: the same single line, exit code 2, and nothing on
// standard output.
void TestCommandLine::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    const CommandLine::Result result = CommandLine::parse(QStringList{"scrivana"} + arguments);
    QVERIFY(!result.run);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.error, line);

    // Runs the real program with the same arguments, so any check made only after parsing, but
    // before start-up, is held to the same line.
    const Run run = runProgram(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errorLines, QStringList{line});
    // Ended before the window made its TUIO client: nothing listened.
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
}

// Besides listing every option and key line, the output must equal CommandLine::helpText()
// exactly. The binary and the parser's text therefore cannot drift apart.
void TestCommandLine::help()
{
    const Run run = runProgram({"--help"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errorLines, QStringList{});
    QVERIFY(!run.output.contains(listeningLine));
    QVERIFY(run.output.startsWith("Usage: scrivana [options]\n"));
    for (const char *option : {"--help", "--version", "--port <P>", "--fullscreen", "--flip-x", "--flip-y",
                               "--record <FILE>", "--force", "--listen <ADDRESS>", "--allow <ADDRESS[,ADDRESS...]>",
                               "--source-timeout <SECONDS>", "--forward <HOST:PORT[,HOST:PORT...]>", "--objects"})
        QVERIFY2(run.output.contains(QLatin1String(option)), option);
    // Key lines are matched with the newline and two-space indent in front, so a key letter
    // appearing inside other text does not count.
    for (const char *key : {"\n  T ", "\n  O ", "\n  C ", "\n  Ctrl+S "})
        QVERIFY2(run.output.contains(QLatin1String(key)), key);
    QCOMPARE(run.output, CommandLine::helpText());
}

void TestCommandLine::version()
{
    const Run run = runProgram({"--version"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errorLines, QStringList{});
    // PROJECT_VERSION is a string literal joined at compile time, so the expected line is
    // "scrivana <version>" followed by a newline.
    QCOMPARE(run.output, QStringLiteral("scrivana " PROJECT_VERSION "\n"));
}

// Each row gives a full argv, program name included, and what should remain after Qt's own options
// are removed.
void TestCommandLine::withoutQtOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("left");

    QTest::addRow("none") << QStringList{"scrivana", "--port", "4444"} << QStringList{"scrivana", "--port", "4444"};
    // -platform takes the next argument as its value, so both are removed and --flip-x stays.
    QTest::addRow("platform") << QStringList{"scrivana", "-platform", "offscreen", "--flip-x"}
                              << QStringList{"scrivana", "--flip-x"};
    // The double-dash form, the "=" form and --style with a separate value are all removed,
    // leaving only the program name.
    QTest::addRow("double dash and =") << QStringList{"scrivana", "--platform=offscreen", "--style", "fusion"}
                                       << QStringList{"scrivana"};
    // Qt flags without a value are removed one by one; --help in between is kept.
    QTest::addRow("flags") << QStringList{"scrivana", "-reverse", "--help", "-nograb"}
                           << QStringList{"scrivana", "--help"};
    // The program's own options are never taken for Qt's, including -h and the value "a" after
    // --record.
    QTest::addRow("own options stay") << QStringList{"scrivana", "--record", "a", "--record-limit", "1G", "-h"}
                                      << QStringList{"scrivana", "--record", "a", "--record-limit", "1G", "-h"};
    // The first element is the program name and is kept even when it looks like a Qt option.
    QTest::addRow("the program's name is kept") << QStringList{"-platform"} << QStringList{"-platform"};
}

// Builds an argv the way main receives one. storage owns the bytes, and argv holds pointers into
// it that stay valid for the call.
void TestCommandLine::withoutQtOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, left);
    std::vector<QByteArray> storage;
    std::vector<const char *> argv;
    for (const QString &a : arguments)
        storage.push_back(a.toLocal8Bit());
    for (const QByteArray &a : storage)
        argv.push_back(a.constData());
    QCOMPARE(CommandLine::withoutQtOptions(int(argv.size()), argv.data()), left);
}

void TestCommandLine::worksWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QStringList>("errorLines");

    QTest::addRow("help") << QStringList{"--help"} << 0 << "Usage: scrivana [options]\n" << QStringList{};
    // -h is answered with the usage text and exit 0 even though -platform xcb names a platform
    // this environment has no display for.
    QTest::addRow("help beside a Qt option") << QStringList{"-platform", "xcb", "-h"} << 0
                                             << "Usage: scrivana [options]\n" << QStringList{};
    QTest::addRow("version") << QStringList{"--version"} << 0 << "scrivana " PROJECT_VERSION "\n" << QStringList{};
    QTest::addRow("bad port") << QStringList{"--port", "0"} << 2 << ""
                              << QStringList{"scrivana: bad port '0' (1 to 65535)"};
    QTest::addRow("unknown option") << QStringList{"--colour"} << 2 << ""
                                    << QStringList{"scrivana: unknown option '--colour' (see --help)"};
}

// Runs each row with no display variables. An empty outputStart means standard output must be
// empty, as for the refused rows.
void TestCommandLine::worksWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);
    QFETCH(QStringList, errorLines);
    // Before the fix Qt's "could not connect to display" ended every one of these with an abort.
    const Run run = runProgram(arguments, withoutDisplay());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.errorLines, errorLines);
    if (outputStart.isEmpty())
        QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
    else
        QVERIFY2(run.output.startsWith(outputStart), qPrintable(run.output));
}

// Runs run.sh under bash for both --help and -h with no display. The output must equal helpText()
// exactly, with no extra line on standard error.
void TestCommandLine::runScriptHelpHasNoDisplayLine()
{
    // run.sh in a folder of its own: the real script, a setup that installs and builds nothing, and the
    // program built for these tests where the script looks for it.
    QTemporaryDir root;
    QVERIFY(QFile::copy(RUN_SH_PATH, root.filePath("run.sh")));
    QVERIFY(QDir(root.path()).mkpath("tools") && QDir(root.path()).mkpath("build/bin"));
    {
        QFile setup(root.filePath("tools/setup-deps.sh"));
        QVERIFY(setup.open(QIODevice::WriteOnly));
        // Defines the two functions the script calls as the shell's no-op ":", so nothing is
        // installed or built.
        setup.write("scrivana_install_deps() { :; }\nscrivana_build() { :; }\n");
    }
    // A symbolic link puts the binary built for these tests at the path the script runs.
    QVERIFY(QFile::link(SCRIVANA_PATH, root.filePath("build/bin/scrivana")));
    for (const char *option : {"--help", "-h"}) {
        const Run run = runProgram({root.filePath("run.sh"), option}, withoutDisplay(), QStringLiteral("bash"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errorLines, QStringList{});
        QCOMPARE(run.output, CommandLine::helpText());
    }
}

void TestCommandLine::longAllowListIsReadInLinearTime()
{
    // 150,000 different addresses, given as several --allow options as a shell would (one argument holds at
    // most 128 kB), and once more with every address twice. Reading took 25 s when each address was looked
    // up in the list before it.
    constexpr int addresses = 150'000;
    // 150,000 addresses at 5,000 per option gives exactly 30 --allow options, so no partial chunk
    // is left after the loop. Each address is at most 11 characters plus a comma, so each argument
    // is about 60 kB.
    constexpr int perOption = 5000;
#ifdef SCRIVANA_SANITIZED
    // A sanitized build is given five times the time, 15,000 ms.
    constexpr qint64 mostMs = 5 * 3000; // still far below what a quadratic reading takes
#else
    constexpr qint64 mostMs = 3000;
#endif
    QStringList arguments{"scrivana"};
    QStringList chunk;
    for (int i = 0; i < addresses; ++i) {
        chunk << QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 0xff).arg(i & 0xff);
        if (chunk.size() == perOption) {
            arguments << QStringLiteral("--allow") << chunk.join(',');
            chunk.clear();
        }
    }
    // mid(1) skips the program name, so the 30 options are appended again and every address
    // appears twice.
    arguments += arguments.mid(1); // every address twice
    QElapsedTimer clock;
    clock.start();
    const CommandLine::Result result = CommandLine::parse(arguments);
    const qint64 elapsedMs = clock.elapsed();
    qInfo("read %d addresses twice in %lld ms", addresses, elapsedMs);
    QVERIFY2(result.run, qPrintable(result.error));
    QCOMPARE(result.options.allowedSenders.size(), qsizetype(addresses));
    QCOMPARE(result.options.allowedSenders.first(), QStringLiteral("10.0.0.0"));
    QCOMPARE(result.options.allowedSenders.last(), QStringLiteral("10.2.73.239"));
    QVERIFY2(elapsedMs < mostMs, qPrintable(QString::number(elapsedMs)));
}

void TestCommandLine::listensOnTheChosenPort()
{
    // A free port rather than the default 3333, so the expected line names a port that only this
    // test chose.
    const int port = freeUdpPort();
    QTemporaryDir runtime;
    QProcess p;
    p.setProcessEnvironment(offscreen(runtime.path()));
    p.start(SCRIVANA_PATH, {"--port", QString::number(port)});
    QVERIFY(p.waitForStarted(finishMs));
    QString output;
    const QString expected = QStringLiteral("listening to TUIO messages on UDP port %1\n").arg(port);
    // Each try appends newly arrived output before searching. A line that arrives in pieces is
    // found once it is complete.
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(p.readAllStandardOutput())).contains(expected), finishMs);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(finishMs));
    // The program handles SIGTERM and ends with exit code 0.
    QCOMPARE(p.exitCode(), 0);
}

// Each row is an address the program must refuse to listen on, and the start of its reason. The
// interface row is added only when this machine has an IPv4 interface with a broadcast address.
void TestCommandLine::listenAddressRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");

    // 192.0.2.0/24 is kept for documentation: no machine has it.
    QTest::addRow("not this machine's") << "192.0.2.1" << "it is not an address of this machine";
    QTest::addRow("multicast") << "239.1.2.3" << "it is a multicast address, not one of this machine's";
    QTest::addRow("broadcast") << "255.255.255.255" << "it is the broadcast address, not one of this machine's";
    // The reason for an interface's broadcast address goes on after "of ", which is why the test
    // matches with startsWith instead of comparing whole lines.
    if (const QString broadcast = interfaceBroadcastAddress(); !broadcast.isEmpty())
        QTest::addRow("an interface's broadcast") << broadcast << "it is the broadcast address of ";
}

void TestCommandLine::listenAddressRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    // The port is free, so a refusal can only come from the address.
    const Run run = runProgram({"--port", QString::number(freeUdpPort()), "--listen", address});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errorLines.size(), 1);
    const QString expected = QStringLiteral("scrivana: cannot listen on %1: %2").arg(address, reason);
    QVERIFY2(run.errorLines.first().startsWith(expected), qPrintable(run.errorLines.first()));
    QVERIFY2(!run.output.contains(listeningLine), qPrintable(run.output));
}

void TestCommandLine::privateRuntimeFolderWhenNoneIsSet()
{
    // A temporary folder of its own: the tests that run beside this one start programs that make theirs.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // offscreen inserts XDG_RUNTIME_DIR, so it is removed again here to leave the variable unset.
    QProcessEnvironment env = offscreen(QString());
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", temp.path());
    const int port = freeUdpPort();
    RunningProgram program({"--port", QString::number(port)}, env);
    QTRY_VERIFY_WITH_TIMEOUT(program.outputContains(listeningLine), finishMs);
    // While the program runs, exactly one runtime folder exists in the TMPDIR given to it.
    QCOMPARE(runtimeFolders(temp.path()).size(), 1);
    QCOMPARE(program.terminate(), 0);
    // Qt found a folder of the user's own and had nothing to say; the folder went with the program.
    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors()));
    // After the SIGTERM exit, no runtime folder is left in that TMPDIR.
    QCOMPARE(runtimeFolders(temp.path()), QStringList());
}

// A stop signal while a --forward host name resolves ends the program at once, and cleanly. The resolver reads
// its host aliases from a pipe here, and waits on it for as long as the test keeps it open.
void TestCommandLine::stopSignalWhileAForwardNameResolves()
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray aliases = QFile::encodeName(dir.filePath("aliases"));
    // Mode 0600; mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(aliases.constData(), 0600), 0);
    QProcessEnvironment env = offscreen(dir.path());
    env.insert("HOSTALIASES", QString::fromLocal8Bit(aliases));
    // A name without dots, as the resolver looks up aliases only for those.
    RunningProgram program({"--port", QString::number(freeUdpPort()), "--forward", "scrivanarelaytarget:4000"}, env);
    // The pipe opens for writing once the resolver has it open for reading; it then waits for a line.
    int writer = -1;
    QElapsedTimer waited;
    waited.start();
    // Opening a FIFO with O_WRONLY | O_NONBLOCK fails while no reader has it open. Success
    // therefore means the resolver has opened it and is now waiting for data.
    while ((writer = ::open(aliases.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        // If the program has ended without ever opening the FIFO, this system's resolver does not
        // use HOSTALIASES, and the test is skipped.
        if (!program.running())
            QSKIP("this system's resolver reads no host aliases");
        QVERIFY2(waited.elapsed() < finishMs, "the program never opened its host aliases");
        QTest::qWait(10);
    }
    // The signal is sent while the writer is still open. The resolver's read cannot end with
    // end-of-file, so the program must end on the signal alone.
    const int exitCode = program.terminate();
    ::close(writer);
    QCOMPARE(exitCode, 0);
    // No listening line: the program ended while still resolving the --forward name, before it
    // started listening.
    QVERIFY2(!program.outputContains(listeningLine), qPrintable(program.errors()));
    QVERIFY2(program.errors().isEmpty(), qPrintable(program.errors()));
}

// Each row must be refused with exit 2 on a machine without a display. DIR in both the arguments
// and the line is replaced with the test's temporary folder.
void TestCommandLine::refusedWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");

    // DIR is a folder holding an earlier session's earlier.tuiorec and earlier.json.
    QTest::addRow("bad port") << QStringList{"--port", "70000"} << "scrivana: bad port '70000' (1 to 65535)";
    QTest::addRow("listen not this machine's")
        << QStringList{"--listen", "192.0.2.1"}
        << "scrivana: cannot listen on 192.0.2.1: it is not an address of this machine";
    QTest::addRow("recording exists") << QStringList{"--record", "DIR/earlier.tuiorec"}
                                      << "scrivana: DIR/earlier.tuiorec already exists (add --force to overwrite it)";
    QTest::addRow("report exists") << QStringList{"--report", "DIR/earlier.json"}
                                   << "scrivana: the tracker figures 'DIR/earlier.json' already exist (add --force "
                                      "to overwrite them)";
    // With --force the existing-file check is passed, and the failure to create the file is
    // reported with the system's error text.
    QTest::addRow("recording in no folder") << QStringList{"--record", "DIR/missing/new.tuiorec", "--force"}
                                            << "scrivana: cannot write DIR/missing/new.tuiorec: No such file or directory";
    QTest::addRow("report in no folder") << QStringList{"--report", "DIR/missing/figures.json"}
                                         << "scrivana: cannot write the tracker figures to "
                                            "'DIR/missing/figures.json': no such folder";
}

void TestCommandLine::refusedWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    QTemporaryDir dir;
    const QByteArray earlier("an earlier session's");
    // Both earlier files hold the same bytes. The test reads them back after the run to show that
    // neither was touched.
    for (const char *name : {"earlier.tuiorec", "earlier.json"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // Replaces every occurrence in every argument, so paths such as DIR/missing/new.tuiorec become
    // absolute.
    arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
    line.replace(QStringLiteral("DIR"), dir.path());
    // Before, whatever was found only once the client was made ended in Qt's abort (134) for want of a display.
    const Run run = runProgram(QStringList{"--port", QString::number(freeUdpPort())} + arguments, withoutDisplay());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errorLines, QStringList{line});
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
    for (const char *name : {"earlier.tuiorec", "earlier.json"}) {
        QFile kept(dir.filePath(name));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlier);
    }
    QVERIFY(!QFileInfo::exists(dir.filePath("new.tuiorec")));
}

void TestCommandLine::reportWrittenWhenEndedBySignal_data()
{
    // Each row names the signal to send, and whether a report already exists. When it does,
    // --force is added so the program is allowed to replace it.
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("earlierReport");

    QTest::addRow("SIGTERM") << int(SIGTERM) << false;
    QTest::addRow("SIGINT over an earlier report") << int(SIGINT) << true;
    // A dropped ssh session ended the program without a word, and its figures were lost.
    QTest::addRow("SIGHUP") << int(SIGHUP) << false;
    QTest::addRow("SIGHUP over an earlier report") << int(SIGHUP) << true;
}

// Waits until the program is listening, then sends the row's signal. The program must exit
// normally with code 0 and leave a report that parses as a JSON object.
void TestCommandLine::reportWrittenWhenEndedBySignal()
{
    QFETCH(int, signal);
    QFETCH(bool, earlierReport);

    QTemporaryDir dir;
    const QString path = dir.filePath("figures.json");
    if (earlierReport) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The earlier text is not JSON, so a report that parses shows it was overwritten.
        file.write("an earlier session's");
    }
    QStringList arguments{"--port", QString::number(freeUdpPort()), "--report", path};
    if (earlierReport)
        arguments << "--force";
    QProcess p;
    p.setProcessEnvironment(offscreen(dir.path()));
    p.start(SCRIVANA_PATH, arguments);
    QVERIFY(p.waitForStarted(finishMs));
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(p.readAllStandardOutput())).contains(listeningLine),
                             finishMs);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(finishMs));
    // NormalExit means the program caught the signal and exited. Death by the signal would be a
    // CrashExit.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QFile report(path);
    QVERIFY(report.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument figures = QJsonDocument::fromJson(report.readAll(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QVERIFY(figures.isObject());
}

// Each row names a file inside the test folder and the tail of the refusal line for it.
void TestCommandLine::recordingRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::addRow("file exists") << "earlier.tuiorec" << " already exists (add --force to overwrite it)";
    QTest::addRow("no such folder") << "missing/new.tuiorec" << ": No such file or directory";
}

void TestCommandLine::recordingRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QByteArray earlier("an earlier recording");
    {
        QFile file(dir.filePath("earlier.tuiorec"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const QString path = dir.filePath(name);
    const Run run = runProgram({"--record", path});
    QCOMPARE(run.exitCode, 2);
    // A reason starting with ':' comes from a failed write and gets the "cannot write " prefix.
    // For example, "missing/new.tuiorec" gives "scrivana: cannot write DIR/missing/new.tuiorec: No
    // such file or directory".
    const QString prefix = reason.startsWith(':') ? QStringLiteral("scrivana: cannot write ") : "scrivana: ";
    QCOMPARE(run.errorLines, QStringList{prefix + path + reason});
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output)); // ended before the client was made
    // Without --force the earlier recording must keep its exact bytes.
    QFile kept(dir.filePath("earlier.tuiorec"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), earlier);
}

// A filled tmpfs of 64 kB, unmounted again when the test ends; empty path where this machine does not let
// the test mount one (not root).
class FullDisk
{
public:
    // Mounts the tmpfs only when running as root and only if mount exits with 0. Then it writes
    // 4,096-byte blocks until a write is short or a flush fails, which leaves the 64 kB filesystem
    // full.
    FullDisk()
    {
        if (::geteuid() != 0 || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", m_dir.path()}) != 0)
            return;
        m_mounted = true;
        QFile filler(m_dir.filePath("filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        // Flushing after each block makes a full filesystem show up inside the loop rather than
        // when the file is closed. The loop has no body.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // The unmount runs in the destructor body, before m_dir is destroyed and removes its folder,
    // so the folder is no longer a mount point by the time it is deleted.
    ~FullDisk()
    {
        if (m_mounted)
            QProcess::execute("umount", {m_dir.path()});
    }
    // An empty path tells the test it cannot use a full disk and should skip.
    QString path() const { return m_mounted ? m_dir.path() : QString(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

void TestCommandLine::fullDiskAtStartLeavesNothing()
{
    FullDisk disk;
    if (disk.path().isEmpty())
        QSKIP("cannot mount a small tmpfs here (it needs root): the full disk at start is not tried");
    const QString path = disk.path() + QStringLiteral("/new.tuiorec");
    const QString line = "scrivana: cannot write " + path + ": No space left on device";
    // No empty file is left to refuse the next start with "already exists", and --force is not suggested
    // for a file that does not exist; the same with --force.
    for (const QStringList &extra : {QStringList{}, QStringList{}, QStringList{"--force"}}) {
        // The file goes inside the filled mount, so creating or writing its header fails for lack
        // of space.
        const Run run = runProgram(QStringList{"--port", QString::number(freeUdpPort()), "--record", path} + extra);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.errorLines, QStringList{line});
        QVERIFY(!QFileInfo::exists(path));
    }
}

// Overwrites a file of plain text with --force. Once stopped by SIGTERM, the file must read back
// as a valid recording with no datagrams.
void TestCommandLine::forceOverwritesARecording()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("earlier.tuiorec");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier recording");
    }
    const int port = freeUdpPort();
    QProcess p;
    p.setProcessEnvironment(offscreen(dir.path()));
    p.start(SCRIVANA_PATH, {"--port", QString::number(port), "--record", path, "--force"});
    QVERIFY(p.waitForStarted(finishMs));
    QString output;
    // Waits for the path to appear anywhere in the output; the next line checks the full
    // "recording received datagrams to" line.
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(p.readAllStandardOutput())).contains(path), finishMs);
    QVERIFY2(output.contains("recording received datagrams to " + path + "\n"), qPrintable(output));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(finishMs));
    QCOMPARE(p.exitCode(), 0);
    // Nothing was sent: a recording of no datagrams.
    const datagram::TuioRecording::Contents contents = datagram::TuioRecording::read(path.toStdString());
    QVERIFY2(contents.ok(), contents.error.c_str());
    QVERIFY(contents.datagrams.empty());
}

void TestCommandLine::recordingStopsAtItsLimit()
{
    // Room for the header and four records of 1,000-byte datagrams in 4K: the fifth would cross the limit.
    constexpr int datagramBytes = 1000;
    constexpr std::uint64_t limitBytes = 4096;
    // Integer division floors, so recordsKept is the number of whole records of a 1,000-byte
    // datagram that fit after the file header within 4,096 bytes.
    constexpr std::size_t recordsKept = (limitBytes - datagram::TuioRecording::headerBytes)
                                        / (datagram::TuioRecording::recordHeaderBytes + datagramBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("limited.tuiorec");
    const int port = freeUdpPort();
    const std::int64_t beforeUs = unixMicroseconds();
    RunningProgram program({"--port", QString::number(port), "--record", path, "--record-limit", "4K"},
                           offscreen(dir.path()));
    QTRY_VERIFY_WITH_TIMEOUT(program.outputContains(listeningLine), finishMs);
    const QString stopped =
        QStringLiteral("recording to %1 stopped: it reached its size limit of 4096 bytes (--record-limit)").arg(path);
    // Eight datagrams are far more than fit. The test waits until the program reports on standard
    // error that the recording stopped.
    const int senderPort = sendDatagrams(port, QByteArray(datagramBytes, 'x'), 8);
    QTRY_VERIFY_WITH_TIMEOUT(program.errors().contains(stopped), finishMs);
    // Two more datagrams after the stop. They must add neither a second message nor a record, and
    // the program must keep running until the SIGTERM.
    sendDatagrams(port, QByteArray(datagramBytes, 'y'), 2);
    QCOMPARE(program.terminate(), 0); // it went on without the recording
    QCOMPARE(program.errors().count(stopped), 1);
    // The file never grows past the limit, header included.
    QVERIFY(QFileInfo(path).size() <= qint64(limitBytes));
    const datagram::TuioRecording::Contents contents = datagram::TuioRecording::read(path.toStdString());
    QVERIFY2(contents.ok(), contents.error.c_str());
    QCOMPARE(contents.datagrams.size(), recordsKept);
    // Each record names its sender, and the header when the recording started.
    for (const datagram::TuioRecording::Datagram &d : contents.datagrams)
        QVERIFY(d.sender == (datagram::Endpoint{INADDR_LOOPBACK, quint16(senderPort)}));
    datagram::TuioRecordingReader reader;
    QVERIFY(reader.open(path.toStdString()));
    // The recorded start time must lie between the time taken just before the program started and
    // now.
    QVERIFY(reader.wallClockStartUs() >= beforeUs && reader.wallClockStartUs() <= unixMicroseconds());
}

void TestCommandLine::calibrationOptions()
{
    QTemporaryDir dir;
    const QString correction = dir.filePath("table.correction.json");
    QString error;
    const Homography shift({1, 0, 0.01, 0, 1, -0.02, 0, 0, 1});
    // The correction is written with the same code that the program reads back through
    // --calibration, so its matrix can be compared entry by entry.
    QVERIFY2(CorrectionFile::write(correction, Correction{shift, {}, {}}, error), qPrintable(error));
    const QString result = dir.filePath("run.json");

    const CommandLine::Result r = CommandLine::parse(
        {"scrivana", "--surface", "476.6x268.1", "--accuracy", result, "--calibration", correction});
    QVERIFY2(r.run, qPrintable(r.error));
    QCOMPARE(r.options.surfaceSizeMm, QSizeF(476.6, 268.1));
    QCOMPARE(r.options.accuracyPath, result);
    QVERIFY(r.options.fullscreen); // the test's targets reach the screen's edges
    QVERIFY(r.options.calibration);
    QCOMPARE(r.options.calibration->homography.matrix(), shift.matrix());

    const CommandLine::Result plain = CommandLine::parse({"scrivana"});
    // Without --surface the size is not valid, so code that uses it can tell that none was given.
    QVERIFY(!plain.options.surfaceSizeMm.isValid());
    QVERIFY(plain.options.accuracyPath.isEmpty());
    QVERIFY(!plain.options.calibration);
    // The help text lists the A key beside the other key lines.
    QVERIFY(CommandLine::helpText().contains("\n  A "));
}

void TestCommandLine::damagedCalibrationEndsTheProgram_data()
{
    // pipe chooses between a FIFO at the correction path and a regular file holding a damaged
    // matrix.
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("reason");
    QTest::addRow("damaged matrix") << false << "\"matrix\" is not 3 rows of 3 finite numbers";
    // Nothing ever writes to it: reading would wait for ever, before any window.
    QTest::addRow("a pipe") << true << "not a regular file";
}

// The real program with a damaged correction: one line naming the file and the fault, exit 2, no window.
void TestCommandLine::damagedCalibrationEndsTheProgram()
{
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("table.correction.json");
    if (pipe) {
        // Nothing writes to this FIFO. The program must refuse it by its file type, not by reading
        // it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The matrix has two rows of three, which is what the expected reason describes.
        file.write(R"({"format": "scrivana-correction", "version": 1, "matrix": [[1, 0, 0], [0, 1, 0]]})");
    }
    const Run run = runProgram({"--calibration", path});
    QCOMPARE(run.exitCode, 2);
    // One line names the path and the reason, whichever of the two faults was found.
    QCOMPARE(run.errorLines, QStringList{"scrivana: cannot use the calibration '" + path + "': " + reason});
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
}

// QTEST_MAIN supplies main and runs every slot. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
