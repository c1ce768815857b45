#pragma once

#include "calibration/Homography.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <iosfwd>
#include <memory>

class AccuracyRun;
class QPaintWidget;
class QWidget;

// The accuracy test's keys and its run in the window (listed in --help and the README):
//   A    run the test, full screen; the result goes to the pictures folder, or to --accuracy's FILE
//   Esc  end the test early; once its result shows, close it; with no test, leave full screen
// The run's test takes the canvas's touch frames while it exists.
class AccuracyControl : public QObject
{
    Q_OBJECT

public:
    static QKeySequence startKey() { return QKeySequence(Qt::Key_A); }
    static QKeySequence endKey() { return QKeySequence(Qt::Key_Escape); }

    // surfaceSizeMm: invalid when unknown; inUse: the correction the touches already go through.
    AccuracyControl(QWidget *window, QPaintWidget *canvas, QSizeF surfaceSizeMm, const Homography &inUse,
                    std::ostream &console);
    ~AccuracyControl() override;

    // Starts a test unless one is running; the result goes to resultPath, or to the result folder when empty.
    void start(const QString &resultPath = {});
    void escape();
    // The run showing now, if any.
    AccuracyRun *run() const { return m_run.get(); }
    // Where results of runs started with the key go; the pictures folder unless set.
    void setResultDirectory(const QString &directory) { m_resultDirectory = directory; }

private:
    void close();

    QWidget *m_window;
    QPointer<QPaintWidget> m_canvas; // null once the canvas is gone, before this in the window's teardown
    QSizeF m_surfaceSizeMm;
    Homography m_inUse;
    std::ostream &m_console;
    QString m_resultDirectory;
    std::unique_ptr<AccuracyRun> m_run;
    bool m_wasFullScreen = false;
};
