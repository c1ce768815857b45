#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>

// Where a label, an outline or an overlay stands on the widget as the last paint left it: its area, whether it
// was drawn there whole (a paint draws only inside its own region), and, for a label, the point it was drawn
// by (several frames may move the point before the next paint). Each change returns what the next paint must
// redraw so that nothing is left behind and nothing shows cut short.
class ShownPlace
{
public:
    bool isShown() const { return m_shown; }
    const QRect &area() const { return m_area; }
    // Shown at area, whole, and untouched by the paint: drawing it again would draw the same pixels.
    bool standsWhole(const QRect &area, const QRegion &painted) const
    {
        return m_shown && m_whole && m_area == area && !painted.intersects(area);
    }

    // Just drawn over area by a paint of painted on a widget of widgetRect, by the given point.
    QRegion shownAt(const QRect &area, const QRegion &painted, const QRect &widgetRect, QPoint point = {});
    // Gone: where it stood.
    QRegion erase();
    // Its point moved to to, keeping its size: where it was drawn and where it goes, as one rectangle (a label
    // moves a few pixels at a time). Empty while not shown or not moved.
    QRect followedTo(const QPoint &to) const;

    // Whether region covers every pixel of rect.
    static bool covers(const QRegion &region, const QRect &rect);

private:
    QRect m_area;
    QPoint m_point;
    bool m_whole = false;
    bool m_shown = false;
};
