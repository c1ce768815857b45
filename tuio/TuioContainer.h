#pragma once

#include "tuio/TuioPoint.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace TUIO {

// What the last update left an entity in. The client's frame commit dispatches on it: Added means new,
// Removed means gone, anything else means changed.
enum class EntityState : std::int32_t {
    Added = 0,        // record just constructed
    Accelerating = 1, // motionAccel > 0
    Decelerating = 2, // motionAccel < 0
    Stopped = 3,      // motionAccel neither > 0 nor < 0 (zero or NaN)
    Removed = 4,      // markRemoved was called
    Rotating = 5,     // objects only: would be Stopped, but rotationAccel is not zero
};

// An entity a TUIO source reports: its current position (the TuioPoint part), its motion, its state and its
// newest positions (path). Records belong to the client and are deleted through this class.
class TuioContainer : public TuioPoint
{
public:
    // The path keeps the newest this many positions, oldest first: five seconds at 200 frames a second, the
    // fastest trackers, in 24 kB. A finger held down for hours, or left behind by a crashed tracker, must not
    // make the program grow.
    static constexpr std::size_t maxPathPoints = 1000;

    TuioContainer(TimeStamp time, std::int32_t sessionId, float x, float y);
    // Stamped with the session time now.
    TuioContainer(std::int32_t sessionId, float x, float y);
    TuioContainer(const TuioContainer &) = default;
    TuioContainer &operator=(const TuioContainer &) = default;
    virtual ~TuioContainer() = default;

    // Position with the motion given by the source.
    virtual void setMotion(TimeStamp time, float x, float y, float xSpeed, float ySpeed, float motionAccel);
    // Position with the motion derived from the newest path point.
    virtual void moveTo(TimeStamp time, float x, float y);
    virtual void markRemoved(TimeStamp time);

    virtual std::int32_t sessionId() const;
    virtual float xSpeed() const;
    virtual float ySpeed() const;
    // The current x and y stamped with the session time now, not with the entity's own time.
    virtual TuioPoint position() const;
    // At most maxPathPoints, oldest first; never empty.
    virtual std::vector<TuioPoint> path() const;
    virtual float motionSpeed() const;
    virtual float motionAccel() const;
    virtual EntityState state() const;
    virtual bool isMoving() const;

protected:
    void setStateFromAcceleration();
    void appendPathPoint(float x, float y, TimeStamp time);

    std::int32_t m_sessionId = 0;
    float m_xSpeed = 0.0F;
    float m_ySpeed = 0.0F;
    float m_motionSpeed = 0.0F;
    float m_motionAccel = 0.0F;
    std::deque<TuioPoint> m_path; // oldest first, never empty, at most maxPathPoints
    EntityState m_state = EntityState::Added;
};

} // namespace TUIO
