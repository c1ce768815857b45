#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTextLayout>

class QPainter;

// A one-line label text laid out once and then drawn as QPainter::drawText draws it left-aligned and
// vertically centred in a box, to the pixel. Laying out (shaping) the text is most of what drawText costs, and
// the canvas draws the same few labels in every paint.
class LabelText
{
public:
    // Whether text in font, drawn with direction, can take this path; other texts go to drawText. Several
    // lines, decorated fonts and right-to-left painting are laid out differently there.
    static bool isSupported(const QString &text, const QFont &font, Qt::LayoutDirection direction);

    // font as the painter holds it, resolved for a device of logicalDpi dots per inch.
    LabelText(const QString &text, const QFont &font, int logicalDpi);
    LabelText(const LabelText &) = delete;
    LabelText &operator=(const LabelText &) = delete;

    // Whether it was laid out for this font on a device of this resolution.
    bool fits(const QFont &font, int logicalDpi) const { return m_font == font && m_logicalDpi == logicalDpi; }
    // Draws into box and returns the bounding rectangle drawText reports.
    QRect draw(QPainter &painter, const QRect &box) const;

private:
    QFont m_font;
    int m_logicalDpi = 0;
    QTextLayout m_layout;
    qreal m_width = 0.0;
    qreal m_height = 0.0;
};
