#include "canvas/QPaintWidget.h"

#include "canvas/CanvasOverlay.h"
#include "canvas/QCustomTouchEvent.h"
#include "canvas/ScreenTouches.h"
#include "canvas/StrokeLook.h"
#include "touch/TouchClock.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTouchEvent>

#include <algorithm>

namespace {

constexpr int penWidthPx = 4;          // every stroke of the program
constexpr int imageReservePx = 128;    // room left right and below at each growth of the image
constexpr int labelOffsetPx = 8;       // label box: right of and above its point
constexpr QSize labelBox(500, 16);
constexpr int textRepaintMarginPx = 4; // drawn text is repainted with this much around it
constexpr int labelFlags = Qt::AlignLeft | Qt::AlignVCenter;

const QString mouseLabel = QStringLiteral("Mouse button");
const QString defaultTouchLabel = QStringLiteral("Touch");

// Text is repainted with a margin round what was drawn.
QRect withRepaintMargin(const QRect &drawn)
{
    return drawn.adjusted(-textRepaintMarginPx, -textRepaintMarginPx, textRepaintMarginPx, textRepaintMarginPx);
}

} // namespace

QPaintWidget::QPaintWidget(QWidget *parent)
    : QWidget(parent)
    , m_strokes(penWidthPx)
    , m_pacer([this] { paintWaiting(); })
{
    // The screen's own touches come as Qt touch events, TUIO touches as posted QCustomTouchEvents.
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    // Every paint covers its whole region with the image, which is never smaller than the canvas: filling
    // the background first would be work thrown away.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_mouseColours = StrokeLook::mouseColours();
    m_touchColours = StrokeLook::touchColours();
    m_touchLabel = defaultTouchLabel;
    m_screenTouches = std::make_unique<ScreenTouches>();
}

QPaintWidget::~QPaintWidget() = default;

void QPaintWidget::setTouchLabel(const QString &label)
{
    m_touchLabel = label;
    // The shown labels change their text: the next paint draws the new one where the old one was.
    for (const TouchStrokes::Touch &touch : std::as_const(m_touches.touches()))
        update(touch.label.area());
}

void QPaintWidget::addOverlay(CanvasOverlay *overlay)
{
    m_overlays.add(overlay);
}

void QPaintWidget::removeOverlay(CanvasOverlay *overlay)
{
    m_overlays.remove(overlay);
}

void QPaintWidget::touchPressed(int touchId, double x, double y)
{
    postTouchEvent(TouchInputKind::TouchDown, touchId, x, y);
}

void QPaintWidget::touchMoved(int touchId, double x, double y)
{
    postTouchEvent(TouchInputKind::TouchMove, touchId, x, y);
}

void QPaintWidget::touchReleased(int touchId)
{
    postTouchEvent(TouchInputKind::TouchUp, touchId, 0.0, 0.0);
}

void QPaintWidget::postTouchEvent(TouchInputKind state, int touchId, double x, double y)
{
    TouchFrame frame;
    frame.arrivalUs = TouchClock::steadyNowUs();
    frame.arrivalWallUs = TouchClock::wallNowUs();
    frame.changes.push_back({state, touchId, x, y});
    postTouchFrame(std::move(frame));
}

void QPaintWidget::postTouchFrame(TouchFrame frame)
{
    m_frameQueue.post(std::move(frame));
}

QPoint QPaintWidget::pixelAt(const TouchChange &change, const QSize &canvasSize)
{
    return StrokeLook::pixelAt(change.x, change.y, canvasSize);
}

