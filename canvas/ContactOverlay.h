#pragma once

#include "canvas/CanvasOverlay.h"
#include "touch/ContactScene.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>


// Draws the contacts that take no part in gestures over the canvas: every blob of its own as a dashed outline
// labelled "Blob N", always; the tagged objects as markers with their class id and angle, while shown (off at
// start). Objects are drawn in colours apart from the fingers', so that neither is taken for the other. The
// window places it on the canvas and hands it each new scene on the GUI thread.
class ContactOverlay : public QObject, public CanvasOverlay
{
    Q_OBJECT

public:
    static constexpr double markerSidePx = 34.0;
    static constexpr int outlinePenPx = 2;
    static inline const QColor objectColour{200, 90, 0};
    static inline const QColor objectFill{255, 170, 60, 90};
    static inline const QColor objectTextColour{130, 60, 0};
    static inline const QColor blobColour{110, 110, 110};

    explicit ContactOverlay(QObject *parent = nullptr);

    void setScene(ContactScene scene);
    const ContactScene &scene() const { return m_scene; }
    bool objectsShown() const { return m_objectsShown; }
    void setObjectsShown(bool shown);
    void toggleObjects() { setObjectsShown(!m_objectsShown); }

    QRect strip(const QSize &canvasSize) const override;
    QRect paint(QPainter &painter, const QSize &canvasSize) const override;

    // The text beside an object's marker, such as "class 3  120°".
    static QString objectLabel(const ObjectMarker &object);
    // A contact's outline, an ellipse of width by height surface units turned by angle radians about centre,
    // stretched over a canvas of canvasSize as the touches are. Returns the pixels it covers.
    static QRectF drawOutline(QPainter &painter, const QSize &canvasSize, QPointF centre, double width,
                              double height, double angle, const QColor &colour, Qt::PenStyle style = Qt::SolidLine);
    static QRectF outlineArea(const QSize &canvasSize, QPointF centre, double width, double height, double angle);

private:
    QRect area(const QSize &canvasSize) const;

    ContactScene m_scene;
    bool m_objectsShown = false;
};
