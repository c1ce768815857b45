#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstddef>
#include <memory>
#include <unordered_map>

class QPainter;

// A label text rendered once into a small transparent image, then blended wherever the label goes: the same
// pixels as QPainter::drawText draws in a box, aligned left and centred vertically, at a fraction of the cost.
// Shaping the text and blending its glyphs was most of what a paint of the canvas cost, for texts that
// change only when a touch comes or goes.
class LabelImage
{
public:
    // text as a painter with font and pen colour draws it in a box of boxSize on a device of logicalDpi and
    // devicePixelRatio; null when the image cannot stand for that device (then drawText it is).
    static std::unique_ptr<LabelImage> render(const QString &text, const QSize &boxSize, const QFont &font,
                                              const QColor &colour, int logicalDpi, qreal devicePixelRatio);

    bool fits(const QFont &font, const QColor &colour, int logicalDpi, qreal devicePixelRatio) const;
    // What drawText reports as drawn for the box at boxTopLeft.
    QRect drawnAt(const QPoint &boxTopLeft) const { return m_drawn.translated(boxTopLeft); }
    void draw(QPainter &painter, const QPoint &boxTopLeft) const;

private:
    LabelImage() = default;

    QImage m_image;
    QPoint m_imageOffset; // of the image from the box's top left
    QRect m_drawn;        // relative to the box's top left
    QFont m_font;
    QColor m_colour;
    int m_logicalDpi = 0;
    qreal m_devicePixelRatio = 1.0;
};

// Label texts rendered once, by text, each for the font, colour and device it was rendered for. Bounded: touch
// ids come from the network, and beyond maxTexts distinct texts the cache starts again.
class LabelImageCache
{
public:
    // About 10 kB each: more than the touches of the largest surfaces, whose labels must not be rendered again
    // in every paint.
    static constexpr std::size_t maxTexts = 256;

    // The rendered text for painter's font, pen and device, or null where drawText must draw it.
    const LabelImage *find(const QPainter &painter, const QString &text, const QSize &boxSize);

private:
    std::unordered_map<QString, std::unique_ptr<LabelImage>> m_images;
};
