#include "canvas/QPaintWidget.h"

#include "canvas/CanvasOverlay.h"
#include "canvas/ContactOverlay.h"
#include "canvas/GestureSession.h"
#include "canvas/LabelImage.h"
#include "canvas/QCustomTouchEvent.h"
#include "canvas/ScreenTouches.h"
#include "touch/TouchClock.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QScreen>
#include <QTouchEvent>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcTouch, "scrivana.touch", QtInfoMsg)

constexpr int penWidthPx = 4;          // every stroke of the program
constexpr int imageReservePx = 128;    // room left right and below at each growth of the image
constexpr int labelOffsetPx = 8;       // label box: right of and above its point
constexpr int textBoxWidthPx = 500;
constexpr int textBoxHeightPx = 16;
constexpr int textRepaintMarginPx = 4; // drawn text is repainted with this much around it
constexpr int labelFlags = Qt::AlignLeft | Qt::AlignVCenter;
// Distinct label texts kept rendered, about 10 kB each: more than the touches of the largest surfaces, whose
// labels must not be rendered again in every paint. Beyond that the cache starts again (touch ids come from
// the network).
constexpr std::size_t maxRenderedLabels = 256;

// Without a screen (a headless start) the engine still needs a size to report pixels in.
constexpr int fallbackScreenWidthPx = 1920;
constexpr int fallbackScreenHeightPx = 1080;

// Positions arrive from the network: a wild value must not overflow the conversion to int, nor the pixel
// arithmetic after it. Far beyond any real canvas, so real positions are never changed.
constexpr double pixelCoordinateLimit = 1 << 20;

// A product this close to a whole pixel is taken as that pixel: a screen touch's pixel divided by the canvas's
// side and multiplied by it again may land a rounding step below where it was. Far closer than a position a
// tracker sends as a float can land next to a whole pixel.
constexpr double wholePixelUlps = 4.0;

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

// Truncation toward zero.
int clampedPixel(double px)
{
    if (std::isnan(px))
        return 0;
    return static_cast<int>(std::clamp(px, -pixelCoordinateLimit, pixelCoordinateLimit));
}

// The position stretched over the whole canvas.
int toPixel(double normalized, int extentPx)
{
    double px = normalized * extentPx;
    const double whole = std::round(px);
    if (std::abs(px - whole) <= std::abs(whole) * wholePixelUlps * DBL_EPSILON)
        px = whole;
    return clampedPixel(px);
}

// Text is repainted with a margin round what was drawn.
QRect withRepaintMargin(const QRect &drawn)
{
    return drawn.adjusted(-textRepaintMarginPx, -textRepaintMarginPx, textRepaintMarginPx, textRepaintMarginPx);
}

// Whether region covers every pixel of rect. A region's rectangles never overlap, so adding up what each
// covers of rect is enough: no region is built, where a subtraction allocates one per label in every paint.
bool covers(const QRegion &region, const QRect &rect)
{
    if (rect.isEmpty())
        return true;
    qint64 covered = 0;
    for (const QRect &part : region) {
        const QRect common = part.intersected(rect);
        covered += qint64{common.width()} * common.height();
    }
    return covered == qint64{rect.width()} * rect.height();
}

} // namespace

QPaintWidget::QPaintWidget(QWidget *parent)
    : QWidget(parent)
{
    // The screen's own touches come as Qt touch events, TUIO touches as posted QCustomTouchEvents.
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    // Every paint covers its whole region with the image, which is never smaller than the canvas: filling
    // the background first would be work thrown away.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_mouseColours = mouseColourTable;
    m_touchColours = touchColourTable;
    m_touchLabel = defaultTouchLabel;
    m_screenTouches = std::make_unique<ScreenTouches>();

    // The engine works in screen pixels from (0, 0), whatever the screen's own origin.
    QSize screenSize(fallbackScreenWidthPx, fallbackScreenHeightPx);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        screenSize = screen->geometry().size();
    m_gestureSession = std::make_unique<GestureSession>(screenSize);
    addOverlay(&m_gestureSession->readout());

    // The gestures are recognized before the frame is drawn: the readout shows what the frame made of them.
    m_touchFrames.addObserver(m_gestureSession.get());
    m_touchFrames.addObserver(this);
}

QPaintWidget::~QPaintWidget()
{
    for (const OverlayOnCanvas &entry : m_overlays)
        entry.overlay->setRepaintRequest({});
    m_touchFrames.removeObserver(m_gestureSession.get());
    // Its engine first, so that the press timer cannot report to a canvas that is half gone.
    m_gestureSession.reset();
}

