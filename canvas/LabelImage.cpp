#include "canvas/LabelImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int labelFlags = Qt::AlignLeft | Qt::AlignVCenter;
// Room round the text's box for glyphs that reach beyond it (overhangs, antialiased edges).
constexpr int overhangMarginPx = 4;
constexpr double inchesPerMetre = 1.0 / 0.0254;

// The image cut down to the rows and columns that hold ink, and offset moved to match. Blending the
// transparent rest changes no pixel, and it was more than half of what a label cost in every paint. The cut
// keeps whole logical pixels, so the image stays on the device's pixel grid; at a fractional pixel ratio the
// image is kept whole. An image without ink becomes null, which draws nothing.
void cropToInk(QImage &image, QPoint &offset, qreal devicePixelRatio)
{
    const int step = static_cast<int>(devicePixelRatio);
    if (step < 1 || step != devicePixelRatio)
        return;
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) {
        image = QImage();
        return;
    }
    left -= left % step;
    top -= top % step;
    // The image's sides are whole logical pixels already, so rounding the far edges up stays inside it.
    const int width = (right + 1 - left + step - 1) / step * step;
    const int height = (bottom + 1 - top + step - 1) / step * step;
    image = image.copy(left, top, width, height);
    offset += QPoint(left / step, top / step);
}

} // namespace

std::unique_ptr<LabelImage> LabelImage::render(const QString &text, const QSize &boxSize, const QFont &font,
                                               const QColor &colour, int logicalDpi, qreal devicePixelRatio)
{
    // The font's pixel size depends on the device's resolution: the image must have the canvas's.
    const int dotsPerMetre = static_cast<int>(std::lround(logicalDpi * inchesPerMetre));
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(dotsPerMetre);
    probe.setDotsPerMeterY(dotsPerMetre);
    if (probe.logicalDpiX() != logicalDpi || probe.logicalDpiY() != logicalDpi)
        return nullptr;

    auto label = std::unique_ptr<LabelImage>(new LabelImage);
    const QRect box(QPoint(0, 0), boxSize);
    {
        QPainter measuring(&probe);
        measuring.setFont(font);
        label->m_drawn = measuring.boundingRect(box, labelFlags, text);
    }
    const QRect covered = label->m_drawn.united(QRect(label->m_drawn.topLeft(), QSize(1, 1)))
                              .adjusted(-overhangMarginPx, -overhangMarginPx, overhangMarginPx, overhangMarginPx);
    label->m_imageOffset = covered.topLeft();

    label->m_image = QImage(covered.size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    label->m_image.setDevicePixelRatio(devicePixelRatio);
    label->m_image.setDotsPerMeterX(dotsPerMetre);
    label->m_image.setDotsPerMeterY(dotsPerMetre);
    label->m_image.fill(Qt::transparent);
    QPainter painter(&label->m_image);
    painter.setFont(font);
    painter.setPen(colour);
    painter.translate(-covered.topLeft());
    painter.drawText(box, labelFlags, text);
    painter.end();
    cropToInk(label->m_image, label->m_imageOffset, devicePixelRatio);

    label->m_font = font;
    label->m_colour = colour;
    label->m_logicalDpi = logicalDpi;
    label->m_devicePixelRatio = devicePixelRatio;
    return label;
}

bool LabelImage::fits(const QFont &font, const QColor &colour, int logicalDpi, qreal devicePixelRatio) const
{
    return m_font == font && m_colour == colour && m_logicalDpi == logicalDpi
        && m_devicePixelRatio == devicePixelRatio;
}

void LabelImage::draw(QPainter &painter, const QPoint &boxTopLeft) const
{
    if (!m_image.isNull())
        painter.drawImage(boxTopLeft + m_imageOffset, m_image);
}

const LabelImage *LabelImageCache::find(const QPainter &painter, const QString &text, const QSize &boxSize)
{
    const QColor colour = painter.pen().color();
    const int logicalDpi = painter.device()->logicalDpiY();
    const qreal pixelRatio = painter.device()->devicePixelRatioF();
    auto found = m_images.find(text);
    if (found != m_images.end() && found->second && found->second->fits(painter.font(), colour, logicalDpi, pixelRatio))
        return found->second.get();
    if (found == m_images.end() && m_images.size() >= maxTexts)
        m_images.clear();
    auto &slot = m_images[text];
    slot = LabelImage::render(text, boxSize, painter.font(), colour, logicalDpi, pixelRatio);
    return slot.get();
}
