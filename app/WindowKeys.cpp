#include "app/WindowKeys.h"

#include "app/DrawingFile.h"
#include "canvas/ContactOverlay.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"

#include <QDateTime>
#include <QShortcut>

#include <iostream>

WindowKeys::WindowKeys(QWidget *window, QPaintWidget *canvas)
    : QObject(window)
    , m_canvas(canvas)
    , m_trackerStatus(new TrackerStatusOverlay(canvas))
    , m_contacts(new ContactOverlay(canvas))
    , m_saveDirectory(DrawingFile::defaultDirectory())
{
    connect(new QShortcut(trackerStatusKey(), window), &QShortcut::activated, this, &WindowKeys::toggleTrackerStatus);
    connect(new QShortcut(objectsKey(), window), &QShortcut::activated, this, &WindowKeys::toggleObjects);
    connect(new QShortcut(clearKey(), window), &QShortcut::activated, this, &WindowKeys::clearDrawing);
    connect(new QShortcut(saveKey(), window), &QShortcut::activated, this, &WindowKeys::saveDrawing);
}

void WindowKeys::toggleTrackerStatus()
{
    m_trackerStatus->toggle();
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
    const QString path = DrawingFile::save(visible, m_saveDirectory, QDateTime::currentDateTime(), error);
    if (path.isEmpty()) {
        std::cerr << "scrivana: cannot save the drawing: " << error.toStdString() << std::endl;
        return {};
    }
    std::cout << "saved the drawing to " << path.toStdString() << std::endl;
    return path;
}
