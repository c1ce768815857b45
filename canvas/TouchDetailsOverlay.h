#pragma once

#include "analysis/TrackerAnalysis.h"
#include "canvas/CanvasOverlay.h"
#include "canvas/TouchMarksOverlay.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class TrackerStatusOverlay;

// The inspector (key I): "P: current / max" contacts, each touch with its label, source, position in pixels
// and surface units, speed, age, updates per second and a short arrow for its movement, and each source's
// figures; below the tracker status box when that is shown, in the top left corner otherwise. While shown it
// reads the analysis a few times a second and marks ghosts and broken strokes on the canvas; while hidden
// (as at start) its timer stands still, it draws nothing and reads nothing.
class TouchDetailsOverlay : public QObject, public CanvasOverlay
{
    Q_OBJECT

public:
    // What the inspector reads from the analysis, taken at once.
    struct Snapshot
    {
        std::vector<TrackerAnalysis::LiveTouch> touches;
        TrackerAnalysis::RunFigures figures;
        std::deque<TrackerAnalysis::Mark> marks;
    };
    using Source = std::function<Snapshot()>;

    static constexpr int refreshIntervalMs = 250;
    static constexpr int touchesListed = 5; // more are counted in one line
    static constexpr int arrowLengthPx = 14;

    // statusBox (may be null) is the box it stands below. Placed on the canvas with its marks, after them.
    explicit TouchDetailsOverlay(const TrackerStatusOverlay *statusBox, QObject *parent = nullptr);

    void setSource(Source source);
    // The touches' labels, as the canvas writes them beside each touch ("TUIO Cursor" and the number).
    void setTouchLabel(const QString &label) { m_touchLabel = label; }

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    void toggle() { setShown(!m_shown); }
    bool isReading() const { return m_timer.isActive(); }

    // Reads the source and repaints what changed; the timer calls it while shown.
    void refresh();
    // Places the box again, after the status box above it came or went.
    void relayout();
    QStringList lines() const { return m_shown ? m_lines : QStringList(); }
    QRect area() const { return m_shown ? m_area : QRect(); }
    const TouchMarksOverlay &marks() const { return m_marks; }
    TouchMarksOverlay &marks() { return m_marks; }

    QRect strip(const QSize &canvasSize) const override;
    QRect paint(QPainter &painter, const QSize &canvasSize) const override;

    // The lines for a snapshot on a canvas of canvasSize; arrows gets, for each line that ends in an arrow,
    // its line number and the movement.
    QStringList format(const Snapshot &snapshot, const QSize &canvasSize,
                       std::vector<std::pair<int, QPointF>> *arrows = nullptr) const;

private:
    // The box as an image, drawn again only when its text or place changes.
    void render();

    const TrackerStatusOverlay *m_statusBox;
    Source m_source;
    QString m_touchLabel = QStringLiteral("Touch");
    QTimer m_timer;
    bool m_shown = false;
    QStringList m_formatted; // as format() gave them
    QStringList m_lines;     // as shown: cut to the canvas's width
    std::vector<std::pair<int, QPointF>> m_arrows;
    QRect m_area;
    QImage m_image;
    TouchMarksOverlay m_marks;
};
