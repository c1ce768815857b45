#include "canvas/ShownPlace.h"

// What this paint left of the old place is repainted, so that nothing stays behind, and so is a new place the
// clip cut short, so that it shows whole. One that stands whole where it stood asks for nothing: asking in
// every paint kept the GUI thread repainting for as long as anything was shown.
QRegion ShownPlace::shownAt(const QRect &area, const QRegion &painted, const QRect &widgetRect, QPoint point)
{
    QRegion again;
    const bool unmoved = m_shown && m_area == area;
    if (m_shown && !unmoved) {
        const QRect before = m_area.intersected(widgetRect);
        if (!covers(painted, before))
            again += QRegion(before) - painted;
    }
    const bool whole = (unmoved && m_whole) || covers(painted, area.intersected(widgetRect));
    if (!whole)
        again += area;
    m_area = area;
    m_point = point;
    m_whole = whole;
    m_shown = true;
    return again;
}

QRegion ShownPlace::erase()
{
    const QRegion gone = m_shown ? QRegion(m_area) : QRegion();
    *this = {};
    return gone;
}

QRect ShownPlace::followedTo(const QPoint &to) const
{
    const QPoint delta = to - m_point;
    if (!m_shown || delta.isNull())
        return {};
    return m_area.united(m_area.translated(delta));
}

// A region's rectangles never overlap, so adding up what each covers of rect is enough: no region is built,
// where a subtraction allocates one per label in every paint.
bool ShownPlace::covers(const QRegion &region, const QRect &rect)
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
