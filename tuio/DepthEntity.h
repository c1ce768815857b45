#pragma once

#include "tuio/TimeStamp.h"
#include "tuio/TuioProfile.h"

namespace TUIO {

// An entity of a 2.5D or 3D profile: its 2D kind (a cursor, an object or a blob), so that everything that
// draws, recognises or measures the 2D kind takes it as it is, plus its z: the height above the surface in the
// 2.5D profiles, a position in free space in the 3D ones. A type of its own per profile, so that each profile
// keeps its own table and its "alive" lists never remove another profile's entities.
template<TuioProfile Profile, typename Base>
class DepthEntity : public Base
{
public:
    DepthEntity(const Base &base, float z, float zSpeed)
        : Base(base)
        , m_z(z)
        , m_zSpeed(zSpeed)
    {
    }

    float z() const { return m_z; }
    float zSpeed() const { return m_zSpeed; }
    void setDepth(float z, float zSpeed)
    {
        m_z = z;
        m_zSpeed = zSpeed;
    }

private:
    float m_z = 0.0F;
    float m_zSpeed = 0.0F;
};

} // namespace TUIO
