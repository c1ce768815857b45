#include "canvas/QPaintWidget.h"

#include "canvas/LabelText.h"
#include "canvas/QCustomTouchEvent.h"
#include "canvas/TrackerStatusOverlay.h"
#include "gestures/GestureEngine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>

#ifdef SCRIVANA_TSAN
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace {

Q_LOGGING_CATEGORY(lcTouch, "scrivana.touch", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGesture, "scrivana.gesture", QtInfoMsg)

constexpr int penWidthPx = 4;          // every stroke of the program
constexpr int imageReservePx = 128;    // room left right and below at each growth of the image
constexpr int labelOffsetPx = 8;       // label box: right of and above its point
constexpr int textBoxWidthPx = 500;
constexpr int textBoxHeightPx = 16;
constexpr int textRepaintMarginPx = 4; // drawn text is repainted with this much around it
constexpr int readoutLeftPx = 15;
constexpr int readoutTopFromBottomPx = 30;
constexpr int readoutStripHeightPx = 40; // bottom rows repainted when the readout changes
// Distinct label texts kept laid out; beyond that the cache starts again (touch ids come from the network).
constexpr std::size_t maxLaidOutLabels = 64;
constexpr qint64 readoutHoldMs = 800;   // a readout stays at least this long after its kind first appeared
constexpr qint64 nanosecondsPerMillisecond = 1000000;
constexpr int zoomWindow = 5;           // values averaged for the zoom and rotate directions
constexpr int rotateWindow = 5;
constexpr int handPinchWindow = 16;     // values averaged for the four-or-five-finger direction

// Without a screen (a headless start) the engine still needs a size to report pixels in.
constexpr int fallbackScreenWidthPx = 1920;
constexpr int fallbackScreenHeightPx = 1080;

// Positions arrive from the network: a wild value must not overflow the conversion to int, nor the pixel
// arithmetic after it. Far beyond any real canvas, so real positions are never changed.
constexpr double pixelCoordinateLimit = 1 << 20;

const QString gesturePrefix = QStringLiteral("Current gesture: ");
const QString zoomKey = QStringLiteral("zoom");
const QString rotateKey = QStringLiteral("rotate");
const QString handPinchKey = QStringLiteral("handPinchExpand");
const QString mouseLabel = QStringLiteral("Mouse button");
const QString defaultTouchLabel = QStringLiteral("Touch");

const QList<QColor> mouseColourTable = {
    QColor(152, 0, 0),  // left button
    QColor(0, 0, 152),  // right button
    QColor(0, 128, 0),  // middle button
    QColor(96, 48, 0),  // first extra button
    QColor(96, 0, 96),  // second extra button
};

const QList<QColor> touchColourTable = {
    QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0),
    QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 255),
};

// Truncation toward zero, as the position is stretched over the whole canvas.
int toPixel(double normalized, int extentPx)
{
    const double px = normalized * extentPx;
    if (std::isnan(px))
        return 0;
    return static_cast<int>(std::clamp(px, -pixelCoordinateLimit, pixelCoordinateLimit));
}

// Text is repainted with a margin round what was drawn.
QRect withRepaintMargin(const QRect &drawn)
{
    return drawn.adjusted(-textRepaintMarginPx, -textRepaintMarginPx, textRepaintMarginPx, textRepaintMarginPx);
}

// Posting an event orders the posting thread's writes before the event's delivery, but Debian's Qt is not
// built for ThreadSanitizer, which cannot see that. In its builds the hand-over is annotated instead, on the
// canvas's address: released before every post, acquired on delivery and before undelivered events are freed.
void releaseToEventQueue([[maybe_unused]] void *canvas)
{
#ifdef SCRIVANA_TSAN
    __tsan_release(canvas);
#endif
}

void acquireFromEventQueue([[maybe_unused]] void *canvas)
{
#ifdef SCRIVANA_TSAN
    __tsan_acquire(canvas);
#endif
}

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