bool QPaintWidget::event(QEvent *event)
{
    // Before the event is read: the posting thread wrote every field of a touch event, its type too.
    m_frameQueue.acquire();
    // As an int: the touch frame's type is one of the user types, outside the enumeration.
    switch (static_cast<int>(event->type())) {
    case QCustomTouchEvent::CustomTouchEventType: {
        // Frames that queue up while the GUI thread is behind share one paint, made after the last of them.
        const bool noneBehind = m_frameQueue.delivered();
        const TouchFrame &frame = static_cast<QCustomTouchEvent *>(event)->frame;
        if (frame.contacts && m_contactsTaker)
            m_contactsTaker(*frame.contacts);
        if (!frame.changes.empty())
            handOn(frame, noneBehind);
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // A touch pad's points lie on the pad, not on the canvas: those are left to Qt, as its mouse.
        const auto *touches = static_cast<QTouchEvent *>(event);
        if (!touches->device() || touches->device()->type() != QInputDevice::DeviceType::TouchScreen)
            return QWidget::event(event);
        // Accepted, so that Qt does not make mouse events of them as well. The window system may hand over
        // several touch events in one pass of the event loop: they share a paint.
        TouchFrame frame;
        if (m_screenTouches->frameOf(*touches, size(), frame))
            handOn(frame, false);
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event); // any other event type: Qt's own handling
    }
}

// The gestures are recognized before the frame is drawn: the readout shows what the frame made of them.
void QPaintWidget::handOn(const TouchFrame &frame, bool noneBehind)
{
    m_handingOn = true;
    m_touchFrames.touchFrame(frame);
    for (const TouchChange &change : frame.changes)
        m_touches.draw(change, frame.origin, size(), m_frameDirty);
    m_handingOn = false;
    if ((m_touches.hasUnpainted() || !m_frameDirty.isEmpty()) && m_pacer.paintNow(!noneBehind))
        paintWaiting();
}

// An overlay changed, such as the readout a frame's gesture changed: painted with the frame, or on its own at
// the next turn of the event loop (or the display's next refresh).
void QPaintWidget::requestPaint(const QRegion &region)
{
    m_frameDirty += region;
    if (!m_handingOn)
        m_pacer.paintNow(true);
}

void QPaintWidget::paintWaiting()
{
    m_touches.takeUnpainted(m_frameDirty);
    if (m_frameDirty.isEmpty())
        return;
    if (!isVisible()) {
        m_frameDirty = {}; // showing the canvas paints it whole
        return;
    }
    repaint(m_frameDirty);
}

// Mouse events that the system or Qt made of a touch: the touch itself is drawn already.
bool QPaintWidget::isFromTouch(const QMouseEvent &event)
{
    const QInputDevice::DeviceType device = event.device() ? event.device()->type() : QInputDevice::DeviceType::Mouse;
    return device == QInputDevice::DeviceType::TouchScreen || event.source() == Qt::MouseEventSynthesizedBySystem;
}

void QPaintWidget::mousePressEvent(QMouseEvent *event)
{
    if (isFromTouch(*event))
        return;
    if (m_mouseDown)
        return; // a second button during a stroke
    const QPoint pos = event->position().toPoint();
    m_mouseStroke = {pos.x(), pos.y(), StrokeLook::highestSetBit(event->button())};
    m_mouseDown = true;
    drawMouseSegment(pos);
}

void QPaintWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mouseDown || isFromTouch(*event))
        return;
    const QPoint pos = event->position().toPoint();
    drawMouseSegment(pos);
    if (const QRect followed = m_mouseLabel.followedTo(pos); !followed.isEmpty())
        update(followed);
    m_mouseStroke.x = pos.x();
    m_mouseStroke.y = pos.y();
}

void QPaintWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a stroke in progress the stored point is stale; drawing to it would add a stray line.
    if (isFromTouch(*event) || !m_mouseDown || StrokeLook::highestSetBit(event->button()) != m_mouseStroke.id)
        return;
    const QPoint pos = event->position().toPoint();
    drawMouseSegment(pos);
    m_mouseDown = false;
    update(m_mouseLabel.erase());
}

