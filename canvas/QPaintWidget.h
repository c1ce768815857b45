#pragma once

#include "canvas/LabelImage.h"
#include "canvas/PaintPacer.h"
#include "canvas/PlacedOverlays.h"
#include "canvas/ShownPlace.h"
#include "canvas/StrokeBatch.h"
#include "canvas/TouchFrameQueue.h"
#include "canvas/TouchStrokes.h"
#include "touch/ContactScene.h"
#include "touch/TouchFrame.h"
#include "touch/TouchFrameHub.h"

#include <QImage>
#include <QList>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CanvasOverlay;
class QPainter;
class QMouseEvent;
class ScreenTouches;

// The drawing surface. Keeps every stroke in an image that only grows, draws mouse strokes and the touch
// frames handed to it, labels each point that is down, and paints the overlays placed on it over the image.
// Touch frames come posted from any thread, or from the screen's own touch events; each goes on the GUI thread
// to the canvas's observers (the gesture session first, as the window adds it), then the canvas draws it.
// What frames change is painted at most once per refresh of the display, at once when nothing is waiting.
//
// Only the posting operations may be called from another thread; everything else runs on the GUI thread.
class QPaintWidget : public QWidget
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

    // Everyone who takes the canvas's touch frames, on the GUI thread, in the order added and before the
    // canvas draws the frame. Not owned: remove them, or let them outlive the canvas.
    TouchFrameHub &touchFrames() { return m_touchFrames; }
    // Who takes the scene of the tracker's other contacts that a posted frame carries, on the GUI thread,
    // before the frame's touches are handed on.
    void setContactsTaker(std::function<void(const ContactScene &)> taker) { m_contactsTaker = std::move(taker); }

    // Shown over the image and the labels, in the order added. Not owned: remove it, or let it outlive the
    // canvas.
    void addOverlay(CanvasOverlay *overlay);
    void removeOverlay(CanvasOverlay *overlay);

    // Where a change's position falls on a canvas of canvasSize: stretched over it and truncated toward zero.
    static QPoint pixelAt(const TouchChange &change, const QSize &canvasSize);

    // Wipes every stroke; the labels of touches still down stay, and their strokes go on from where they are.
    void clearDrawing();

    // The strokes drawn so far, those waiting for the next paint included.
    const QImage &image();
    // Whether what frames changed waits for the display's next refresh to be painted.
    bool isPaintWaiting() const { return m_pacer.isWaiting(); }
    // The shortest time between two paints of what frames changed: one refresh of the canvas's screen.
    qint64 refreshIntervalUs() const { return m_pacer.intervalUs(); }

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // To every observer, then drawn, then painted now or at the display's next refresh.
    void handOn(const TouchFrame &frame, bool noneBehind);
    void paintWaiting();
    void requestPaint(const QRegion &region);
    static bool isFromTouch(const QMouseEvent &event);
    void resizeImage(QImage &image, const QSize &newSize);
    void drawMouseSegment(const QPoint &to);
    void paintLabel(QPainter &painter, const TouchStroke &point, const QString &label, ShownPlace &place,
                    const QRegion &painted);
    const QString &labelOf(TouchOrigin origin) const;

    QList<QColor> m_mouseColours;
    QList<QColor> m_touchColours;
    QImage m_image;
    TouchStroke m_mouseStroke;
    bool m_mouseDown = false;
    QString m_touchLabel;

    StrokeBatch m_strokes;  // drawn into the image at the next paint, or when it is read
    TouchStrokes m_touches{m_strokes, m_touchColours};
    QRegion m_frameDirty;   // what frames and overlays changed that no paint has reached yet
    bool m_handingOn = false; // a frame is being handed on: it paints what it and the overlays changed
    PaintPacer m_pacer;
    TouchFrameQueue m_frameQueue{this};
    std::function<void(const ContactScene &)> m_contactsTaker;
    std::unique_ptr<ScreenTouches> m_screenTouches;
    TouchFrameHub m_touchFrames;

    ShownPlace m_mouseLabel;
    PlacedOverlays m_overlays{this, [this](const QRegion &region) { requestPaint(region); }};
    LabelImageCache m_labelImages;
};
