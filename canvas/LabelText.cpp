#include "canvas/LabelText.h"

#include <QPainter>
#include <QTextOption>

namespace {

// drawText's line width for text that is neither wrapped nor justified: wide enough for any line.
constexpr qreal unlimitedLineWidth = 0x01000000;
constexpr qreal half = 0.5;

} // namespace

bool LabelText::isSupported(const QString &text, const QFont &font, Qt::LayoutDirection direction)
{
    if (direction != Qt::LeftToRight || font.underline() || font.overline() || font.strikeOut())
        return false;
    for (const QChar c : text) {
        // Line breaks, tabs and other controls change drawText's layout.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

// The same steps as drawText for one unwrapped line, which it places at the top of its text block (the
// leading only goes between lines), as high as the font's ascent and descent and as wide as its glyphs.
LabelText::LabelText(const QString &text, const QFont &font, int logicalDpi)
    : m_font(font)
    , m_logicalDpi(logicalDpi)
    , m_layout(text, font)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);

    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    line.setLineWidth(unlimitedLineWidth);
    line.setPosition(QPointF(0.0, 0.0));
    m_width = line.naturalTextWidth();
    m_height = line.ascent() + line.descent();
    m_layout.endLayout();
}

QRect LabelText::draw(QPainter &painter, const QRect &box) const
{
    const qreal yOffset = (box.height() - m_height) * half;
    m_layout.draw(&painter, QPointF(box.x(), box.y() + yOffset));
    return QRectF(box.x(), box.y() + yOffset, m_width, m_height).toAlignedRect();
}
