#pragma once

#include "canvas/TouchFrameQueue.h"
#include "canvas/TouchStroke.h"
#include "touch/ContactScene.h"
#include "touch/TouchFrame.h"
#include "touch/TouchFrameHub.h"
#include "touch/TouchFrameObserver.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QLine>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <compare>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class CanvasOverlay;
class GestureSession;
class LabelImage;
class QPainter;
class QMouseEvent;
class ScreenTouches;

// The drawing surface. Keeps every stroke in an image that only grows, draws mouse strokes and the touch
// frames handed to it, labels each point that is down and paints the gesture readout and any other overlay
// over the image. Touch frames come posted from any thread, or from the screen's own touch events; each goes
// on the GUI thread to the canvas's observers (its gesture session, its drawing, then those added), and the
// canvas paints what they changed.
//
// Only the posting operations may be called from another thread; everything else runs on the GUI thread.
class QPaintWidget : public QWidget, private TouchFrameObserver
{
    Q_OBJECT

public:
    explicit QPaintWidget(QWidget *parent = nullptr);
    ~QPaintWidget() override;

    void setTouchLabel(const QString &label);

    // Thread-safe: post one touch frame to the canvas. While TouchFrameQueue::maxUndeliveredFrames are on
    // their way the frame's moves are dropped; a stroke then joins the next move delivered.
    void postTouchFrame(TouchFrame frame);
    // Thread-safe: a TUIO frame of one touch change, in positions 0 to 1 across the canvas.
    void touchPressed(int touchId, double x, double y);
    void touchMoved(int touchId, double x, double y);
    void touchReleased(int touchId);
    void postTouchEvent(TouchInputKind state, int touchId, double x, double y);

    // Everyone who takes the canvas's touch frames, on the GUI thread. Observers added here come after the
    // canvas's own; they are not owned and must be removed, or outlive the canvas.
    TouchFrameHub &touchFrames() { return m_touchFrames; }
    // Who takes the scene of the tracker's other contacts that a posted frame carries, on the GUI thread,
    // before the frame's touches are handed on.
    void setContactsTaker(std::function<void(const ContactScene &)> taker) { m_contactsTaker = std::move(taker); }

    // Shown over the image after the readout, in the order added; not owned, and must outlive the canvas.
    void addOverlay(CanvasOverlay *overlay);

    // Where a change's position falls on a canvas of canvasSize: stretched over it and truncated toward zero.
    static QPoint pixelAt(const TouchChange &change, const QSize &canvasSize);

    // Wipes every stroke; the labels of touches still down stay, and their strokes go on from where they are.
    void clearDrawing();

    const QImage &image() const { return m_image; }
    // The engine fed the canvas's touches and the readout it reports to.
    GestureSession &gestureSession() { return *m_gestureSession; }

public slots:
    void clearGestureText();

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

    // A touch as the canvas knows it: numbers are per origin, so a screen touch and a TUIO cursor never meet.
    struct TouchKey
    {
        TouchOrigin origin = TouchOrigin::Tuio;
        int id = 0;

        friend auto operator<=>(const TouchKey &, const TouchKey &) = default;
    };

    // A touch that is down: its stroke, and its label as the last paint left it.
    // A touch that is down: its stroke, its label as the last paint left it, and the contact's outline where
    // the source measures its size (none while width or height is 0).
    struct TouchOnCanvas
    {
        TouchStroke stroke;
        Placement label;
        double width = 0.0; // surface units
        double height = 0.0;
        double angle = 0.0; // radians
        Placement outline;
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

    // To every observer, then painted: before returning when paintAtOnce, else in a later turn of the event
    // loop.
    void handOn(const TouchFrame &frame, bool paintAtOnce);
    // Draws the frame's strokes into the image; the region to paint waits in m_frameDirty.
    void touchFrame(const TouchFrame &frame) override;
    static bool isFromTouch(const QMouseEvent &event);
    static QColor colourAt(const QList<QColor> &colours, int index);
    static int highestSetBit(unsigned value);
    void drawChange(const TouchChange &change, TouchOrigin origin, FrameDrawing &drawing);
    void resizeImage(QImage &image, const QSize &newSize);
    void drawSegment(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour);
    static QRect drawSegmentWith(QPainter &painter, const QLine &segment, int penWidth, const QColor &colour);
    void paintLabel(QPainter &painter, const TouchStroke &point, const QString &label, Placement &placement,
                    const QRegion &painted);
    const QString &labelOf(TouchOrigin origin) const;
    void paintOutline(QPainter &painter, TouchOnCanvas &touch, const QRegion &painted);
    QRect outlineArea(const TouchOnCanvas &touch) const;
    void paintOverlays(QPainter &painter, const QRegion &painted);
    void showOverlay(Placement &overlay, const QRect &area, const QRegion &painted);
    void eraseOverlay(Placement &overlay);
    static QRect followedArea(const Placement &overlay, const QPoint &to);
    const LabelImage *labelImage(const QPainter &painter, const QString &text);
    void beginTouchStroke(TouchStroke &record, int x, int y, int touchId, FrameDrawing &drawing);
    void continueTouchStroke(TouchStroke &record, int x, int y, FrameDrawing &drawing);

    QList<QColor> m_mouseColours;
    QList<QColor> m_touchColours;
    QImage m_image;
    TouchStroke m_mouseStroke;
    bool m_mouseDown = false;
    QMap<TouchKey, TouchOnCanvas> m_touches;
    QString m_touchLabel;
    QRegion m_frameDirty; // what the frame being handed on changed

    TouchFrameQueue m_frameQueue{this};
    std::function<void(const ContactScene &)> m_contactsTaker;
    std::unique_ptr<ScreenTouches> m_screenTouches;
    std::unique_ptr<GestureSession> m_gestureSession;
    TouchFrameHub m_touchFrames;

    Placement m_mouseOverlay;
    std::vector<OverlayOnCanvas> m_overlays; // the readout first
    // Label texts rendered once, by text; each remembers the font and colour it was rendered in.
    std::unordered_map<QString, std::unique_ptr<LabelImage>> m_labelImages;
};
