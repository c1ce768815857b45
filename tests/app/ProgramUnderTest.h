#pragma once

// The real program for the tests that talk to it over UDP: started offscreen with the trace categories asked
// for, its standard output and its traces read as they come. Needs SCRIVANA_PATH.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <signal.h>

class ProgramUnderTest
{
public:
    static constexpr int startTimeoutMs = 15000;

    ProgramUnderTest() = default;
    ProgramUnderTest(const ProgramUnderTest &) = delete;
    ProgramUnderTest &operator=(const ProgramUnderTest &) = delete;

    ~ProgramUnderTest()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool start(const QStringList &arguments, const QString &loggingRules)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", loggingRules);
        m_process.setProcessEnvironment(env);
        m_process.start(SCRIVANA_PATH, arguments);
        return m_process.waitForStarted(startTimeoutMs);
    }

    // Until the window's TUIO client says it listens on port; false if it ends or takes too long.
    bool waitForListening(int port)
    {
        const QString listening = QStringLiteral("listening to TUIO messages on UDP port %1").arg(port);
        QElapsedTimer t;
        t.start();
        while (!output().contains(listening)) {
            if (t.elapsed() > startTimeoutMs || m_process.state() != QProcess::Running)
                return false;
            m_process.waitForReadyRead(50);
        }
        return true;
    }

    // Ends it as a session's end would; its exit code, or -1 for a crash or a hang.
    int close()
    {
        ::kill(m_process.processId(), SIGTERM);
        if (!m_process.waitForFinished(startTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QString output()
    {
        collect();
        return m_stdout;
    }

    QStringList trace()
    {
        collect();
        return m_stderr.split('\n', Qt::SkipEmptyParts);
    }

    // The lines of one trace category, without the category.
    QStringList traceOf(const QString &category)
    {
        QStringList lines;
        const QString prefix = category + QStringLiteral(": ");
        for (const QString &l : trace())
            if (l.startsWith(prefix))
                lines << l.mid(prefix.size());
        return lines;
    }

    // Standard output and standard error so far, for failure messages.
    QString everything()
    {
        collect();
        return m_stdout + m_stderr;
    }

private:
    void collect()
    {
        m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
        m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    }

    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
};
