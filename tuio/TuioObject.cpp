#include "tuio/TuioObject.h"

#include <cmath>
#include <numbers>

namespace TUIO {

namespace {

constexpr float millisecondsPerSecond = 1000.0F;
constexpr float fullTurnRadians = 2.0F * std::numbers::pi_v<float>;

// The change from one angle to the next along the shorter arc, within ±π: a marker turned from 6.2 to 0.1
// radians has turned forwards by about 0.18, not backwards by 6.1.
float shortestTurn(float from, float to)
{
    // remainder, not a loop: a huge or infinite angle gives a finite answer or NaN, never a hang.
    return std::remainder(to - from, fullTurnRadians);
}

} // namespace

TuioObject::TuioObject(TimeStamp time, std::int32_t sessionId, float x, float y, std::int32_t symbolId, float angle)
    : TuioContainer(time, sessionId, x, y)
    , m_symbolId(symbolId)
    , m_angle(angle)
{
}

TuioObject::TuioObject(std::int32_t sessionId, float x, float y, std::int32_t symbolId, float angle)
    : TuioContainer(sessionId, x, y)
    , m_symbolId(symbolId)
    , m_angle(angle)
{
}

void TuioObject::moveTo(TimeStamp time, float x, float y, float angle)
{
    const TuioPoint last = m_path.back();
    TuioContainer::moveTo(time, x, y);

    const float dt = static_cast<float>((time - last.time()).inMilliseconds()) / millisecondsPerSecond;
    const float previousAngle = m_angle;
    const float previousRotationSpeed = m_rotationSpeed;
    m_angle = angle;
    m_rotationSpeed = shortestTurn(previousAngle, angle) / dt;
    m_rotationAccel = (m_rotationSpeed - previousRotationSpeed) / dt;
    applyRotatingRule();
}

void TuioObject::setMotion(TimeStamp time, float x, float y, float angle, float xSpeed, float ySpeed,
                           float rotationSpeed, float motionAccel, float rotationAccel)
{
    TuioContainer::setMotion(time, x, y, xSpeed, ySpeed, motionAccel);
    m_angle = angle;
    m_rotationSpeed = rotationSpeed;
    m_rotationAccel = rotationAccel;
    applyRotatingRule();
}

bool TuioObject::isMoving() const
{
    return TuioContainer::isMoving() || m_state == EntityState::Rotating;
}

void TuioObject::applyRotatingRule()
{
    // != is true for NaN, so an unknown rotation acceleration counts as turning.
    if (m_rotationAccel != 0.0F && m_state == EntityState::Stopped)
        m_state = EntityState::Rotating;
}

} // namespace TUIO
