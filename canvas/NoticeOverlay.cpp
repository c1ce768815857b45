/*
 * Shows up to two boxed notices: a middle box with the help while toggled on, otherwise the start
 * hint until the first frame with changes, and a toast near the top that a timer clears. Setters
 * change the state and ask for a repaint. middleBox and toastBox lay out from the canvas's font
 * and size, and strip and paint both use them, so what is drawn stays inside the strip.
 */
#include "canvas/NoticeOverlay.h"

#include "touch/TouchFrame.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int marginPx = 12;   // between the text and its box's edge
constexpr int edgePx = 8;      // between a box and the canvas's edge
constexpr int toastTopPx = 16;
const QColor boxColor(255, 255, 240, 235);
const QColor frameColor(90, 90, 90);

// The text's size within a width, wrapped at words; the box is never wider than the canvas.
QRect textBox(const QString &text, const QFont &font, int mostWidth)
{
    // The tall box leaves only the width to wrap at; std::max keeps a canvas narrower than the
    // margins from giving a zero or negative width.
    const QFontMetrics metrics(font);
    return metrics.boundingRect(QRect(0, 0, std::max(1, mostWidth), 1 << 20), Qt::AlignLeft | Qt::TextWordWrap,
                                text);
}

QRect paintBox(QPainter &painter, const QRect &box, const QString &text, int flags)
{
    if (box.isEmpty())
        return {};
    painter.save();
    painter.setPen(frameColor);
    painter.setBrush(boxColor);
    // A one pixel pen draws a rectangle one pixel past its width and height; shrinking keeps the
    // frame inside box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    // The same margin middleBox and toastBox add on each side.
    painter.drawText(box.adjusted(marginPx, marginPx, -marginPx, -marginPx), flags | Qt::TextWordWrap, text);
    painter.restore();
    return box;
}

} // namespace

NoticeOverlay::NoticeOverlay(QObject *parent)
    : QObject(parent)
{
    m_toastTimer.setSingleShot(true);
    // Single shot: the toast goes once, and showToast restarts the timer, so a new toast gets its
    // full time.
    connect(&m_toastTimer, &QTimer::timeout, this, [this] {
        m_toast.clear();
        requestRepaint();
    });
}

void NoticeOverlay::setStartHint(const QString &hint)
{
    m_hint = hint;
    // An empty hint shows nothing.
    m_hintShown = !hint.isEmpty();
    requestRepaint();
}

void NoticeOverlay::toggleHelp()
{
    m_helpShown = !m_helpShown;
    requestRepaint();
}

void NoticeOverlay::showToast(const QString &text, int durationMs)
{
    m_toast = text;
    m_toastTimer.start(durationMs);
    requestRepaint();
}

void NoticeOverlay::touchFrame(const TouchFrame &frame)
{
    // A frame that only says a tracker is alive leaves the hint: it still waits for a finger.
    if (!m_hintShown || frame.changes.empty())
        return;
    // Only a frame with changes hides the hint, and it stays hidden until setStartHint is called
    // again.
    m_hintShown = false;
    requestRepaint();
}

QString NoticeOverlay::middleText() const
{
    // Help covers the hint without clearing it; toggling help off brings a waiting hint back.
    if (m_helpShown)
        return m_help;
    return m_hintShown ? m_hint : QString();
}

QRect NoticeOverlay::middleBox(const QSize &canvasSize) const
{
    const QString text = middleText();
    if (text.isEmpty())
        return {};
    // Room for text: an 800 pixel canvas leaves 800 - 2 × (8 + 12) = 760.
    const int mostWidth = canvasSize.width() - 2 * (edgePx + marginPx);
    const QRect inner = textBox(text, canvas().font, mostWidth);
    QRect box(0, 0, inner.width() + 2 * marginPx, inner.height() + 2 * marginPx);
    box.moveCenter(QRect(QPoint(0, 0), canvasSize).center());
    // A help taller than a small window starts at its top rather than above it.
    if (box.top() < edgePx)
        box.moveTop(edgePx);
    return box;
}

QRect NoticeOverlay::toastBox(const QSize &canvasSize) const
{
    if (m_toast.isEmpty())
        return {};
    const int mostWidth = canvasSize.width() - 2 * (edgePx + marginPx);
    const QRect inner = textBox(m_toast, canvas().font, mostWidth);
    QRect box(0, toastTopPx, inner.width() + 2 * marginPx, inner.height() + 2 * marginPx);
    // Centred across: an 800 pixel canvas and a 300 pixel box put its left at 250, with the top at
    // 16.
    box.moveLeft((canvasSize.width() - box.width()) / 2);
    return box;
}

QRect NoticeOverlay::strip(const QSize &canvasSize) const
{
    // Empty boxes drop out of the union, so a strip with neither notice is empty.
    return middleBox(canvasSize) | toastBox(canvasSize);
}

QRect NoticeOverlay::paint(QPainter &painter, const QSize &canvasSize) const
{
    // The font textBox measured with, so the text wraps in paint as it did in the layout.
    painter.setFont(canvas().font);
    const QRect middle = paintBox(painter, middleBox(canvasSize), middleText(), Qt::AlignLeft | Qt::AlignTop);
    const QRect toast = paintBox(painter, toastBox(canvasSize), m_toast, Qt::AlignHCenter | Qt::AlignTop);
    return middle | toast;
}
