#include "canvas/PlacedOverlays.h"

#include "canvas/CanvasOverlay.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

constexpr int repaintMarginPx = 4; // drawn text is repainted with this much around it

CanvasOverlay::Canvas canvasOf(const QWidget &widget)
{
    return {widget.size(), widget.font(), widget.devicePixelRatioF()};
}

} // namespace

PlacedOverlays::PlacedOverlays(QWidget *canvas, std::function<void(const QRegion &)> requestPaint)
    : m_state(std::make_shared<State>())
{
    m_state->canvas = canvas;
    m_state->requestPaint = std::move(requestPaint);
}

// The overlays are not touched: one may be gone already. Their requests find the state gone.
PlacedOverlays::~PlacedOverlays() = default;

void PlacedOverlays::add(CanvasOverlay *overlay)
{
    m_state->entries.push_back({overlay, {}});
    overlay->setCanvas(canvasOf(*m_state->canvas));
    overlay->setRepaintRequest([weak = std::weak_ptr<State>(m_state), overlay] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        for (const Entry &entry : state->entries) {
            if (entry.overlay == overlay)
                state->requestPaint(overlay->strip(state->canvas->size()).united(entry.shown.area()));
        }
    });
}

void PlacedOverlays::remove(CanvasOverlay *overlay)
{
    auto &entries = m_state->entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [overlay](const Entry &entry) { return entry.overlay == overlay; });
    if (found == entries.end())
        return;
    m_state->canvas->update(found->shown.area());
    overlay->setRepaintRequest({});
    entries.erase(found);
}

void PlacedOverlays::tellCanvas()
{
    for (const Entry &entry : m_state->entries)
        entry.overlay->setCanvas(canvasOf(*m_state->canvas));
}

// An overlay is drawn only when the paint reaches it: laying its text out again for every touch that moves
// elsewhere would cost more than the touch.
void PlacedOverlays::paint(QPainter &painter, const QRegion &painted)
{
    QWidget &canvas = *m_state->canvas;
    for (Entry &entry : m_state->entries) {
        const QRect reach = entry.overlay->strip(canvas.size()).united(entry.shown.area());
        if (!painted.intersects(reach))
            continue;
        const QRect drawn = entry.overlay->paint(painter, canvas.size());
        if (drawn.isNull()) {
            canvas.update(entry.shown.erase());
            continue;
        }
        const QRect area = drawn.adjusted(-repaintMarginPx, -repaintMarginPx, repaintMarginPx, repaintMarginPx);
        canvas.update(entry.shown.shownAt(area, painted, canvas.rect()));
    }
}
