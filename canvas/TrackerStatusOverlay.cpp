/*
 * Draws the tracker's status lines in a translucent box at the canvas's top left, as a canvas
 * overlay. While the box is shown, a timer calls refresh every refreshIntervalMs. refresh reads
 * the source, turns the status into lines with format, and calls relayout only when the lines
 * changed or no box has been laid out yet. relayout sizes the box with the canvas font and asks
 * for a repaint. strip and paint both give the box's area, and that area is empty while hidden, so
 * the canvas repaints only that strip.
 */
#include "canvas/TrackerStatusOverlay.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int boxLeftPx = 8;
constexpr int boxTopPx = 8;
constexpr int boxPaddingPx = 6;
const QColor boxColour(255, 255, 255, 220); // the drawing shows faintly through
const QColor boxBorderColour(96, 96, 96);
const QColor textColour(0, 0, 0);

} // namespace

TrackerStatusOverlay::TrackerStatusOverlay(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(refreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TrackerStatusOverlay::refresh);
}

void TrackerStatusOverlay::setSource(Source source)
{
    // Replacing the source while hidden reads nothing; the new source is first read when the box
    // is next shown.
    m_source = std::move(source);
    if (m_shown)
        refresh();
}

void TrackerStatusOverlay::setShown(bool shown)
{
    // Setting the same state again does nothing, so the timer is not restarted and no repaint is
    // asked for.
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        m_timer.start();
        // Laid out and painted even when the text is what it was when last hidden.
        m_lines = format(m_source ? m_source() : TrackerStatus());
        relayout();
        return;
    }
    m_timer.stop();
    // m_area is kept, but area() and paint() now give an empty rect, so this repaint clears the
    // box drawn last.
    requestRepaint();
}

void TrackerStatusOverlay::refresh()
{
    const QStringList lines = format(m_source ? m_source() : TrackerStatus());
    // m_area starts as an empty QRect, so the first refresh always lays out, even when the lines
    // match.
    if (lines == m_lines && !m_area.isEmpty())
        return;
    m_lines = lines;
    relayout();
}

void TrackerStatusOverlay::relayout()
{
    const QFontMetrics metrics(canvas().font);
    int widthPx = 0;
    for (const QString &line : m_lines)
        widthPx = std::max(widthPx, metrics.horizontalAdvance(line));
    // For example, three lines at a line spacing of 16 px give 48 px, and the box is 48 + 2 * 6 =
    // 60 px tall.
    const auto heightPx = static_cast<int>(m_lines.size()) * metrics.lineSpacing();
    m_area = QRect(boxLeftPx, boxTopPx, widthPx + 2 * boxPaddingPx, heightPx + 2 * boxPaddingPx);
    // The canvas repaints this strip and wherever the box stood before.
    requestRepaint();
}

QRect TrackerStatusOverlay::strip(const QSize &) const
{
    return area();
}

QRect TrackerStatusOverlay::paint(QPainter &painter, const QSize &) const
{
    if (!m_shown)
        return {};
    painter.save();
    painter.setPen(boxBorderColour);
    painter.setBrush(boxColour);
    // With a pen, drawRect draws one pixel past the rect's width and height, so shrinking by one
    // keeps the border inside m_area.
    painter.drawRect(m_area.adjusted(0, 0, -1, -1));
    painter.setPen(textColour);
    // The text is inset by the padding on every side, and the joined lines stack at the font's
    // line spacing as relayout assumed.
    painter.drawText(m_area.adjusted(boxPaddingPx, boxPaddingPx, -boxPaddingPx, -boxPaddingPx),
                     Qt::AlignLeft | Qt::AlignTop, m_lines.join(QLatin1Char('\n')));
    painter.restore();
    return m_area;
}

QStringList TrackerStatusOverlay::format(const TrackerStatus &status)
{
    QStringList lines;
    // Each status line becomes one QString, read as UTF-8 by fromStdString.
    for (const std::string &line : status.lines())
        lines.append(QString::fromStdString(line));
    return lines;
}
