#include "recognition/GestureReadout.h"

#include "gestures/GestureCatalog.h"
#include "gestures/MultiFingerClassifiers.h"

#include <QLoggingCategory>

#include <chrono>

namespace {

Q_LOGGING_CATEGORY(lcGesture, "scrivana.gesture", QtInfoMsg)

constexpr qint64 nanosecondsPerMillisecond = 1000000;

const QString gesturePrefix = QStringLiteral("Current gesture: ");

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString swipeSuffix(SwipeDirection direction)
{
    switch (direction) {
    case SwipeDirection::Left:
        return QStringLiteral(" (left)");
    case SwipeDirection::Right:
        return QStringLiteral(" (right)");
    case SwipeDirection::Up:
        return QStringLiteral(" (up)");
    case SwipeDirection::Down:
        return QStringLiteral(" (down)");
    case SwipeDirection::None:
        break;
    }
    return {}; // not settled yet, or a value outside the enumeration
}

bool isSwipe(GestureKind kind)
{
    const GestureCatalog::Row *row = GestureCatalog::find(kind);
    return row != nullptr && row->readout.style == ReadoutStyle::Swipe;
}

QString kindName(GestureKind kind)
{
    return QString::fromLatin1(GestureCatalog::row(kind).readout.name);
}

// The name with the direction of an averaged signed value; a zero or undefined mean gives the bare name.
QString directedName(double average, const char *positive, const char *negative, const char *bare)
{
    if (average > 0.0)
        return QString::fromLatin1(positive);
    if (average < 0.0)
        return QString::fromLatin1(negative);
    return QString::fromLatin1(bare);
}

} // namespace

GestureReadout::GestureReadout(QObject *parent)
    : QObject(parent)
    , m_clock(monotonicMs)
{
    m_clearTimer.setSingleShot(true);
    // Qt's default coarse timers may fire up to 5 % early; the line must never go before its hold is over.
    m_clearTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clearTimer, &QTimer::timeout, this, &GestureReadout::onClearTimer);
}

void gestureCallback(GestureKind kind, GestureResult result, void *userData)
{
    static_cast<GestureReadout *>(userData)->onGestureResult(kind, result);
}

void GestureReadout::onGestureResult(GestureKind kind, const GestureResult &result)
{
    if (kind != GestureKind::None) {
        // The hold counts from the first report of a kind, or of a kind after a report of none.
        if (kind != m_previousKind) {
            m_shownSinceMs = m_clock();
            m_swipeDirection = SwipeDirection::None;
            m_swipeVector = {};
        }
        m_clearTimer.stop();
        QString line = gesturePrefix;
        appendGestureName(line, kind, result);
        setText(line);
    } else {
        endGesture();
    }
    m_previousKind = kind;
}

void GestureReadout::onAllTouchesReleased()
{
    endGesture();
    m_values.fill({});
}

GestureReadout::State GestureReadout::state() const
{
    if (m_text.isEmpty())
        return State::Hidden;
    return m_clearTimer.isActive() ? State::CountingDown : State::Shown;
}

void GestureReadout::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void GestureReadout::setScreenSize(const QSize &size)
{
    if (!size.isEmpty())
        m_screenSize = size;
}

// The gesture is no longer reported: take the line away, but not before the hold is over.
void GestureReadout::endGesture()
{
    switch (state()) {
    case State::Hidden:
    case State::CountingDown:
        return; // nothing shown, or already on its way out
    case State::Shown: {
        showFlickDirection();
        const qint64 elapsedMs = m_clock() - m_shownSinceMs;
        if (elapsedMs >= readoutHoldMs)
            clearGestureText();
        else
            startCountdown(readoutHoldMs - elapsedMs);
        return;
    }
    }
}

void GestureReadout::startCountdown(qint64 restMs)
{
    m_clearDeadline.setRemainingTime(restMs, Qt::PreciseTimer);
    m_clearTimer.start(static_cast<int>(restMs));
}

// Even a precise timer is only as punctual as the system's timers: a wake-up before the deadline waits out
// the rest rather than take the line away early.
void GestureReadout::onClearTimer()
{
    const qint64 restNs = m_clearDeadline.remainingTimeNSecs();
    if (restNs > 0) {
        m_clearTimer.start(static_cast<int>((restNs + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond));
        return;
    }
    clearGestureText();
}

void GestureReadout::clearGestureText()
{
    m_clearTimer.stop();
    setText(QString());
}

// The same line again is no change: showing it again would draw the same pixels, for every touch event.
void GestureReadout::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (text.isEmpty())
        qCDebug(lcGesture) << "cleared";
    else
        qCDebug(lcGesture).noquote() << "shown" << text;
    emit textChanged();
}

void GestureReadout::appendGestureName(QString &text, GestureKind kind, const GestureResult &result)
{
    const GestureCatalog::Row *row = GestureCatalog::find(kind);
    if (row == nullptr)
        return;
    const ReadoutName &readout = row->readout;
    switch (readout.style) {
    case ReadoutStyle::Plain:
        text += QString::fromLatin1(readout.name);
        return;
    case ReadoutStyle::Signed: {
        QList<double> &values = m_values[static_cast<std::size_t>(kind)];
        text += directedName(movingAverage(values, readout.averageWindow, result.*readout.signedValue),
                             readout.positive, readout.negative, readout.name);
        return;
    }
    case ReadoutStyle::Swipe:
        text += swipeName(kind, result);
        return;
    }
}

// A settled direction stays until the swipe ends: the engine drops it again when the fingers slow down.
QString GestureReadout::swipeName(GestureKind kind, const GestureResult &result)
{
    if (result.swipeDirection != SwipeDirection::None)
        m_swipeDirection = result.swipeDirection;
    if (result.swipeVector != GestureVector{})
        m_swipeVector = result.swipeVector;
    return kindName(kind) + swipeSuffix(m_swipeDirection);
}

// A swipe over before its direction settled still went some way: name it, by the same rule as a settled one.
void GestureReadout::showFlickDirection()
{
    if (!isSwipe(m_previousKind) || m_swipeDirection != SwipeDirection::None)
        return;
    m_swipeDirection = flickDirection(m_swipeVector, m_screenSize.width(), m_screenSize.height());
    if (m_swipeDirection == SwipeDirection::None)
        return;
    setText(gesturePrefix + kindName(m_previousKind) + swipeSuffix(m_swipeDirection));
}

double GestureReadout::movingAverage(QList<double> &values, int window, double value)
{
    values.append(value);
    if (values.size() > window)
        values.removeFirst();
    double sum = 0.0;
    for (double v : std::as_const(values))
        sum += v;
    return sum / values.size();
}
