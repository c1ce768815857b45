/*
 * Keeps at most one accuracy run in a window. The A shortcut starts one; Esc ends or closes it, or
 * with no run leaves full screen. start hooks the run's test into the canvas's touch frames and
 * goes full screen. close unhooks the test, schedules the run's deletion, and returns to a normal
 * window only when the window was not already full screen at the start.
 */
#include "app/AccuracyControl.h"

#include "app/AccuracyRun.h"
#include "app/AccuracyView.h"
#include "app/DrawingFile.h"
#include "calibration/AccuracyTest.h"
#include "canvas/QPaintWidget.h"

#include <QDateTime>
#include <QDir>
#include <QShortcut>

AccuracyControl::AccuracyControl(QWidget *window, QPaintWidget *canvas, QSizeF surfaceSizeMm,
                                 const Homography &inUse, std::ostream &console)
    : QObject(window)
    , m_window(window)
    , m_canvas(canvas)
    , m_surfaceSizeMm(surfaceSizeMm)
    , m_inUse(inUse)
    , m_console(console)
    , m_resultDirectory(DrawingFile::defaultDirectory())
{
    // The shortcuts are children of the window, so they live exactly as long as the window.
    connect(new QShortcut(startKey(), window), &QShortcut::activated, this, [this] { start(); });
    connect(new QShortcut(endKey(), window), &QShortcut::activated, this, &AccuracyControl::escape);
}

AccuracyControl::~AccuracyControl()
{
    // The canvas may already be gone in the window's teardown; then there is nothing to unhook.
    if (m_run && m_canvas)
        m_canvas->touchFrames().removeObserver(&m_run->test());
}

void AccuracyControl::start(const QString &resultPath)
{
    // A running test is never replaced. A finished one is closed first, so its test stops
    // observing before the new one is added.
    if (m_run && !m_run->isFinished())
        return;
    if (m_run)
        close();
    QString path = resultPath;
    if (path.isEmpty()) {
        QDir().mkpath(m_resultDirectory);
        path = AccuracyRun::resultPathIn(m_resultDirectory, QDateTime::currentDateTime());
    }
    m_run = std::make_unique<AccuracyRun>(m_canvas, AccuracyRun::Settings{path, m_surfaceSizeMm, m_inUse}, m_console);
    connect(m_run.get(), &AccuracyRun::closed, this, &AccuracyControl::close);
    m_canvas->touchFrames().addObserver(&m_run->test());
    // Targets at the edges and corners need the whole screen.
    m_wasFullScreen = m_window->isFullScreen();
    if (!m_wasFullScreen)
        m_window->showFullScreen();
    m_run->start();
}

void AccuracyControl::escape()
{
    if (m_run)
        m_run->escape();
    else if (m_window->isFullScreen())
        m_window->showNormal(); // a test started full screen (--accuracy) leaves it that way when it closes
}

void AccuracyControl::close()
{
    if (!m_run)
        return;
    if (m_canvas)
        m_canvas->touchFrames().removeObserver(&m_run->test());
    // Later: close() may come from the run's own signal.
    m_run.release()->deleteLater();
    // m_run is empty from here on, so a second close returns at once.
    if (!m_wasFullScreen)
        m_window->showNormal();
}
