#pragma once

#include "canvas/CanvasOverlay.h"
#include "touch/TrackerStatus.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <functional>

class QPainter;

// The tracker status box in the canvas's top left corner, shown while toggled on (off at start). While
// shown it reads the status a few times a second and asks to be repainted only in its own box; while
// hidden its timer stands still and paint() returns at once, so it costs nothing.
class TrackerStatusOverlay : public QObject, public CanvasOverlay
{
    Q_OBJECT

public:
    using Source = std::function<TrackerStatus()>;

    static constexpr int refreshIntervalMs = 250;

    explicit TrackerStatusOverlay(QObject *parent = nullptr);

    void setSource(Source source);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    void toggle() { setShown(!m_shown); }
    // Whether the timer reads the source: only while shown.
    bool isReading() const { return m_timer.isActive(); }

    // Reads the source and repaints the box if its text changed; the timer calls it while shown.
    void refresh();
    // The lines shown, or empty while hidden.
    QStringList lines() const { return m_shown ? m_lines : QStringList(); }
    // Where the box stands, empty while hidden.
    QRect area() const { return m_shown ? m_area : QRect(); }

    QRect strip(const QSize &canvasSize) const override;
    QRect paint(QPainter &painter, const QSize &canvasSize) const override;

    // The status's own lines, for the box and the trace alike.
    static QStringList format(const TrackerStatus &status);

private:
    void relayout();

    Source m_source;
    QTimer m_timer;
    bool m_shown = false;
    QStringList m_lines;
    QRect m_area;
};
