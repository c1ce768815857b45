/*
 * Keeps a blob's shape and rotation on top of the container's position and motion: moveTo derives
 * rotation speed and acceleration from the angle change since the newest path point, while
 * setMotion takes them as the source sends them.
 */
#include "tuio/TuioBlob.h"

#include <cmath>
#include <numbers>

namespace TUIO {

namespace {

constexpr float millisecondsPerSecond = 1000.0F;
constexpr float fullTurnRadians = 2.0F * std::numbers::pi_v<float>;

} // namespace

TuioBlob::TuioBlob(TimeStamp time, std::int32_t sessionId, float x, float y, const Shape &shape)
    : TuioContainer(time, sessionId, x, y)
    , m_shape(shape)
{
}

void TuioBlob::moveTo(TimeStamp time, float x, float y, const Shape &shape)
{
    // Taken before TuioContainer::moveTo runs, so it is the newest point as it was before this
    // move.
    const TuioPoint last = m_path.back();
    TuioContainer::moveTo(time, x, y);

    // For points 40 ms apart dt is 0.04 s.
    const float dt = static_cast<float>((time - last.time()).inMilliseconds()) / millisecondsPerSecond;
    const float previousRotationSpeed = m_rotationSpeed;
    // Along the shorter arc, as for objects; remainder, not a loop, so a huge angle never hangs.
    m_rotationSpeed = std::remainder(shape.angle - m_shape.angle, fullTurnRadians) / dt;
    // For example, an angle going from 6.2 to 0.1 rad turns by about 0.183 rad, not -6.1, so speed
    // is about 4.6 rad/s at dt 0.04.
    m_rotationAccel = (m_rotationSpeed - previousRotationSpeed) / dt;
    m_shape = shape;
}

void TuioBlob::setMotion(TimeStamp time, float x, float y, const Shape &shape, float xSpeed, float ySpeed,
                         float rotationSpeed, float motionAccel, float rotationAccel)
{
    TuioContainer::setMotion(time, x, y, xSpeed, ySpeed, motionAccel);
    m_shape = shape;
    m_rotationSpeed = rotationSpeed;
    m_rotationAccel = rotationAccel;
}

} // namespace TUIO
