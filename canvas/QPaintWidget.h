#pragma once

#include "canvas/TouchStroke.h"
#include "gestures/GestureTypes.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

class GestureEngine;
class LabelText;
class QCustomTouchEvent;
class QPainter;
class TrackerStatusOverlay;

// The drawing surface. Keeps every stroke in an image that only grows, draws mouse strokes and the touches
// posted to it, labels each point that is down, and shows the gesture the engine recognizes on a line near
// the bottom edge.
//
// Only the posting operations may be called from another thread; everything else runs on the GUI thread.
class QPaintWidget : public QWidget
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock; replaceable so tests can set the time the readout hold sees.
    using ReadoutClock = std::function<qint64()>;

    enum class ReadoutState {
        Hidden,       // no line
        Shown,        // line set, waiting for the gesture to end
        CountingDown, // gesture ended before the hold was over; the line goes when the timer fires
    };

    // Moves posted and not yet delivered, beyond which further moves are dropped (presses and releases never
    // are): a flood faster than the GUI thread draws must not grow Qt's event queue without end.
    static constexpr int maxUndeliveredMoves = 10000;

    explicit QPaintWidget(QWidget *parent = nullptr);
    ~QPaintWidget() override;

    void setTouchLabel(const QString &label);

    // Thread-safe: build a touch report with the position in canvas pixels and post it to the canvas. A move
    // is dropped while maxUndeliveredMoves are on their way; the stroke then joins the next one delivered.
    void touchPressed(int touchId, double x, double y);
    void touchMoved(int touchId, double x, double y);
    void touchReleased(int touchId);
    void postTouchEvent(int state, int touchId, double x, double y);

    // The gesture readout. kind is a GestureKind number; numbers outside 1..11 show the bare prefix.
    void onGestureResult(int kind, GestureResult result);
    void onAllTouchesReleased();
    static double movingAverage(QList<double> &values, int window, double value);

    static QColor colourAt(const QList<QColor> &colours, int index);
    static int highestSetBit(unsigned value);

    // Read-only views for diagnostics and tests.
    const QImage &image() const { return m_image; }
    // The status box painted over the drawing; hidden until shown.
    TrackerStatusOverlay &trackerStatus() { return *m_trackerStatus; }

    // Wipes every stroke; the labels of touches still down stay, and their strokes go on from where they are.
    void clearDrawing();
    QString gestureText() const { return m_gestureText; }
    ReadoutState readoutState() const;
    int readoutCountdownMs() const { return m_clearTimer.interval(); }
    void setReadoutClock(ReadoutClock clock);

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
    // A label or the readout line as the last paint left it on the widget: where it was drawn, and whether
    // it has been drawn there whole (a paint draws only inside its own region).
    struct Overlay
    {
        QRect area;
        bool whole = false;
        bool shown = false;
    };

    void handleTouch(const QCustomTouchEvent &touch);
    void resizeImage(QImage &image, const QSize &newSize);
    void drawSegment(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour);
    QRect drawLabel(QPainter &painter, const TouchStroke &point, const QString &label);
    void showOverlay(Overlay &overlay, const QRect &area, const QRegion &painted);
    void eraseOverlay(Overlay &overlay);
    void followOverlay(const Overlay &overlay, const QPoint &delta);
    const LabelText *laidOutLabel(const QPainter &painter, const QString &text);
    void beginTouchStroke(TouchStroke &record, int x, int y, int touchId, const QList<QColor> &colours);
    void continueTouchStroke(TouchStroke &record, int x, int y, const QList<QColor> &colours);

    void feedGesture(int state, int touchId, double x, double y);
    void appendGestureName(QString &text, int kind, const GestureResult &result);
    void endGesture();
    void startCountdown(qint64 restMs);
    void onClearTimer();
    void setGestureText(const QString &text);
    void updateReadoutStrip();
    qint64 gestureElapsedMs() const;

    QList<QColor> m_mouseColours;
    QList<QColor> m_touchColours;
    QImage m_image;
    TouchStroke m_mouseStroke;
    bool m_mouseDown = false;
    QMap<int, TouchStroke> m_touches;
    QString m_touchLabel;

    // Read by the posting operations on other threads; written on every resize.
    std::atomic<int> m_canvasWidthPx{0};
    std::atomic<int> m_canvasHeightPx{0};
    // Counted up by the posting operations, down on delivery.
    std::atomic<int> m_undeliveredMoves{0};

    std::unique_ptr<GestureEngine> m_gestureEngine;
    QString m_gestureText;
    ReadoutClock m_readoutClock;
    qint64 m_gestureClockStartMs = 0; // when the shown kind was first reported
    QTimer m_clearTimer;
    QDeadlineTimer m_clearDeadline; // when the countdown ends, on the monotonic clock
    QMap<QString, QList<double>> m_gestureValues;
    int m_previousResultKind = 0;

    Overlay m_mouseOverlay;
    QMap<int, Overlay> m_touchOverlays;
    Overlay m_readoutOverlay;
    TrackerStatusOverlay *m_trackerStatus; // a child of this widget
    // Label texts laid out once, by text; each remembers the font it was laid out in.
    std::unordered_map<QString, std::unique_ptr<LabelText>> m_labelTexts;
};

// The engine's timed report; userData is the QPaintWidget that created the engine.
void gestureCallback(GestureKind kind, GestureResult result, void *userData);
