/*
 * Ties one AccuracyTest to its view over the canvas, a timer, and the files written at the end.
 * The constructor makes the test a child of this run and the view a child of the canvas, then
 * watches the canvas's resizes and the test's finished signal. start shows the view and starts the
 * timer and the test, and tick passes steady time between frames. finish prints the summary,
 * writes the result and any correction, and shows the outcome as notes. escape stops a running
 * test, or hides a finished one's view and emits closed.
 */
#include "app/AccuracyRun.h"

#include "app/AccuracyView.h"
#include "calibration/AccuracyTest.h"
#include "calibration/CorrectionFile.h"
#include "touch/TouchClock.h"

#include <QDir>
#include <QEvent>
#include <QWidget>

#include <iostream>
#include <ostream>

namespace {

const QString jsonSuffix = QStringLiteral(".json");
const QString correctionSuffix = QStringLiteral(".correction.json");

} // namespace

AccuracyRun::AccuracyRun(QWidget *canvas, Settings settings, std::ostream &console, QObject *parent)
    : QObject(parent)
    , m_canvas(canvas)
    , m_settings(std::move(settings))
    , m_console(console)
    , m_test(new AccuracyTest(QSizeF(canvas->size()), m_settings.surfaceSizeMm, console, {}, this))
    , m_view(new AccuracyView(*m_test, canvas))
{
    canvas->installEventFilter(this);
    m_clock.setInterval(clockIntervalMs);
    connect(&m_clock, &QTimer::timeout, this, &AccuracyRun::tick);
    connect(m_test, &AccuracyTest::finished, this, &AccuracyRun::finish);
}

AccuracyRun::~AccuracyRun()
{
    // The view is the canvas's child rather than this run's, so it is deleted here. Its QPointer
    // is null when the canvas went first, and deleting null does nothing.
    delete m_view;
}

bool AccuracyRun::isFinished() const
{
    return m_test->phase() == AccuracyTest::Phase::Finished;
}

void AccuracyRun::start()
{
    m_view->show();
    m_view->raise();
    // The canvas may have changed size since the constructor, so the test gets the current size
    // before the first target shows.
    m_test->setSurfacePx(QSizeF(m_canvas->size()));
    m_clock.start();
    m_test->advanceTo(TouchClock::steadyNowUs());
    m_test->start();
}

void AccuracyRun::escape()
{
    if (isFinished()) {
        m_view->hide();
        // closed leads the owner to delete this run, so nothing follows it here.
        emit closed();
        return;
    }
    m_test->stop();
}

void AccuracyRun::tick()
{
    m_test->advanceTo(TouchClock::steadyNowUs());
    // The rest's ring fills while the finger holds still.
    if (m_test->restProgress() > 0.0)
        m_view->update();
}

bool AccuracyRun::eventFilter(QObject *watched, QEvent *event)
{
    // Full screen comes a little after the test starts: errors are in the pixels the targets were shown in.
    if (watched == m_canvas && event->type() == QEvent::Resize)
        m_test->setSurfacePx(QSizeF(m_canvas->size()));
    return QObject::eventFilter(watched, event);
}

void AccuracyRun::finish()
{
    m_clock.stop();
    const AccuracyResult &result = m_test->result();
    for (const QString &line : result.summary())
        m_console << "accuracy " << line.toStdString() << '\n';

    QStringList notes;
    const QDateTime made = QDateTime::currentDateTimeUtc();
    QString error;
    const QString &path = m_settings.resultPath;
    // A failed result write does not stop the correction from being written. Each failure goes
    // both to standard error and to the view's notes.
    if (result.write(path, made, m_settings.appliedWhileMeasuring, error)) {
        m_console << "accuracy result written to " << path.toStdString() << '\n';
        notes << QStringLiteral("result written to %1").arg(path);
    } else {
        std::cerr << "scrivana: cannot write the accuracy result " << path.toStdString() << ": "
                  << error.toStdString() << std::endl;
        notes << QStringLiteral("cannot write the result to %1: %2").arg(path, error);
    }
    if (result.correction) {
        const QString correctionPath = correctionPathFor(path);
        // The correction saved is the fitted one taken after the homography that was in use while
        // measuring. It carries the surface size only when the result knows it (an invalid QSizeF
        // otherwise) and the result's own time stamp.
        const Correction correction{result.correction->after(m_settings.appliedWhileMeasuring),
                                    result.hasSurfaceMm() ? result.surfaceMm : QSizeF(), made};
        if (CorrectionFile::write(correctionPath, correction, error)) {
            m_console << "correction written to " << correctionPath.toStdString() << " (use it with --calibration "
                      << correctionPath.toStdString() << ")\n";
            notes << QStringLiteral("correction written to %1").arg(correctionPath);
        } else {
            std::cerr << "scrivana: cannot write the correction " << correctionPath.toStdString() << ": "
                      << error.toStdString() << std::endl;
            notes << QStringLiteral("cannot write the correction to %1: %2").arg(correctionPath, error);
        }
    } else {
        notes << QStringLiteral("no correction written");
    }
    m_console.flush();
    m_view->setNotes(notes);
}

QString AccuracyRun::correctionPathFor(const QString &resultPath)
{
    QString base = resultPath;
    // The suffix is matched without regard to case: "run.JSON" gives "run.correction.json", while
    // "run.txt" gives "run.txt.correction.json".
    if (base.endsWith(jsonSuffix, Qt::CaseInsensitive))
        base.chop(jsonSuffix.size());
    return base + correctionSuffix;
}

QString AccuracyRun::resultPathIn(const QString &directory, const QDateTime &now)
{
    // The local time, to the second, goes into the name as yyyyMMdd-HHmmss.
    return QDir(directory).filePath(
        QStringLiteral("scrivana-accuracy-%1.json").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}
