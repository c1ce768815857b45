/*
 * Holds one tracked entity's position, motion, state and bounded path. setMotion takes speeds and
 * acceleration as the source sent them, while moveTo derives them from the newest path point. Both
 * then append to the path and set the state from the sign of the acceleration. The constructors
 * seed the path with the first position, so it is never empty. markRemoved changes only the time
 * and the state, leaving motion and path as they were.
 */
#include "tuio/TuioContainer.h"

#include <cmath>

namespace TUIO {

namespace {

constexpr float millisecondsPerSecond = 1000.0F;

} // namespace

TuioContainer::TuioContainer(TimeStamp time, std::int32_t sessionId, float x, float y)
    : TuioPoint(x, y, time)
    , m_sessionId(sessionId)
    , m_path{TuioPoint(x, y, time)}
{
}

TuioContainer::TuioContainer(std::int32_t sessionId, float x, float y)
    : TuioContainer(TimeStamp::sessionNow(), sessionId, x, y)
{
}

void TuioContainer::setMotion(TimeStamp time, float x, float y, float xSpeed, float ySpeed, float motionAccel)
{
    m_x = x;
    m_y = y;
    m_time = time;
    m_xSpeed = xSpeed;
    m_ySpeed = ySpeed;
    // The overall speed is the length of the speed vector: xSpeed 3 and ySpeed 4 give 5.
    m_motionSpeed = std::sqrt(xSpeed * xSpeed + ySpeed * ySpeed);
    m_motionAccel = motionAccel;
    appendPathPoint(x, y, time);
    setStateFromAcceleration();
}

void TuioContainer::moveTo(TimeStamp time, float x, float y)
{
    // The newest path point is the previous position. The constructors put one there, so back()
    // always has a point to return.
    const TuioPoint last = m_path.back();
    m_x = x;
    m_y = y;
    m_time = time;

    // Whole milliseconds: two updates within one millisecond give dt 0, and the speeds follow IEEE division.
    const float dt = static_cast<float>((time - last.time()).inMilliseconds()) / millisecondsPerSecond;
    // For example, a last point (0.1, 0.2) at 0 ms and a move to (0.4, 0.6) at 100 ms give dt 0.1,
    // xSpeed 3, ySpeed 4 and speed 5; from a previous speed of 0, that makes the acceleration 50.
    const float dx = x - last.x();
    const float dy = y - last.y();
    m_xSpeed = dx / dt;
    m_ySpeed = dy / dt;

    const float distance = std::sqrt(dx * dx + dy * dy);
    const float previousSpeed = m_motionSpeed;
    m_motionSpeed = distance / dt;
    m_motionAccel = (m_motionSpeed - previousSpeed) / dt;

    appendPathPoint(x, y, time);
    setStateFromAcceleration();
}

void TuioContainer::markRemoved(TimeStamp time)
{
    m_time = time;
    m_state = EntityState::Removed;
}

std::int32_t TuioContainer::sessionId() const
{
    return m_sessionId;
}

float TuioContainer::xSpeed() const
{
    return m_xSpeed;
}

float TuioContainer::ySpeed() const
{
    return m_ySpeed;
}

TuioPoint TuioContainer::position() const
{
    return TuioPoint(m_x, m_y);
}

std::vector<TuioPoint> TuioContainer::path() const
{
    // Copies the deque, oldest first, so the caller cannot change the record's path.
    return {m_path.begin(), m_path.end()};
}

float TuioContainer::motionSpeed() const
{
    return m_motionSpeed;
}

float TuioContainer::motionAccel() const
{
    return m_motionAccel;
}

EntityState TuioContainer::state() const
{
    return m_state;
}

bool TuioContainer::isMoving() const
{
    // Added, Stopped, Removed and Rotating all count as not moving.
    return m_state == EntityState::Accelerating || m_state == EntityState::Decelerating;
}

void TuioContainer::appendPathPoint(float x, float y, TimeStamp time)
{
    m_path.emplace_back(x, y, time);
    // Once the path is full, each append drops the oldest point, so the size stays at
    // maxPathPoints.
    if (m_path.size() > maxPathPoints)
        m_path.pop_front();
}

void TuioContainer::setStateFromAcceleration()
{
    // NaN compares false both ways and so counts as Stopped.
    if (m_motionAccel > 0.0F)
        m_state = EntityState::Accelerating;
    else if (m_motionAccel < 0.0F)
        m_state = EntityState::Decelerating;
    else
        m_state = EntityState::Stopped;
}

} // namespace TUIO