QPaintWidget::QPaintWidget(QWidget *parent)
    : QWidget(parent)
    , m_readoutClock(monotonicMs)
    , m_trackerStatus(new TrackerStatusOverlay(this))
{
    // Native touch events are left to QWidget; touches arrive as posted QCustomTouchEvents.
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    m_mouseColours = mouseColourTable;
    m_touchColours = touchColourTable;
    m_touchLabel = defaultTouchLabel;
    m_canvasWidthPx = width();
    m_canvasHeightPx = height();

    // The engine works in screen pixels from (0, 0), whatever the screen's own origin.
    int screenWidth = fallbackScreenWidthPx;
    int screenHeight = fallbackScreenHeightPx;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        screenWidth = screen->geometry().width();
        screenHeight = screen->geometry().height();
    }
    m_gestureEngine = std::make_unique<GestureEngine>(gestureCallback, this, 0, 0, screenWidth, screenHeight);

    m_clearTimer.setSingleShot(true);
    // Qt's default coarse timers may fire up to 5 % early; the line must never go before its hold is over.
    m_clearTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clearTimer, &QTimer::timeout, this, &QPaintWidget::onClearTimer);
}

QPaintWidget::~QPaintWidget()
{
    // First, so that its press timer cannot report to a canvas that is half gone.
    m_gestureEngine.reset();
    // QObject's destructor frees the touch events still queued for this canvas.
    acquireFromEventQueue(this);
}

void QPaintWidget::setTouchLabel(const QString &label)
{
    m_touchLabel = label;
    // The shown labels change their text: the next paint draws the new one where the old one was.
    for (const Overlay &overlay : std::as_const(m_touchOverlays))
        update(overlay.area);
}

void QPaintWidget::touchPressed(int touchId, double x, double y)
{
    postTouchEvent(QCustomTouchEvent::statePressed, touchId, x, y);
}

void QPaintWidget::touchMoved(int touchId, double x, double y)
{
    postTouchEvent(QCustomTouchEvent::stateMoved, touchId, x, y);
}

void QPaintWidget::touchReleased(int touchId)
{
    postTouchEvent(QCustomTouchEvent::stateReleased, touchId, 0.0, 0.0);
}

void QPaintWidget::postTouchEvent(int state, int touchId, double x, double y)
{
    if (state == QCustomTouchEvent::stateMoved && m_undeliveredMoves.fetch_add(1) >= maxUndeliveredMoves) {
        m_undeliveredMoves.fetch_sub(1);
        return;
    }
    auto *touch = new QCustomTouchEvent;
    touch->touchState = state;
    touch->touchId = touchId;
    touch->normalizedX = x;
    touch->normalizedY = y;
    touch->pixelX = toPixel(x, m_canvasWidthPx.load());
    touch->pixelY = toPixel(y, m_canvasHeightPx.load());
    releaseToEventQueue(this);
    QCoreApplication::postEvent(this, touch); // the queue owns it from here
}

QColor QPaintWidget::colourAt(const QList<QColor> &colours, int index)
{
    if (index < 0 || index >= colours.size())
        return QColor(0, 0, 0);
    return colours.at(index);
}

