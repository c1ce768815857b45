#pragma once

#include "tuio/TuioContainer.h"

#include <cstdint>

namespace TUIO {

// A tagged marker on the surface ("/tuio/2Dobj"): a symbol with an angle in radians (nominally 0..2π).
class TuioObject : public TuioContainer
{
public:
    TuioObject(TimeStamp time, std::int32_t sessionId, float x, float y, std::int32_t symbolId, float angle);
    // Stamped with the session time now.
    TuioObject(std::int32_t sessionId, float x, float y, std::int32_t symbolId, float angle);
    TuioObject(const TuioObject &) = default;
    TuioObject &operator=(const TuioObject &) = default;
    ~TuioObject() override = default;

    using TuioContainer::moveTo;
    using TuioContainer::setMotion;
    // Position and angle with the motion and the rotation derived from the newest path point.
    void moveTo(TimeStamp time, float x, float y, float angle);
    // Position and angle with the motion and the rotation given by the source.
    void setMotion(TimeStamp time, float x, float y, float angle, float xSpeed, float ySpeed, float rotationSpeed,
                   float motionAccel, float rotationAccel);

    std::int32_t symbolId() const { return m_symbolId; }
    float angle() const { return m_angle; }
    // Radians per second, over the shorter way round.
    float rotationSpeed() const { return m_rotationSpeed; }
    float rotationAccel() const { return m_rotationAccel; }

    // Also true while the object turns in place.
    bool isMoving() const override;

private:
    void applyRotatingRule();

    std::int32_t m_symbolId = 0;
    float m_angle = 0.0F;
    float m_rotationSpeed = 0.0F;
    float m_rotationAccel = 0.0F;
};

} // namespace TUIO
