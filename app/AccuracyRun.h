#pragma once

#include "calibration/Homography.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <iosfwd>

class AccuracyTest;
class AccuracyView;
class QWidget;

// One run of the accuracy test in the window: the test, its view over the canvas, the clock that lets a
// finger held perfectly still be taken, and the files written when it ends. The window hands the test its
// touch frames.
class AccuracyRun : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString resultPath;          // the result's JSON; the correction goes beside it
        QSizeF surfaceSizeMm;        // invalid: unknown
        Homography appliedWhileMeasuring; // the correction the touches already went through
    };

    // How often time is passed to the test while no frame comes: the rest's end is seen this late at most.
    static constexpr int clockIntervalMs = 20;

    AccuracyRun(QWidget *canvas, Settings settings, std::ostream &console, QObject *parent = nullptr);
    ~AccuracyRun() override;

    AccuracyTest &test() { return *m_test; }
    AccuracyView &view() { return *m_view; }
    bool isFinished() const;

    // Shows the first target.
    void start();
    // Esc: ends a running test early, with what it has; closes a finished one's result.
    void escape();

    // "run.json" -> "run.correction.json"; any other name gets ".correction.json" added.
    static QString correctionPathFor(const QString &resultPath);
    // For a run started with the key: "scrivana-accuracy-20261215-130507.json" in directory.
    static QString resultPathIn(const QString &directory, const QDateTime &now);

signals:
    // The result was closed; the run may be deleted.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void finish();

    QWidget *m_canvas;
    Settings m_settings;
    std::ostream &m_console;
    AccuracyTest *m_test; // children of this run
    QPointer<AccuracyView> m_view; // a child of the canvas, deleted with the run unless the canvas went first
    QTimer m_clock;
};