void QPaintWidget::paintEvent(QPaintEvent *event)
{
    m_pacer.painted();
    m_strokes.drawInto(m_image);
    QPainter painter(this);
    const QRegion painted = event->region();
    if (!m_frameDirty.isEmpty())
        m_frameDirty -= painted;
    // Rectangle by rectangle: the frame's segments and labels lie scattered over the canvas, and their
    // bounding rectangle would copy most of the image.
    for (const QRect &damaged : painted)
        painter.drawImage(damaged.topLeft(), m_image, damaged);

    if (m_mouseDown)
        paintLabel(painter, m_mouseStroke, mouseLabel, m_mouseLabel, painted);
    else
        update(m_mouseLabel.erase());

    // A lifted touch takes its label along (see drawChange): every label here belongs to a touch down.
    auto &touches = m_touches.touches();
    for (auto touch = touches.begin(); touch != touches.end(); ++touch) {
        paintLabel(painter, touch->stroke, labelOf(touch.key().origin), touch->label, painted);
        // After the label, which would hide the outline's side where they meet.
        update(touch->outline.paint(painter, QPoint(touch->stroke.x, touch->stroke.y), size(),
                                    StrokeLook::colourAt(m_touchColours, touch->stroke.id), painted));
    }

    m_overlays.paint(painter, painted);
}

const QImage &QPaintWidget::image()
{
    m_strokes.drawInto(m_image);
    return m_image;
}

void QPaintWidget::clearDrawing()
{
    // Labels and overlays are drawn over the image in every paint, so those of touches still down come back.
    m_strokes.clear();
    m_image.fill(Qt::white);
    update();
}

void QPaintWidget::resizeEvent(QResizeEvent *event)
{
    if (width() > m_image.width() || height() > m_image.height()) {
        const QSize grown(std::max(width() + imageReservePx, m_image.width()),
                          std::max(height() + imageReservePx, m_image.height()));
        m_strokes.drawInto(m_image);
        resizeImage(m_image, grown);
        update();
    }
    m_pacer.setRefreshRate(screen() ? screen()->refreshRate() : 0.0);
    m_overlays.tellCanvas();
    QWidget::resizeEvent(event);
}

void QPaintWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_overlays.tellCanvas();
    QWidget::changeEvent(event);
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

// From the mouse stroke's last point, in its button's colour. A mouse segment asks for its own repaint, as
// mouse events come one at a time.
void QPaintWidget::drawMouseSegment(const QPoint &to)
{
    const QColor colour = StrokeLook::colourAt(m_mouseColours, m_mouseStroke.id);
    update(m_strokes.add(QLine(QPoint(m_mouseStroke.x, m_mouseStroke.y), to), colour));
}

// Labels go on the widget only, never into the image. A label that stands whole where it stood, outside
// this paint's region, is left alone: drawing it would be clipped away.
void QPaintWidget::paintLabel(QPainter &painter, const TouchStroke &point, const QString &label, ShownPlace &place,
                              const QRegion &painted)
{
    const QString text = label + QLatin1Char(' ') + QString::number(point.id + 1);
    const QPoint boxTopLeft(point.x + labelOffsetPx, point.y - labelOffsetPx);
    const QRect box(boxTopLeft, labelBox);
    // The rendered image, or null where drawText draws the label.
    const LabelImage *image = m_labelImages.find(painter, text, labelBox);
    const QRect area =
        withRepaintMargin(image ? image->drawnAt(boxTopLeft) : painter.boundingRect(box, labelFlags, text));
    if (place.standsWhole(area, painted))
        return;
    if (image)
        image->draw(painter, boxTopLeft);
    else
        painter.drawText(box, labelFlags, text);
    update(place.shownAt(area, painted, rect(), QPoint(point.x, point.y)));
}

// The window names the TUIO cursors; the touches of any other origin go by the default label.
const QString &QPaintWidget::labelOf(TouchOrigin origin) const
{
    return origin == TouchOrigin::Tuio ? m_touchLabel : defaultTouchLabel;
}
