#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>

class TouchDetailsOverlay;
class ContactOverlay;
class QPaintWidget;
class QWidget;
class TrackerReport;
class NoticeOverlay;
class TrackerStatusOverlay;

// The window's keys, as QShortcuts on the window (listed in --help and the README):
//   T       show or hide the tracker status
//   O       show or hide the tagged objects
//   C       clear the drawing
//   Ctrl+S  save the drawing as a PNG in the pictures folder and print where
//   I       show or hide the inspector
//   Ctrl+R  write the tracker report (HTML, and its JSON beside it) into the documents folder and print where
//   F1, ?   show or hide the keys and options
//   F11     full screen or not
//   Ctrl+Q  quit
// Where a file was written is also said in the window for a few seconds, for a run started without a console.
class WindowKeys : public QObject
{
    Q_OBJECT

public:
    // Functions, not constants: a standard key is looked up in the platform theme, which needs the application.
    static QKeySequence trackerStatusKey() { return QKeySequence(Qt::Key_T); }
    static QKeySequence objectsKey() { return QKeySequence(Qt::Key_O); }
    static QKeySequence clearKey() { return QKeySequence(Qt::Key_C); }
    static QKeySequence saveKey() { return QKeySequence(QKeySequence::Save); }
    static QKeySequence inspectorKey() { return QKeySequence(Qt::Key_I); }
    static QKeySequence reportKey() { return QKeySequence(Qt::CTRL | Qt::Key_R); }
    static QKeySequence helpKey() { return QKeySequence(Qt::Key_F1); }
    static QKeySequence fullScreenKey() { return QKeySequence(Qt::Key_F11); }
    // Not QKeySequence::Quit, which no Linux theme but KDE's sets.
    static QKeySequence quitKey() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }

    // What Ctrl+R writes, made when asked.
    using ReportSource = std::function<TrackerReport()>;

    // Also makes the tracker status box and the inspector, hidden, the contacts (objects hidden) and the
    // notices, children of the canvas, and places them on it.
    WindowKeys(QWidget *window, QPaintWidget *canvas);

    TrackerStatusOverlay &trackerStatus() { return *m_trackerStatus; }
    TouchDetailsOverlay &inspector() { return *m_inspector; }
    void setReportSource(ReportSource source) { m_reportSource = std::move(source); }
    ContactOverlay &contacts() { return *m_contacts; }
    // The start hint, the help (set by the window) and the toasts.
    NoticeOverlay &notices() { return *m_notices; }

    // Where saves go; the pictures folder unless set.
    void setSaveDirectory(const QString &directory) { m_saveDirectory = directory; }
    // Where reports go; the documents folder unless set.
    void setReportDirectory(const QString &directory) { m_reportDirectory = directory; }

    void toggleTrackerStatus();
    void toggleObjects();
    void clearDrawing();
    // The visible drawing, without labels or boxes; says where on standard output. Returns the path, or an
    // empty string after saying on standard error why not.
    QString saveDrawing();
    void toggleInspector();
    // The tracker report as an HTML page, and its JSON beside it; says where on standard output. Returns the
    // page's path, or an empty string after saying on standard error why not.
    QString saveReport();
    void toggleHelp();
    void toggleFullScreen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPaintWidget *m_canvas;
    TrackerStatusOverlay *m_trackerStatus; // a child of the canvas
    TouchDetailsOverlay *m_inspector;         // a child of the canvas
    ContactOverlay *m_contacts;            // a child of the canvas
    NoticeOverlay *m_notices;              // a child of the canvas
    QWidget *m_window;
    QString m_saveDirectory;
    QString m_reportDirectory;
    ReportSource m_reportSource;
};
