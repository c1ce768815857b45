#pragma once

#include "canvas/GestureReadout.h"
#include "canvas/QCustomTouchEvent.h"
#include "canvas/TouchStroke.h"
#include "gestures/GestureTypes.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QLine>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class CanvasOverlay;
class GestureEngine;
class LabelImage;
class QPainter;
class QMouseEvent;
class QTouchEvent;

// The drawing surface. Keeps every stroke in an image that only grows, draws mouse strokes, the touches posted
// to it and those of the screen's own touch screen, labels each point that is down, feeds the touches to its
// gesture engine and paints the gesture readout and any other overlay over the image.
//
// Only the posting operations may be called from another thread; everything else runs on the GUI thread.
class QPaintWidget : public QWidget
{
    Q_OBJECT

public:
    // Frames posted and not yet delivered, beyond which the moves of further frames are dropped (presses and
    // releases never are): a flood faster than the GUI thread draws must not grow Qt's event queue without end.
    static constexpr int maxUndeliveredFrames = 1000;

    explicit QPaintWidget(QWidget *parent = nullptr);
    ~QPaintWidget() override;

    void setTouchLabel(const QString &label);

    // Thread-safe: post the touch changes of one frame, given in normalized positions, to the canvas, which
    // adds the positions in canvas pixels. While maxUndeliveredFrames are on their way the frame's moves are
    // dropped; a stroke then joins the next move delivered.
    void postTouchFrame(std::unique_ptr<QCustomTouchEvent> frame);
    // Thread-safe: a frame of one touch change.
    void touchPressed(int touchId, double x, double y);
    void touchMoved(int touchId, double x, double y);
    void touchReleased(int touchId);
    void postTouchEvent(TouchInputKind state, int touchId, double x, double y);

    // Shown over the image after the readout, in the order added; not owned, and must outlive the canvas.
    void addOverlay(CanvasOverlay *overlay);

    static QColor colourAt(const QList<QColor> &colours, int index);
    static int highestSetBit(unsigned value);

    // Wipes every stroke; the labels of touches still down stay, and their strokes go on from where they are.
    void clearDrawing();

    // Read-only views for diagnostics and tests.
    const QImage &image() const { return m_image; }
    GestureReadout &readout() { return m_readout; }
    // The engine fed the canvas's touches; tests give it their clock.
    GestureEngine &gestureEngine() { return *m_gestureEngine; }
    const GestureReadout &readout() const { return m_readout; }

public slots:
    void clearGestureText() { m_readout.clearGestureText(); }

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A label or an overlay as the last paint left it on the widget: where it was drawn, and whether it has
    // been drawn there whole (a paint draws only inside its own region). A label also keeps the point it was
    // drawn by: several frames may move its point before the next paint.
    struct Placement
    {
        QRect area;
        bool whole = false;
        bool shown = false;
        QPoint point;
    };

    using Source = QCustomTouchEvent::Source;

    // A touch as the canvas knows it: numbers are per source, so a screen touch and a TUIO cursor never meet.
    struct TouchKey
    {
        Source source = Source::Tuio;
        int id = 0;

        friend auto operator<=>(const TouchKey &, const TouchKey &) = default;
    };

    // A touch that is down: its stroke, and its label as the last paint left it.
    struct TouchOnCanvas
    {
        TouchStroke stroke;
        Placement label;
    };

    struct OverlayOnCanvas
    {
        CanvasOverlay *overlay = nullptr;
        Placement shown;
    };

    // What a frame's handling collects: one painter on the image for all its segments, and the region that
    // the next paint must redraw.
    struct FrameDrawing
    {
        QPainter &imagePainter;
        QRegion dirty;
    };

    // Painted before returning when paintAtOnce, else in a later turn of the event loop.
    void handleTouchFrame(const QCustomTouchEvent &frame, bool paintAtOnce);
    void handleScreenTouches(const QTouchEvent &event);
    static bool isFromTouch(const QMouseEvent &event);
    void handleTouch(const QCustomTouchEvent::Touch &touch, FrameDrawing &drawing);
    void resizeImage(QImage &image, const QSize &newSize);
    void drawSegment(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour);
    static QRect drawSegmentWith(QPainter &painter, const QLine &segment, int penWidth, const QColor &colour);
    void paintLabel(QPainter &painter, const TouchStroke &point, const QString &label, Placement &placement,
                    const QRegion &painted);
    const QString &labelOf(Source source) const;
    void paintOverlays(QPainter &painter, const QRegion &painted);
    void showOverlay(Placement &overlay, const QRect &area, const QRegion &painted);
    void eraseOverlay(Placement &overlay);
    static QRect followedArea(const Placement &overlay, const QPoint &to);
    const LabelImage *labelImage(const QPainter &painter, const QString &text);
    void beginTouchStroke(TouchStroke &record, int x, int y, int touchId, FrameDrawing &drawing);
    void continueTouchStroke(TouchStroke &record, int x, int y, FrameDrawing &drawing);

    void feedGesture(const QCustomTouchEvent &frame);

    QList<QColor> m_mouseColours;
    QList<QColor> m_touchColours;
    QImage m_image;
    TouchStroke m_mouseStroke;
    bool m_mouseDown = false;
    QMap<TouchKey, TouchOnCanvas> m_touches;
    QString m_touchLabel;
    // The screen's touch point ids and the numbers the canvas gave them, lowest free first.
    QMap<int, int> m_screenTouchNumbers;
    // The engine knows touches by a slot below its touch limit; both sources' touches share the slots.
    QMap<TouchKey, int> m_engineSlots;
    std::vector<TouchInput> m_frameInputs; // kept so that a frame allocates nothing

    // Read by the posting operations on other threads; written on every resize.
    std::atomic<int> m_canvasWidthPx{0};
    std::atomic<int> m_canvasHeightPx{0};
    // Counted up by the posting operations, down on delivery.
    std::atomic<int> m_undeliveredFrames{0};

    // Declared before the engine, whose press timer reports to it: built first, gone last.
    GestureReadout m_readout;
    std::unique_ptr<GestureEngine> m_gestureEngine;

    Placement m_mouseOverlay;
    std::vector<OverlayOnCanvas> m_overlays; // the readout first
    // Label texts rendered once, by text; each remembers the font and colour it was rendered in.
    std::unordered_map<QString, std::unique_ptr<LabelImage>> m_labelImages;
};
