#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

class ContactOverlay;
class QPaintWidget;
class QWidget;
class TrackerStatusOverlay;

// The window's keys, as QShortcuts on the window (listed in --help and the README):
//   T       show or hide the tracker status
//   O       show or hide the tagged objects
//   C       clear the drawing
//   Ctrl+S  save the drawing as a PNG in the pictures folder and print where
class WindowKeys : public QObject
{
    Q_OBJECT

public:
    // Functions, not constants: a standard key is looked up in the platform theme, which needs the application.
    static QKeySequence trackerStatusKey() { return QKeySequence(Qt::Key_T); }
    static QKeySequence objectsKey() { return QKeySequence(Qt::Key_O); }
    static QKeySequence clearKey() { return QKeySequence(Qt::Key_C); }
    static QKeySequence saveKey() { return QKeySequence(QKeySequence::Save); }

    // Also puts the tracker status box, hidden, and the contacts (objects hidden) on the canvas.
    WindowKeys(QWidget *window, QPaintWidget *canvas);

    TrackerStatusOverlay &trackerStatus() { return *m_trackerStatus; }
    ContactOverlay &contacts() { return *m_contacts; }

    // Where saves go; the pictures folder unless set.
    void setSaveDirectory(const QString &directory) { m_saveDirectory = directory; }

    void toggleTrackerStatus();
    void toggleObjects();
    void clearDrawing();
    // The visible drawing, without labels or boxes; says where on standard output. Returns the path, or an
    // empty string after saying on standard error why not.
    QString saveDrawing();

private:
    QPaintWidget *m_canvas;
    TrackerStatusOverlay *m_trackerStatus; // a child of the canvas
    ContactOverlay *m_contacts;            // a child of the canvas
    QString m_saveDirectory;
};