int QPaintWidget::highestSetBit(unsigned value)
{
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

bool QPaintWidget::event(QEvent *event)
{
    // Before the first read of the event: a touch event's every field, its type too, was written on the
    // posting thread.
    acquireFromEventQueue(this);
    if (event->type() != QCustomTouchEvent::CustomTouchEventType)
        return QWidget::event(event);
    const auto &touch = *static_cast<QCustomTouchEvent *>(event);
    // Only posted moves were counted; one sent straight here must not open the backlog beyond its bound.
    int undelivered = m_undeliveredMoves.load();
    while (touch.touchState == QCustomTouchEvent::stateMoved && undelivered > 0
           && !m_undeliveredMoves.compare_exchange_weak(undelivered, undelivered - 1)) {
    }
    handleTouch(touch);
    return true;
}

void QPaintWidget::handleTouch(const QCustomTouchEvent &touch)
{
    feedGesture(touch.touchState, touch.touchId, touch.normalizedX, touch.normalizedY);

    switch (touch.touchState) {
    case QCustomTouchEvent::statePressed:
        qCDebug(lcTouch).nospace() << "pressed " << touch.touchId << ' ' << touch.pixelX << ' ' << touch.pixelY;
        beginTouchStroke(m_touches[touch.touchId], touch.pixelX, touch.pixelY, touch.touchId, m_touchColours);
        break;
    case QCustomTouchEvent::stateMoved: {
        qCDebug(lcTouch).nospace() << "moved " << touch.touchId << ' ' << touch.pixelX << ' ' << touch.pixelY;
        const auto found = m_touches.find(touch.touchId);
        // A move whose press never arrived starts its stroke here; continuing a zero record would draw a
        // line from the canvas corner in touch 0's colour.
        if (found == m_touches.end()) {
            beginTouchStroke(m_touches[touch.touchId], touch.pixelX, touch.pixelY, touch.touchId, m_touchColours);
            break;
        }
        const QPoint from(found->x, found->y);
        continueTouchStroke(*found, touch.pixelX, touch.pixelY, m_touchColours);
        if (const auto overlay = m_touchOverlays.constFind(touch.touchId); overlay != m_touchOverlays.cend())
            followOverlay(*overlay, QPoint(touch.pixelX, touch.pixelY) - from);
        break;
    }
    case QCustomTouchEvent::stateReleased:
        qCDebug(lcTouch).nospace() << "released " << touch.touchId;
        if (const auto overlay = m_touchOverlays.find(touch.touchId); overlay != m_touchOverlays.end()) {
            eraseOverlay(*overlay);
            m_touchOverlays.erase(overlay);
        }
        if (m_touches.remove(touch.touchId) > 0 && m_touches.isEmpty())
            onAllTouchesReleased();
        break;
    default:
        break; // not a touch state: nothing to draw
    }
}

void QPaintWidget::mousePressEvent(QMouseEvent *event)
{
    if (m_mouseDown)
        return; // a second button during a stroke
    const QPoint pos = event->position().toPoint();
    m_mouseStroke = {pos.x(), pos.y(), highestSetBit(event->button())};
    m_mouseDown = true;
    drawSegment(pos.x(), pos.y(), pos.x(), pos.y(), penWidthPx, colourAt(m_mouseColours, m_mouseStroke.id));
}

void QPaintWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mouseDown)
        return;
    const QPoint pos = event->position().toPoint();
    drawSegment(m_mouseStroke.x, m_mouseStroke.y, pos.x(), pos.y(), penWidthPx,
                colourAt(m_mouseColours, m_mouseStroke.id));
    followOverlay(m_mouseOverlay, pos - QPoint(m_mouseStroke.x, m_mouseStroke.y));
    m_mouseStroke.x = pos.x();
    m_mouseStroke.y = pos.y();
}

void QPaintWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a stroke in progress the stored point is stale; drawing to it would add a stray line.
    if (!m_mouseDown || highestSetBit(event->button()) != m_mouseStroke.id)
        return;
    const QPoint pos = event->position().toPoint();
    drawSegment(m_mouseStroke.x, m_mouseStroke.y, pos.x(), pos.y(), penWidthPx,
                colourAt(m_mouseColours, m_mouseStroke.id));
    m_mouseDown = false;
    eraseOverlay(m_mouseOverlay);
}

void QPaintWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect damaged = event->rect();
    painter.drawImage(damaged.topLeft(), m_image, damaged);

    const QRegion painted = event->region();

    if (m_mouseDown)
        showOverlay(m_mouseOverlay, drawLabel(painter, m_mouseStroke, mouseLabel), painted);
    else
        eraseOverlay(m_mouseOverlay);

    for (auto touch = m_touches.cbegin(); touch != m_touches.cend(); ++touch)
        showOverlay(m_touchOverlays[touch.key()], drawLabel(painter, *touch, m_touchLabel), painted);
    for (auto overlay = m_touchOverlays.begin(); overlay != m_touchOverlays.end();) {
        if (m_touches.contains(overlay.key())) {
            ++overlay;
            continue;
        }
        eraseOverlay(*overlay);
        overlay = m_touchOverlays.erase(overlay);
    }

    if (!m_gestureText.isEmpty()) {
        QRect drawn;
        painter.drawText(QRect(readoutLeftPx, height() - readoutTopFromBottomPx, textBoxWidthPx, textBoxHeightPx),
                         Qt::AlignLeft | Qt::AlignVCenter, m_gestureText, &drawn);
        showOverlay(m_readoutOverlay, withRepaintMargin(drawn), painted);
    } else {
        eraseOverlay(m_readoutOverlay);
    }

    m_trackerStatus->paint(painter);
}

void QPaintWidget::clearDrawing()
{
    // The labels are drawn over the image in every paint, so those of touches still down come back.
    m_image.fill(Qt::white);
    update();
}

// A label or the readout was just drawn over area, clipped to the painted region. What this paint left of it
// where it stood before is repainted, so that it leaves nothing behind, and so is one that the clip cut short,
// so that it shows whole. One that stands whole where it stood asks for nothing: repainting it would draw the
// same pixels, and asking in every paint kept the GUI thread repainting for as long as any label was shown.
void QPaintWidget::showOverlay(Overlay &overlay, const QRect &area, const QRegion &painted)
{
    const bool unmoved = overlay.shown && overlay.area == area;
    if (overlay.shown && !unmoved) {
        const QRegion leftBehind = QRegion(overlay.area.intersected(rect())) - painted;
        if (!leftBehind.isEmpty())
            update(leftBehind);
    }
    const bool whole = (unmoved && overlay.whole) || (QRegion(area.intersected(rect())) - painted).isEmpty();
    if (!whole)
        update(area);
    overlay = {area, whole, true};
}

// The label or readout is gone: the next paint puts the image back where it was.
void QPaintWidget::eraseOverlay(Overlay &overlay)
{
    if (overlay.shown)
        update(overlay.area);
    overlay = {};
}

// The point a label stands by moved by delta; the label keeps its text and so its size. Asking now for where
// it was and where it goes (one rectangle: a label moves a few pixels at a time) lets the next paint move it
// in one go.
void QPaintWidget::followOverlay(const Overlay &overlay, const QPoint &delta)
{
    if (!overlay.shown || delta.isNull())
        return;
    update(overlay.area.united(overlay.area.translated(delta)));
}

void QPaintWidget::resizeEvent(QResizeEvent *event)
{
    m_canvasWidthPx = width();
    m_canvasHeightPx = height();
    if (width() > m_image.width() || height() > m_image.height()) {
        const QSize grown(std::max(width() + imageReservePx, m_image.width()),
                          std::max(height() + imageReservePx, m_image.height()));
        resizeImage(m_image, grown);
        update();
    }
    QWidget::resizeEvent(event);
}

void QPaintWidget::resizeImage(QImage &image, const QSize &newSize)
{
    if (image.size() == newSize)
        return;
    QImage grown(newSize, QImage::Format_RGB32);
    grown.fill(Qt::white);
    QPainter painter(&grown);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    image = grown;
}

void QPaintWidget::drawSegment(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour)
{
    QPainter painter(&m_image);
    painter.setPen(QPen(colour, penWidth)); // square cap, bevel join; no antialiasing
    painter.drawLine(x1, y1, x2, y2);
    painter.end();
    update(QRect(QPoint(std::min(x1, x2) - penWidth, std::min(y1, y2) - penWidth),
                 QPoint(std::max(x1, x2) + penWidth, std::max(y1, y2) + penWidth)));
}

