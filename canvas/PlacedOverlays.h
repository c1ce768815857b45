#pragma once

#include "canvas/ShownPlace.h"

#include <QRegion>

#include <functional>
#include <memory>
#include <vector>

class CanvasOverlay;
class QPainter;
class QWidget;

// The overlays placed on a canvas, in the order added, each with where the last paint left it. Tells each the
// canvas's size and font, turns an overlay's change into a request to paint the canvas where it stands, and
// paints those a paint reaches. The overlays are not owned; one that goes before the canvas is removed first.
class PlacedOverlays
{
public:
    // requestPaint is how the canvas takes an overlay's change: it paints the region when it paints next.
    PlacedOverlays(QWidget *canvas, std::function<void(const QRegion &)> requestPaint);
    ~PlacedOverlays();
    PlacedOverlays(const PlacedOverlays &) = delete;
    PlacedOverlays &operator=(const PlacedOverlays &) = delete;

    void add(CanvasOverlay *overlay);
    void remove(CanvasOverlay *overlay);
    // The canvas changed its size, font or pixel ratio.
    void tellCanvas();
    // Each overlay the painted region reaches, drawn over what the canvas painted.
    void paint(QPainter &painter, const QRegion &painted);

private:
    struct Entry
    {
        CanvasOverlay *overlay = nullptr;
        ShownPlace shown;
    };
    // Shared with the overlays' repaint requests, which may outlive the canvas: they find it gone.
    struct State
    {
        QWidget *canvas = nullptr;
        std::function<void(const QRegion &)> requestPaint;
        std::vector<Entry> entries;
    };

    std::shared_ptr<State> m_state;
};
