/*
 * Builds the inspector box. While shown, the timer runs refresh every 250 ms: it takes a snapshot
 * from the source, hands its marks to the marks overlay and formats the snapshot into lines. Only
 * when those lines differ, or no box is placed yet, does relayout cut them to the canvas width,
 * size the box below the status box and render it into an image. Paint then only copies that
 * image. Hiding stops the timer and clears the marks.
 */
#include "canvas/TouchDetailsOverlay.h"

#include "canvas/TrackerStatusOverlay.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int boxLeftPx = 8;
constexpr int boxTopPx = 8;
constexpr int gapBelowStatusPx = 6;
constexpr int boxPaddingPx = 6;
constexpr int marginRightPx = 8;
const QColor boxColour(255, 255, 255, 220);
const QColor boxBorderColour(96, 96, 96);
const QColor textColour(0, 0, 0);
const QColor arrowColour(40, 90, 200);
constexpr double usPerS = 1e6;
// Slower than this (surface widths a second) shows a dot instead of an arrow.
constexpr double stillSpeed = 0.005;

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

TouchDetailsOverlay::TouchDetailsOverlay(const TrackerStatusOverlay *statusBox, QObject *parent)
    : QObject(parent)
    , m_statusBox(statusBox)
{
    // The timer only runs while shown, since setShown starts and stops it.
    m_timer.setInterval(refreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TouchDetailsOverlay::refresh);
}

void TouchDetailsOverlay::setSource(Source source)
{
    // A new source is read at once while shown, rather than waiting up to one timer interval.
    m_source = std::move(source);
    if (m_shown)
        refresh();
}

void TouchDetailsOverlay::setShown(bool shown)
{
    // Setting the same state again does nothing, so the timer is not restarted.
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        m_timer.start();
        refresh();
        // Refresh returns early when the lines match a box already placed, as after hiding and
        // showing again, so the box is laid out and rendered here anyway.
        relayout();
        return;
    }
    m_timer.stop();
    // Clearing the marks repaints them away; paint draws nothing while hidden, so the repaint
    // takes the box away too.
    m_marks.setMarks({});
    requestRepaint();
}

void TouchDetailsOverlay::refresh()
{
    if (!m_shown)
        return;
    // Without a source an empty snapshot is formatted.
    const Snapshot snapshot = m_source ? m_source() : Snapshot();
    m_marks.setMarks(snapshot.marks);
    std::vector<std::pair<int, QPointF>> arrows;
    const QStringList lines = format(snapshot, canvas().size, &arrows);
    // Unchanged text with a box already placed needs no new image or repaint; the first refresh
    // always lays out, since the area starts empty.
    if (lines == m_formatted && !m_area.isEmpty())
        return;
    m_formatted = lines;
    m_arrows = std::move(arrows);
    relayout();
}

QStringList TouchDetailsOverlay::format(const Snapshot &snapshot, const QSize &canvasSize,
                                     std::vector<std::pair<int, QPointF>> *arrows) const
{
    // The most down at once over all sources, not the sum of each one's most: those came at different times.
    QStringList lines{QStringLiteral("P: %1 / %2").arg(snapshot.touches.size()).arg(snapshot.figures.maxContacts)};
    // Only the first five touches get lines; with eight down, the sixth entry reads "... and 3
    // more".
    int listed = 0;
    for (const auto &touch : snapshot.touches) {
        if (listed == touchesListed) {
            lines.append(QStringLiteral("... and %1 more").arg(snapshot.touches.size() - std::size_t(listed)));
            break;
        }
        ++listed;
        // The label number is the id plus one. Pixels are rounded from the 0..1 position, so x 0.5
        // on an 801-pixel canvas gives 401.
        lines.append(QStringLiteral("%1 %2 (%3): %4,%5 px = %6,%7")
                         .arg(m_touchLabel)
                         .arg(touch.id + 1)
                         .arg(QString::fromStdString(touch.source))
                         .arg(std::lround(touch.x * canvasSize.width()))
                         .arg(std::lround(touch.y * canvasSize.height()))
                         .arg(fixed(touch.x, 3), fixed(touch.y, 3)));
        lines.append(QStringLiteral("    %1 widths/s, %2 s old, %3 updates/s")
                         .arg(fixed(touch.speed, 2), fixed(double(touch.ageUs) / usPerS, 1),
                              fixed(touch.updatesPerSecond, 0)));
        // The arrow goes with the line just appended, the touch's second. Below the still speed a
        // zero movement is stored, which render draws as a dot.
        if (arrows)
            arrows->emplace_back(int(lines.size()) - 1,
                                 touch.speed < stillSpeed ? QPointF() : QPointF(touch.dx, touch.dy));
    }
    // Starts from the sources the figures already count as quiet, then adds each inactive one
    // skipped below.
    std::size_t quiet = snapshot.figures.quietSources;
    for (const auto &s : snapshot.figures.sources) {
        // Trackers restarted or gone quiet would push the one being tested off the window; the report keeps them.
        if (!s.active) {
            ++quiet;
            continue;
        }
        lines.append(QStringLiteral("%1: %2 fps (%3 lowest), %4 ms p95")
                         .arg(QString::fromStdString(s.source), s.fpsMedian ? fixed(*s.fpsMedian, 1) : QStringLiteral("-"),
                              s.fpsMin ? fixed(*s.fpsMin, 0) : QStringLiteral("-"),
                              s.intervalMs ? fixed(s.intervalMs->p95, 1) : QStringLiteral("-")));
        lines.append(QStringLiteral("    lost %1, late %2, touches %3, ghosts %4, broken %5")
                         .arg(s.lostFrames)
                         .arg(s.lateFrames)
                         .arg(s.touches)
                         .arg(s.ghostTouches)
                         .arg(s.brokenStrokes)
                     + (s.droppedHere > 0 ? QStringLiteral(", dropped here %1").arg(s.droppedHere) : QString()));
        QString jitter = QStringLiteral("-");
        if (s.restJitter) {
            jitter = fixed(s.restJitter->rms, 4);
            // The rms is in surface widths, so it is multiplied by the surface width in mm: 0.001
            // on a 500 mm surface gives 0.50 mm.
            if (snapshot.figures.surfaceSizeMm.isValid())
                jitter += QStringLiteral(" (%1 mm)").arg(fixed(s.restJitter->rms * snapshot.figures.surfaceSizeMm.width(), 2));
        }
        lines.append(QStringLiteral("    left down %1, jitter %2, delay %3")
                         .arg(s.leftDown)
                         .arg(jitter, s.timeTagDelayMs ? fixed(s.timeTagDelayMs->median, 1) + QStringLiteral(" ms")
                                                       : QStringLiteral("-")));
        const MotionFigures &m = s.motion;
        lines.append(QStringLiteral("    contact rate %1 Hz (slowest), gaps %2, teleports %3")
                         .arg(m.motion.contactRateMinHz ? fixed(*m.motion.contactRateMinHz, 0) : QStringLiteral("-"))
                         .arg(m.motion.gaps)
                         .arg(m.motion.teleports));
        lines.append(QStringLiteral("    id swaps %1, duplicates %2, stream findings %3")
                         .arg(m.idSwaps)
                         .arg(m.duplicateReports)
                         .arg(m.findingCount()));
    }
    if (quiet > 0)
        lines.append(QStringLiteral("%1 quiet %2 not shown (in the report)")
                         .arg(quiet)
                         .arg(quiet == 1 ? QStringLiteral("source") : QStringLiteral("sources")));
    return lines;
}

