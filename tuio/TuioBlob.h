#pragma once

#include "tuio/TuioContainer.h"

#include <cstdint>

namespace TUIO {

// A contact's outline on the surface ("/tuio/2Dblb"): an ellipse of width by height (surface units) turned by
// angle (radians), with its area. Some trackers send a blob and a cursor with one session id for one contact:
// fingerId then names that finger, so a listener can give it its size instead of taking the blob for another
// touch.
class TuioBlob : public TuioContainer
{
public:
    struct Shape
    {
        float angle = 0.0F;
        float width = 0.0F;
        float height = 0.0F;
        float area = 0.0F;
    };

    TuioBlob(TimeStamp time, std::int32_t sessionId, float x, float y, const Shape &shape);
    TuioBlob(const TuioBlob &) = default;
    TuioBlob &operator=(const TuioBlob &) = default;
    ~TuioBlob() override = default;

    using TuioContainer::moveTo;
    using TuioContainer::setMotion;
    // Position and shape with the motion and the rotation derived from the newest path point.
    void moveTo(TimeStamp time, float x, float y, const Shape &shape);
    // Position and shape with the motion and the rotation given by the source.
    void setMotion(TimeStamp time, float x, float y, const Shape &shape, float xSpeed, float ySpeed,
                   float rotationSpeed, float motionAccel, float rotationAccel);

    float angle() const { return m_shape.angle; }
    float width() const { return m_shape.width; }
    float height() const { return m_shape.height; }
    float area() const { return m_shape.area; }
    Shape shape() const { return m_shape; }
    // Radians per second, over the shorter way round.
    float rotationSpeed() const { return m_rotationSpeed; }
    float rotationAccel() const { return m_rotationAccel; }

    // The finger id of the cursor of the same source with the same session id, when the blob was last
    // reported; -1 when there was none.
    std::int32_t fingerId() const { return m_fingerId; }
    void setFingerId(std::int32_t fingerId) { m_fingerId = fingerId; }

private:
    Shape m_shape;
    float m_rotationSpeed = 0.0F;
    float m_rotationAccel = 0.0F;
    std::int32_t m_fingerId = -1;
};

} // namespace TUIO