// Labels go on the widget only, never into the image. Returns the area the label covers, with a margin.
QRect QPaintWidget::drawLabel(QPainter &painter, const TouchStroke &point, const QString &label)
{
    const QString text = label + QLatin1Char(' ') + QString::number(point.id + 1);
    const QRect box(point.x + labelOffsetPx, point.y - labelOffsetPx, textBoxWidthPx, textBoxHeightPx);
    QRect drawn;
    if (const LabelText *laidOut = laidOutLabel(painter, text))
        drawn = laidOut->draw(painter, box);
    else
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text, &drawn);
    return withRepaintMargin(drawn);
}

// The label text laid out in the painter's font, or null for a text that only drawText draws right.
const LabelText *QPaintWidget::laidOutLabel(const QPainter &painter, const QString &text)
{
    if (!LabelText::isSupported(text, painter.font(), painter.layoutDirection()))
        return nullptr;
    const int logicalDpi = painter.device()->logicalDpiY();
    auto found = m_labelTexts.find(text);
    if (found != m_labelTexts.end() && found->second->fits(painter.font(), logicalDpi))
        return found->second.get();
    if (found == m_labelTexts.end() && m_labelTexts.size() >= maxLaidOutLabels)
        m_labelTexts.clear();
    auto &slot = m_labelTexts[text];
    slot = std::make_unique<LabelText>(text, painter.font(), logicalDpi);
    return slot.get();
}

void QPaintWidget::beginTouchStroke(TouchStroke &record, int x, int y, int touchId, const QList<QColor> &colours)
{
    record = {x, y, touchId};
    drawSegment(x, y, x, y, penWidthPx, colourAt(colours, touchId));
}

void QPaintWidget::continueTouchStroke(TouchStroke &record, int x, int y, const QList<QColor> &colours)
{
    drawSegment(record.x, record.y, x, y, penWidthPx, colourAt(colours, record.id));
    record.x = x;
    record.y = y;
}

void QPaintWidget::feedGesture(int state, int touchId, double x, double y)
{
    TouchInputKind kind = TouchInputKind::TouchDown;
    switch (state) {
    case QCustomTouchEvent::statePressed:
        kind = TouchInputKind::TouchDown;
        break;
    case QCustomTouchEvent::stateMoved:
        kind = TouchInputKind::TouchMove;
        break;
    case QCustomTouchEvent::stateReleased:
        kind = TouchInputKind::TouchUp;
        break;
    default:
        return; // not a touch state: neither fed nor shown
    }
    m_gestureEngine->processTouch(kind, touchId, x, y);

    GestureKind current = GestureKind::None;
    GestureResult result{};
    m_gestureEngine->getCurrentGesture(current, result);
    onGestureResult(static_cast<int>(current), result);
}

void gestureCallback(GestureKind kind, GestureResult result, void *userData)
{
    static_cast<QPaintWidget *>(userData)->onGestureResult(static_cast<int>(kind), result);
}

void QPaintWidget::onGestureResult(int kind, GestureResult result)
{
    if (kind != 0) {
        // The hold counts from the first report of a kind, or of a kind after a report of none.
        if (kind != m_previousResultKind)
            m_gestureClockStartMs = m_readoutClock();
        m_clearTimer.stop();
        QString text = gesturePrefix;
        appendGestureName(text, kind, result);
        // The same line again needs no repaint: it would draw the same pixels, for every touch event.
        if (text != m_gestureText) {
            setGestureText(text);
            updateReadoutStrip();
        }
    } else {
        endGesture();
    }
    m_previousResultKind = kind;
}

void QPaintWidget::onAllTouchesReleased()
{
    endGesture();
    m_gestureValues.clear(); // the next interaction averages its own values only
}

QPaintWidget::ReadoutState QPaintWidget::readoutState() const
{
    if (m_gestureText.isEmpty())
        return ReadoutState::Hidden;
    return m_clearTimer.isActive() ? ReadoutState::CountingDown : ReadoutState::Shown;
}

