// The program's command line: what each option sets, and that every bad one ends the program with its one
// line and exit code 2 before any window or socket exists.

#include "app/CommandLine.h"
#include "tuio/TuioRecording.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int finishMs = 15000;
const QString listeningLine = QStringLiteral("listening to TUIO messages");

struct Run
{
    int exitCode = -1;
    QString output;
    QStringList errorLines;
};

// The environment of the real program: offscreen, with the given runtime folder.
QProcessEnvironment offscreen(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    return env;
}

// The real program, with a runtime folder of its own so Qt has nothing to warn about.
Run runProgram(const QStringList &arguments)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess p;
    p.setProcessEnvironment(offscreen(runtime.path()));
    p.start(SCRIVANA_PATH, arguments);
    Run run;
    if (!p.waitForFinished(finishMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromUtf8(p.readAllStandardOutput());
    run.errorLines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// A UDP port nobody holds right now: the kernel's pick, let go again.
int freeUdpPort()
{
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
    void listensOnTheChosenPort();
    void recordingRefused_data();
    void recordingRefused();
    void forceOverwritesARecording();
};

void TestCommandLine::defaults()
{
    const CommandLine::Result result = CommandLine::parse({"scrivana"});
    QVERIFY(result.run);
    QCOMPARE(result.options.port, 3333);
    QVERIFY(!result.options.fullscreen && !result.options.flipX && !result.options.flipY);
    QVERIFY(result.options.recordPath.isEmpty());
    QVERIFY(result.options.listenAddress.isEmpty());
    QVERIFY(result.options.allowedSenders.isEmpty());
    QCOMPARE(result.options.sourceTimeoutSeconds, 0.0);
}

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    QTest::addRow("port") << QStringList{"--port", "4444"} << "port" << QVariant(4444);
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
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, field);
    QFETCH(QVariant, value);

    const CommandLine::Result result = CommandLine::parse(QStringList{"scrivana"} + arguments);
    QVERIFY2(result.run, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    const LaunchOptions &o = result.options;
    const auto forwardTargets = [](const LaunchOptions &options) {
        QStringList targets;
        for (const TUIO::ForwardTarget &t : options.forwardTargets)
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
    };
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), value);
    // Every other field keeps its default; --force comes with the --record it needs.
    const CommandLine::Result plain = CommandLine::parse({"scrivana"});
    const QMap<QString, QVariant> defaults{
        {"port", plain.options.port},
        {"fullscreen", plain.options.fullscreen},
        {"flipX", plain.options.flipX},
        {"flipY", plain.options.flipY},
        {"record", field == "force" ? o.recordPath : plain.options.recordPath},
        {"force", plain.options.force},
        {"listen", plain.options.listenAddress},
        {"allow", plain.options.allowedSenders},
        {"timeout", plain.options.sourceTimeoutSeconds},
        {"forward", forwardTargets(plain.options)},
        {"objects", plain.options.showObjects},
    };
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        if (it.key() != field && !(it.key() == "port" && arguments.contains("--port")))
            QCOMPARE(fields.value(it.key()), it.value());
}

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
    QTest::addRow("allow empty entry") << QStringList{"--allow", "10.0.0.2,"}
                                       << "scrivana: bad address '' in --allow (IPv4 addresses, separated by "
                                          "commas)";
    QTest::addRow("timeout zero") << QStringList{"--source-timeout", "0"}
                                  << "scrivana: bad source timeout '0' (seconds, above 0 and up to 86400)";
    QTest::addRow("timeout not a number") << QStringList{"--source-timeout", "soon"}
                                          << "scrivana: bad source timeout 'soon' (seconds, above 0 and up to "
                                             "86400)";
    QTest::addRow("timeout infinite") << QStringList{"--source-timeout", "inf"}
                                      << "scrivana: bad source timeout 'inf' (seconds, above 0 and up to 86400)";
    QTest::addRow("record without file") << QStringList{"--record"} << "scrivana: missing value after '--record'";
    QTest::addRow("record empty file") << QStringList{"--record="} << "scrivana: --record needs a file name";
    QTest::addRow("force without record") << QStringList{"--force"} << "scrivana: --force applies to --record only";
    QTest::addRow("forward without port") << QStringList{"--forward", "127.0.0.1"}
                                          << "scrivana: bad forward target '127.0.0.1' (HOST:PORT)";
    QTest::addRow("forward port too high") << QStringList{"--forward", "127.0.0.1:3334,10.0.0.9:65536"}
                                           << "scrivana: bad forward target '10.0.0.9:65536' (port 1 to 65535)";
    QTest::addRow("forward short address") << QStringList{"--forward", "10.1:3333"}
                                           << "scrivana: bad forward target '10.1:3333' (not an IPv4 address)";
    for (const auto &[arguments, target] : {std::pair{QStringList{}, QString("127.0.0.1:3333")},
                                            std::pair{QStringList{"--port", "4000"}, QString("localhost:4000")}})
        QTest::addRow("forward to its own port %s", qPrintable(target))
            << arguments + QStringList{"--forward", target}
            << "scrivana: bad forward target '" + target
                   + "' (this program's own port: every datagram would come back for ever)";
}

void TestCommandLine::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);

    const CommandLine::Result result = CommandLine::parse(QStringList{"scrivana"} + arguments);
    QVERIFY(!result.run);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.error, line);

    const Run run = runProgram(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errorLines, QStringList{line});
    // Ended before the window made its TUIO client: nothing listened.
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
}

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
    for (const char *key : {"\n  T ", "\n  O ", "\n  C ", "\n  Ctrl+S "})
        QVERIFY2(run.output.contains(QLatin1String(key)), key);
    QCOMPARE(run.output, CommandLine::helpText());
}

void TestCommandLine::version()
{
    const Run run = runProgram({"--version"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errorLines, QStringList{});
    QCOMPARE(run.output, QStringLiteral("scrivana " PROJECT_VERSION "\n"));
}

void TestCommandLine::listensOnTheChosenPort()
{
    const int port = freeUdpPort();
    QTemporaryDir runtime;
    QProcess p;
    p.setProcessEnvironment(offscreen(runtime.path()));
    p.start(SCRIVANA_PATH, {"--port", QString::number(port)});
    QVERIFY(p.waitForStarted(finishMs));
    QString output;
    const QString expected = QStringLiteral("listening to TUIO messages on UDP port %1\n").arg(port);
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(p.readAllStandardOutput())).contains(expected), finishMs);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(finishMs));
    QCOMPARE(p.exitCode(), 0);
}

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
    const QString prefix = reason.startsWith(':') ? QStringLiteral("scrivana: cannot write ") : "scrivana: ";
    QCOMPARE(run.errorLines, QStringList{prefix + path + reason});
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output)); // ended before the client was made
    QFile kept(dir.filePath("earlier.tuiorec"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), earlier);
}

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
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(p.readAllStandardOutput())).contains(path), finishMs);
    QVERIFY2(output.contains("recording received datagrams to " + path + "\n"), qPrintable(output));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(finishMs));
    QCOMPARE(p.exitCode(), 0);
    // Nothing was sent: a recording of no datagrams.
    const TUIO::TuioRecording::Contents contents = TUIO::TuioRecording::read(path.toStdString());
    QVERIFY2(contents.ok(), contents.error.c_str());
    QVERIFY(contents.datagrams.empty());
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
