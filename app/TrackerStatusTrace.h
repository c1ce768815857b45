#pragma once

#include "canvas/TrackerStatusOverlay.h"

#include <QObject>
#include <QTimer>

// Writes the tracker status to the scrivana.tuio trace once a second, as one line of the same counters the
// status box shows. When the category is off at start the timer never runs.
class TrackerStatusTrace : public QObject
{
    Q_OBJECT

public:
    static constexpr int intervalMs = 1000;

    TrackerStatusTrace(TrackerStatusOverlay::Source source, QObject *parent = nullptr);

    bool isRunning() const { return m_timer.isActive(); }
    // One line now; the timer calls it.
    void write();

private:
    TrackerStatusOverlay::Source m_source;
    QTimer m_timer;
};
