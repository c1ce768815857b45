#pragma once

#include "gestures/GestureTypes.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

// The line near the bottom edge of the canvas that names the gesture being recognized: its text, the moving
// averages that give zoom, rotation and the hand pinch their direction, and how long the line stays. A line
// stays at least readoutHoldMs after its kind was first reported, and goes once the gesture is no longer
// reported. A swipe keeps the direction it has shown until it ends, however the fingers slow down before they
// lift; a swipe that ends before its direction settled (a flick) shows the way it last went for the rest of
// the hold. Runs on the GUI thread; the gesture session feeds it, and whoever shows the line follows textChanged().
class GestureReadout : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 readoutHoldMs = 800;

    // Milliseconds on a monotonic clock; replaceable so tests can set the time the hold sees.
    using Clock = std::function<qint64()>;

    enum class State {
        Hidden,       // no line
        Shown,        // line set, waiting for the gesture to end
        CountingDown, // gesture ended before the hold was over; the line goes when the timer fires
    };

    explicit GestureReadout(QObject *parent = nullptr);

    // The gesture reported now: after each touch, and from the engine's press timer. None ends the gesture.
    void onGestureResult(GestureKind kind, const GestureResult &result);
    // The last touch was lifted: the gesture ends and the next interaction averages its own values only.
    void onAllTouchesReleased();
    static double movingAverage(QList<double> &values, int window, double value);

    QString text() const { return m_text; }
    State state() const;
    int countdownMs() const { return m_clearTimer.interval(); }
    void setClock(Clock clock);
    // The engine's screen, whose sides scale the swipe vectors it reports.
    void setScreenSize(const QSize &size);

public slots:
    void clearGestureText();

signals:
    // The line changed: it is shown, gone, or reads otherwise. The same line again is no change.
    void textChanged();

private:
    void appendGestureName(QString &text, GestureKind kind, const GestureResult &result);
    QString swipeName(GestureKind kind, const GestureResult &result);
    void showFlickDirection();
    void endGesture();
    void startCountdown(qint64 restMs);
    void onClearTimer();
    void setText(const QString &text);

    QString m_text;
    Clock m_clock;
    qint64 m_shownSinceMs = 0; // when the shown kind was first reported
    GestureKind m_previousKind = GestureKind::None;
    QTimer m_clearTimer;
    QDeadlineTimer m_clearDeadline; // when the countdown ends, on the monotonic clock
    // The latest values averaged, per kind (index = kind) that is named by the sign of one.
    std::array<QList<double>, gestureKindCount + 1> m_values;
    SwipeDirection m_swipeDirection = SwipeDirection::None; // shown for the swipe going on
    GestureVector m_swipeVector;                            // the swipe's last way, in screen proportions
    QSize m_screenSize{1, 1};
};

// The engine's timed report; userData is the GestureReadout it goes to.
void gestureCallback(GestureKind kind, GestureResult result, void *userData);