// The gesture is no longer reported: take the line away, but not before the hold is over.
void QPaintWidget::endGesture()
{
    switch (readoutState()) {
    case ReadoutState::Hidden:
    case ReadoutState::CountingDown:
        return; // nothing shown, or already on its way out
    case ReadoutState::Shown: {
        const qint64 elapsedMs = gestureElapsedMs();
        if (elapsedMs >= readoutHoldMs)
            clearGestureText();
        else
            startCountdown(readoutHoldMs - elapsedMs);
        return;
    }
    }
}

void QPaintWidget::startCountdown(qint64 restMs)
{
    m_clearDeadline.setRemainingTime(restMs, Qt::PreciseTimer);
    m_clearTimer.start(static_cast<int>(restMs));
}

// Even a precise timer is only as punctual as the system's timers: a wake-up before the deadline waits out
// the rest rather than take the line away early.
void QPaintWidget::onClearTimer()
{
    const qint64 restNs = m_clearDeadline.remainingTimeNSecs();
    if (restNs > 0) {
        m_clearTimer.start(static_cast<int>((restNs + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond));
        return;
    }
    clearGestureText();
}

void QPaintWidget::clearGestureText()
{
    setGestureText(QString());
    updateReadoutStrip();
}

void QPaintWidget::setReadoutClock(ReadoutClock clock)
{
    m_readoutClock = std::move(clock);
}

qint64 QPaintWidget::gestureElapsedMs() const
{
    return m_readoutClock() - m_gestureClockStartMs;
}

void QPaintWidget::setGestureText(const QString &text)
{
    if (text == m_gestureText)
        return;
    m_gestureText = text;
    if (text.isEmpty())
        qCDebug(lcGesture) << "cleared";
    else
        qCDebug(lcGesture).noquote() << "shown" << text;
}

void QPaintWidget::updateReadoutStrip()
{
    update(0, height() - readoutStripHeightPx, width(), readoutStripHeightPx);
}

void QPaintWidget::appendGestureName(QString &text, int kind, const GestureResult &result)
{
    if (kind < static_cast<int>(GestureKind::Zoom) || kind > gestureKindCount)
        return; // an unknown kind shows the bare prefix

    switch (static_cast<GestureKind>(kind)) {
    case GestureKind::Zoom:
        text += directedName(movingAverage(m_gestureValues[zoomKey], zoomWindow, result.zoomDelta),
                             "zoom (spread)", "zoom (pinch)", "zoom");
        return;
    case GestureKind::Rotate:
        // A negative rotation is clockwise on screen.
        text += directedName(movingAverage(m_gestureValues[rotateKey], rotateWindow, result.rotationDelta),
                             "rotate (anti-clockwise)", "rotate (clockwise)", "rotate");
        return;
    case GestureKind::TwoFingerDrag:
        text += QStringLiteral("two finger drag");
        return;
    case GestureKind::ThreeFingerSwipe:
        text += QStringLiteral("three finger swipe") + swipeSuffix(result.swipeDirection);
        return;
    case GestureKind::FourFingerSwipe:
        text += QStringLiteral("four finger swipe") + swipeSuffix(result.swipeDirection);
        return;
    case GestureKind::Drag:
        text += QStringLiteral("drag");
        return;
    case GestureKind::Tap:
        text += QStringLiteral("tap");
        return;
    case GestureKind::TwoFingerTap:
        text += QStringLiteral("two finger tap");
        return;
    case GestureKind::Press:
        text += QStringLiteral("press");
        return;
    case GestureKind::PressAndTap:
        text += QStringLiteral("press and tap");
        return;
    case GestureKind::HandPinchExpand:
        text += directedName(movingAverage(m_gestureValues[handPinchKey], handPinchWindow, result.zoomDelta),
                             "four or five finger spread", "four or five finger pinch", "four or five finger...");
        return;
    case GestureKind::None:
        return;
    }
}

double QPaintWidget::movingAverage(QList<double> &values, int window, double value)
{
    values.append(value);
    if (values.size() > window)
        values.removeFirst();
    double sum = 0.0;
    for (double v : std::as_const(values))
        sum += v;
    return sum / values.size();
}