void QPaintWidget::setTouchLabel(const QString &label)
{
    m_touchLabel = label;
    // The shown labels change their text: the next paint draws the new one where the old one was.
    for (const TouchOnCanvas &touch : std::as_const(m_touches))
        update(touch.label.area);
}

void QPaintWidget::addOverlay(CanvasOverlay *overlay)
{
    m_overlays.push_back({overlay, {}});
    overlay->setRepaintRequest([this, overlay] {
        for (const OverlayOnCanvas &entry : m_overlays) {
            if (entry.overlay == overlay)
                update(overlay->strip(size()).united(entry.shown.area));
        }
    });
}

void QPaintWidget::clearGestureText()
{
    m_gestureSession->readout().clearGestureText();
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

QPoint QPaintWidget::pixelAt(const TouchChange &change, const QSize &canvasSize)
{
    return {toPixel(change.x, canvasSize.width()), toPixel(change.y, canvasSize.height())};
}

bool QPaintWidget::event(QEvent *event)
{
    // Before the first read of the event: a touch event's every field, its type too, was written on the
    // posting thread.
    m_frameQueue.acquire();
    // As an int: the touch frame's type is one of the user types, outside the enumeration.
    switch (static_cast<int>(event->type())) {
    case QCustomTouchEvent::CustomTouchEventType: {
        // A frame with none queued behind it is painted at once: asking for an update would cost the GUI
        // thread a second pass through its event loop for every frame (the request posted, the loop woken for
        // it, dispatched). Frames that queue up while the GUI thread is behind share one later paint.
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

void QPaintWidget::handOn(const TouchFrame &frame, bool paintAtOnce)
{
    m_touchFrames.touchFrame(frame);
    if (m_frameDirty.isEmpty())
        return;
    if (paintAtOnce)
        repaint(m_frameDirty);
    else
        update(m_frameDirty);
    m_frameDirty = {};
}

void QPaintWidget::touchFrame(const TouchFrame &frame)
{
    QPainter imagePainter(&m_image);
    FrameDrawing drawing{imagePainter, {}};
    for (const TouchChange &change : frame.changes)
        drawChange(change, frame.origin, drawing);
    imagePainter.end();
    m_frameDirty += drawing.dirty;
}

// Pixel positions are worked out here, at the canvas's size as the frame is drawn.
void QPaintWidget::drawChange(const TouchChange &change, TouchOrigin origin, FrameDrawing &drawing)
{
    const TouchKey key{origin, change.id};

    switch (change.phase) {
    case TouchInputKind::TouchDown: {
        const QPoint at = pixelAt(change, size());
        qCDebug(lcTouch).nospace() << "pressed " << change.id << ' ' << at.x() << ' ' << at.y();
        TouchOnCanvas &touch = m_touches[key];
        beginTouchStroke(touch.stroke, at.x(), at.y(), change.id, drawing);
        touch.width = change.width;
        touch.height = change.height;
        touch.angle = change.angle;
        drawing.dirty += outlineArea(touch);
        break;
    }
    case TouchInputKind::TouchMove: {
        const QPoint at = pixelAt(change, size());
        qCDebug(lcTouch).nospace() << "moved " << change.id << ' ' << at.x() << ' ' << at.y();
        const auto found = m_touches.find(key);
        // A move whose press never arrived starts its stroke here; continuing a zero record would draw a
        // line from the canvas corner in touch 0's colour.
        if (found == m_touches.end()) {
            beginTouchStroke(m_touches[key].stroke, at.x(), at.y(), change.id, drawing);
            break;
        }
        continueTouchStroke(found->stroke, at.x(), at.y(), drawing);
        drawing.dirty += followedArea(found->label, at);
        // The outline goes with its point, and may change its size and turn.
        if (found->outline.shown)
            drawing.dirty += found->outline.area;
        found->width = change.width;
        found->height = change.height;
        found->angle = change.angle;
        drawing.dirty += outlineArea(*found);
        break;
    }
    case TouchInputKind::TouchUp: {
        qCDebug(lcTouch).nospace() << "released " << change.id;
        const auto found = m_touches.find(key);
        if (found == m_touches.end())
            break;
        drawing.dirty += found->label.area;
        drawing.dirty += found->outline.area;
        m_touches.erase(found);
        break;
    }
    }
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
    m_mouseStroke = {pos.x(), pos.y(), highestSetBit(event->button())};
    m_mouseDown = true;
    drawSegment(pos.x(), pos.y(), pos.x(), pos.y(), penWidthPx, colourAt(m_mouseColours, m_mouseStroke.id));
}

void QPaintWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mouseDown || isFromTouch(*event))
        return;
    const QPoint pos = event->position().toPoint();
    drawSegment(m_mouseStroke.x, m_mouseStroke.y, pos.x(), pos.y(), penWidthPx,
                colourAt(m_mouseColours, m_mouseStroke.id));
    if (const QRect followed = followedArea(m_mouseOverlay, pos);
        !followed.isEmpty())
        update(followed);
    m_mouseStroke.x = pos.x();
    m_mouseStroke.y = pos.y();
}

void QPaintWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a stroke in progress the stored point is stale; drawing to it would add a stray line.
    if (isFromTouch(*event) || !m_mouseDown || highestSetBit(event->button()) != m_mouseStroke.id)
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
    const QRegion painted = event->region();
    // Rectangle by rectangle: the frame's segments and labels lie scattered over the canvas, and their
    // bounding rectangle would copy most of the image.
    for (const QRect &damaged : painted)
        painter.drawImage(damaged.topLeft(), m_image, damaged);

    if (m_mouseDown)
        paintLabel(painter, m_mouseStroke, mouseLabel, m_mouseOverlay, painted);
    else
        eraseOverlay(m_mouseOverlay);

    // A lifted touch takes its label along (see drawChange): every label here belongs to a touch down.
    for (auto touch = m_touches.begin(); touch != m_touches.end(); ++touch) {
        paintLabel(painter, touch->stroke, labelOf(touch.key().origin), touch->label, painted);
        // After the label, which would hide the outline's side where they meet.
        paintOutline(painter, *touch, painted);
    }

    paintOverlays(painter, painted);
}

void QPaintWidget::clearDrawing()
{
    // Labels and overlays are drawn over the image in every paint, so those of touches still down come back.
    m_image.fill(Qt::white);
    update();
}

// The contact's outline around the touch's newest point, in the touch's colour; on the widget only, like labels.
void QPaintWidget::paintOutline(QPainter &painter, TouchOnCanvas &touch, const QRegion &painted)
{
    const QRect area = outlineArea(touch);
    if (area.isEmpty()) {
        eraseOverlay(touch.outline);
        return;
    }
    if (!painted.intersects(area) && touch.outline.shown && touch.outline.area == area && touch.outline.whole)
        return;
    const QPointF centre(double(touch.stroke.x) / width(), double(touch.stroke.y) / height());
    ContactOverlay::drawOutline(painter, size(), centre, touch.width, touch.height, touch.angle,
                                colourAt(m_touchColours, touch.stroke.id));
    showOverlay(touch.outline, area, painted);
}

QRect QPaintWidget::outlineArea(const TouchOnCanvas &touch) const
{
    if (!(touch.width > 0.0 && touch.height > 0.0) || width() <= 0 || height() <= 0)
        return {};
    const QPointF centre(double(touch.stroke.x) / width(), double(touch.stroke.y) / height());
    return withRepaintMargin(
        ContactOverlay::outlineArea(size(), centre, touch.width, touch.height, touch.angle).toAlignedRect());
}

// An overlay is drawn only when the paint reaches it: laying its text out again for every touch that moves
// elsewhere would cost more than the touch.
void QPaintWidget::paintOverlays(QPainter &painter, const QRegion &painted)
{
    for (OverlayOnCanvas &entry : m_overlays) {
        const QRect reach = entry.overlay->strip(size()).united(entry.shown.area);
        if (!painted.intersects(reach))
            continue;
        const QRect drawn = entry.overlay->paint(painter, size());
        if (drawn.isNull())
            eraseOverlay(entry.shown);
        else
            showOverlay(entry.shown, withRepaintMargin(drawn), painted);
    }
}

// A label or the readout was just drawn over area, clipped to the painted region. What this paint left of it
// where it stood before is repainted, so that it leaves nothing behind, and so is one that the clip cut short,
// so that it shows whole. One that stands whole where it stood asks for nothing: repainting it would draw the
// same pixels, and asking in every paint kept the GUI thread repainting for as long as any label was shown.
void QPaintWidget::showOverlay(Placement &overlay, const QRect &area, const QRegion &painted)
{
    const bool unmoved = overlay.shown && overlay.area == area;
    if (overlay.shown && !unmoved) {
        const QRect before = overlay.area.intersected(rect());
        if (!covers(painted, before))
            update(QRegion(before) - painted);
    }
    const bool whole = (unmoved && overlay.whole) || covers(painted, area.intersected(rect()));
    if (!whole)
        update(area);
    overlay = {area, whole, true, {}};
}

// The label or readout is gone: the next paint puts the image back where it was.
void QPaintWidget::eraseOverlay(Placement &overlay)
{
    if (overlay.shown)
        update(overlay.area);
    overlay = {};
}

// The point a label stands by moved to a new place; the label keeps its text and so its size. Asking for where
// it was drawn and where it goes (one rectangle: a label moves a few pixels at a time) lets the next paint
// move it in one go, also after several frames that moved it without a paint in between.
QRect QPaintWidget::followedArea(const Placement &overlay, const QPoint &to)
{
    const QPoint delta = to - overlay.point;
    if (!overlay.shown || delta.isNull())
        return {};
    return overlay.area.united(overlay.area.translated(delta));
}

void QPaintWidget::resizeEvent(QResizeEvent *event)
{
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

// A mouse segment: its own painter and repaint request, as mouse events come one at a time.
void QPaintWidget::drawSegment(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour)
{
    QPainter painter(&m_image);
    update(drawSegmentWith(painter, QLine(x1, y1, x2, y2), penWidth, colour));
}

// Returns the area the segment may have changed.
QRect QPaintWidget::drawSegmentWith(QPainter &painter, const QLine &segment, int penWidth, const QColor &colour)
{
    painter.setPen(QPen(colour, penWidth)); // square cap, bevel join; no antialiasing
    painter.drawLine(segment);
    return QRect(QPoint(std::min(segment.x1(), segment.x2()) - penWidth,
                        std::min(segment.y1(), segment.y2()) - penWidth),
                 QPoint(std::max(segment.x1(), segment.x2()) + penWidth,
                        std::max(segment.y1(), segment.y2()) + penWidth));
}

// Labels go on the widget only, never into the image. A label that stands whole where it stood, outside
// this paint's region, is left alone: drawing it would be clipped away.
void QPaintWidget::paintLabel(QPainter &painter, const TouchStroke &point, const QString &label,
                              Placement &placement, const QRegion &painted)
{
    const QString text = label + QLatin1Char(' ') + QString::number(point.id + 1);
    const QPoint boxTopLeft(point.x + labelOffsetPx, point.y - labelOffsetPx);
    const QRect box(boxTopLeft, QSize(textBoxWidthPx, textBoxHeightPx));
    // The rendered image, or null where drawText draws the label.
    const LabelImage *image = labelImage(painter, text);
    const QRect area =
        withRepaintMargin(image ? image->drawnAt(boxTopLeft) : painter.boundingRect(box, labelFlags, text));
    if (placement.shown && placement.whole && placement.area == area && !painted.intersects(area))
        return;
    if (image)
        image->draw(painter, boxTopLeft);
    else
        painter.drawText(box, labelFlags, text);
    showOverlay(placement, area, painted);
    placement.point = QPoint(point.x, point.y);
}

// The window names the TUIO cursors; the touches of any other origin go by the default label.
const QString &QPaintWidget::labelOf(TouchOrigin origin) const
{
    return origin == TouchOrigin::Tuio ? m_touchLabel : defaultTouchLabel;
}

const LabelImage *QPaintWidget::labelImage(const QPainter &painter, const QString &text)
{
    const QColor colour = painter.pen().color();
    const int logicalDpi = painter.device()->logicalDpiY();
    const qreal pixelRatio = painter.device()->devicePixelRatioF();
    auto found = m_labelImages.find(text);
    if (found != m_labelImages.end() && found->second
        && found->second->fits(painter.font(), colour, logicalDpi, pixelRatio))
        return found->second.get();
    if (found == m_labelImages.end() && m_labelImages.size() >= maxRenderedLabels)
        m_labelImages.clear();
    auto &slot = m_labelImages[text];
    slot = LabelImage::render(text, QSize(textBoxWidthPx, textBoxHeightPx), painter.font(), colour, logicalDpi,
                              pixelRatio);
    return slot.get();
}

void QPaintWidget::beginTouchStroke(TouchStroke &record, int x, int y, int touchId, FrameDrawing &drawing)
{
    record = {x, y, touchId};
    drawing.dirty += drawSegmentWith(drawing.imagePainter, QLine(x, y, x, y), penWidthPx,
                                     colourAt(m_touchColours, touchId));
}

void QPaintWidget::continueTouchStroke(TouchStroke &record, int x, int y, FrameDrawing &drawing)
{
    drawing.dirty += drawSegmentWith(drawing.imagePainter, QLine(record.x, record.y, x, y), penWidthPx,
                                     colourAt(m_touchColours, record.id));
    record.x = x;
    record.y = y;
}