void TouchDetailsOverlay::relayout()
{
    if (!m_shown)
        return;
    const QFontMetrics metrics(canvas().font);
    // The status box's bottom is inclusive, hence the +1 before the gap: a box ending at y 40 puts
    // this one at 47.
    const int top = m_statusBox && !m_statusBox->area().isEmpty() ? m_statusBox->area().bottom() + 1 + gapBelowStatusPx
                                                                   : boxTopPx;
    // Never wider than the canvas: a long source name is cut short with an ellipsis rather than run off.
    const int widest = std::max(0, canvas().size.width() - boxLeftPx - marginRightPx - 2 * boxPaddingPx - arrowLengthPx * 2);
    int widthPx = 0;
    m_lines = m_formatted;
    for (QString &line : m_lines) {
        line = metrics.elidedText(line, Qt::ElideMiddle, widest);
        widthPx = std::max(widthPx, metrics.horizontalAdvance(line));
    }
    // Room for the arrow: its centre sits one arrow length in from the text's right edge, and it
    // reaches half a length to either side.
    if (!m_arrows.empty())
        widthPx += arrowLengthPx * 2;
    const auto heightPx = static_cast<int>(m_lines.size()) * metrics.lineSpacing();
    m_area = QRect(boxLeftPx, top, widthPx + 2 * boxPaddingPx, heightPx + 2 * boxPaddingPx);
    render();
    requestRepaint();
}

QRect TouchDetailsOverlay::strip(const QSize &) const
{
    return area();
}

QRect TouchDetailsOverlay::paint(QPainter &painter, const QSize &) const
{
    if (!m_shown)
        return {};
    // Drawn once per change of its text, not with every paint of the touches under it.
    painter.drawImage(m_area.topLeft(), m_image);
    return m_area;
}

void TouchDetailsOverlay::render()
{
    const qreal ratio = canvas().devicePixelRatio;
    // Sized in device pixels and tagged with the ratio: at ratio 2, a 100×50 box becomes a 200×100
    // image, drawn over 100×50 logical pixels.
    m_image = QImage(m_area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    painter.setFont(canvas().font);
    const QRect box(QPoint(0, 0), m_area.size());
    painter.setPen(boxBorderColour);
    painter.setBrush(boxColour);
    // Shrunk by one so the border's right and bottom edges stay inside the image.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(textColour);
    const QRect text = box.adjusted(boxPaddingPx, boxPaddingPx, -boxPaddingPx, -boxPaddingPx);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, m_lines.join(QLatin1Char('\n')));

    // Each touch's movement as a short arrow at the right end of its second line.
    const QFontMetrics metrics(painter.font());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(arrowColour, 2.0));
    painter.setBrush(arrowColour);
    for (const auto &[line, movement] : m_arrows) {
        const QPointF centre(text.right() - arrowLengthPx, text.top() + (line + 0.5) * metrics.lineSpacing());
        const double length = std::hypot(movement.x(), movement.y());
        // A zero movement, as stored for a still touch, draws a 2-pixel dot.
        if (length <= 0.0) {
            painter.drawEllipse(centre, 2.0, 2.0);
            continue;
        }
        const QPointF unit = movement / length;
        const QPointF tip = centre + unit * (arrowLengthPx / 2.0);
        const QPointF tail = centre - unit * (arrowLengthPx / 2.0);
        painter.drawLine(tail, tip);
        const QPointF side(-unit.y(), unit.x());
        // The head is a triangle reaching 5 pixels back from the tip and 3 to each side along the
        // perpendicular.
        const QPointF head[3] = {tip, tip - unit * 5.0 + side * 3.0, tip - unit * 5.0 - side * 3.0};
        painter.drawPolygon(head, 3);
    }
}
