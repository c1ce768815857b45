/*
 * Binds the window's keyboard shortcuts to the canvas overlays and to file saving. The constructor
 * creates the tracker status box, inspector, contacts and notice overlays as children of the
 * canvas and stacks them in drawing order. It then connects one QShortcut per key, plus an event
 * filter that catches a typed '?'. The toggles pass straight to the overlays. The two save methods
 * write a file, print its path on standard output or the reason on standard error, and repeat the
 * same message as a toast in the window.
 */
#include "app/WindowKeys.h"

#include "app/DrawingFile.h"
#include "canvas/TouchDetailsOverlay.h"
#include "canvas/ContactOverlay.h"
#include "canvas/NoticeOverlay.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"
#include "report/TrackerReport.h"

#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QShortcut>
#include <QStandardPaths>

#include <iostream>

WindowKeys::WindowKeys(QWidget *window, QPaintWidget *canvas)
    : QObject(window)
    , m_canvas(canvas)
    , m_trackerStatus(new TrackerStatusOverlay(canvas))
    , m_inspector(new TouchDetailsOverlay(m_trackerStatus, canvas))
    , m_contacts(new ContactOverlay(canvas))
    , m_notices(new NoticeOverlay(canvas))
    , m_window(window)
    , m_saveDirectory(DrawingFile::defaultDirectory())
    , m_reportDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
    // Over the readout, in this order: the inspector's marks under its box, the contacts over both.
    canvas->addOverlay(m_trackerStatus);
    // Overlays are painted in the order they are added, so each later one draws over the earlier
    // ones.
    canvas->addOverlay(&m_inspector->marks());
    canvas->addOverlay(m_inspector);
    canvas->addOverlay(m_contacts);
    canvas->addOverlay(m_notices); // over everything: it is asked for, or goes at the first touch
    // As an observer of touch frames, the notice overlay learns of the first touch and can hide
    // its start hint.
    canvas->touchFrames().addObserver(m_notices);
    // writableLocation gives an empty string when the platform has no documents folder; the home
    // folder stands in for it.
    if (m_reportDirectory.isEmpty())
        m_reportDirectory = QDir::homePath();
    // Each shortcut is parented to the window, so it lives as long as the window and is removed
    // with it.
    connect(new QShortcut(trackerStatusKey(), window), &QShortcut::activated, this, &WindowKeys::toggleTrackerStatus);
    connect(new QShortcut(objectsKey(), window), &QShortcut::activated, this, &WindowKeys::toggleObjects);
    connect(new QShortcut(clearKey(), window), &QShortcut::activated, this, &WindowKeys::clearDrawing);
    connect(new QShortcut(saveKey(), window), &QShortcut::activated, this, &WindowKeys::saveDrawing);
    connect(new QShortcut(inspectorKey(), window), &QShortcut::activated, this, &WindowKeys::toggleInspector);
    connect(new QShortcut(reportKey(), window), &QShortcut::activated, this, &WindowKeys::saveReport);
    connect(new QShortcut(helpKey(), window), &QShortcut::activated, this, &WindowKeys::toggleHelp);
    // '?' is Shift and another key on most layouts, and a shortcut for each form would be ambiguous on some:
    // it is told by the text it types.
    window->installEventFilter(this);
    connect(new QShortcut(fullScreenKey(), window), &QShortcut::activated, this, &WindowKeys::toggleFullScreen);
    connect(new QShortcut(quitKey(), window), &QShortcut::activated, window, &QWidget::close);
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Only the typed text is compared, so '?' works whatever key and modifiers produce it. The
    // press is consumed so that nothing else handles it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->text() == QStringLiteral("?")) {
        toggleHelp();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WindowKeys::toggleHelp()
{
    m_notices->toggleHelp();
}

void WindowKeys::toggleFullScreen()
{
    if (m_window->isFullScreen())
        m_window->showNormal();
    else
        m_window->showFullScreen();
}

void WindowKeys::toggleInspector()
{
    m_inspector->toggle();
}

QString WindowKeys::saveReport()
{
    // Without a source nothing is written, printed or shown, and the path is empty.
    if (!m_reportSource)
        return {};
    QString error;
    // freePath picks a file name in the report folder, stamped with the current time. It returns
    // empty with error set when it cannot find one.
    const QString path =
        DrawingFile::freePath(m_reportDirectory, DrawingFile::reportStem(QDateTime::currentDateTime()),
                              QStringLiteral(".html"), error);
    // The report is built and written only once a path exists; error then comes from whichever of
    // the two steps failed.
    if (path.isEmpty() || !m_reportSource().write(path, error)) {
        std::cerr << "scrivana: cannot write the tracker report: " << error.toStdString() << std::endl;
        m_notices->showToast(QStringLiteral("Cannot write the tracker report: %1").arg(error));
        return {};
    }
    std::cout << "wrote the tracker report to " << path.toStdString() << std::endl;
    m_notices->showToast(QStringLiteral("Wrote the tracker report to %1").arg(path));
    return path;
}

void WindowKeys::toggleTrackerStatus()
{
    m_trackerStatus->toggle();
    // The inspector was given the status box when it was created, so its layout is redone each
    // time the box shows or hides.
    m_inspector->relayout();
}

void WindowKeys::toggleObjects()
{
    m_contacts->toggleObjects();
}

void WindowKeys::clearDrawing()
{
    m_canvas->clearDrawing();
}

QString WindowKeys::saveDrawing()
{
    // The image may reach beyond the window, grown ahead of resizes: the saved picture is what is seen.
    const QImage visible = m_canvas->image().copy(m_canvas->rect());
    QString error;
    // Returns empty with error set on failure, which the caller reports on both standard error and
    // a toast.
    const QString path = DrawingFile::save(visible, m_saveDirectory, QDateTime::currentDateTime(), error);
    if (path.isEmpty()) {
        std::cerr << "scrivana: cannot save the drawing: " << error.toStdString() << std::endl;
        m_notices->showToast(QStringLiteral("Cannot save the drawing: %1").arg(error));
        return {};
    }
    std::cout << "saved the drawing to " << path.toStdString() << std::endl;
    m_notices->showToast(QStringLiteral("Saved the drawing to %1").arg(path));
    return path;
}
