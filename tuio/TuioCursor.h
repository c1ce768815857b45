#pragma once

#include "tuio/TuioContainer.h"

#include <cstdint>

namespace TUIO {

// A finger on the surface ("/tuio/2Dcur"). fingerId is the compact, reusable number the client hands out:
// the smallest free one near where an earlier finger lifted, so it stays below the most fingers ever down.
class TuioCursor : public TuioContainer
{
public:
    TuioCursor(TimeStamp time, std::int32_t sessionId, float x, float y, std::int32_t fingerId);
    // Stamped with the session time now.
    TuioCursor(std::int32_t sessionId, float x, float y, std::int32_t fingerId);
    TuioCursor(const TuioCursor &) = default;
    TuioCursor &operator=(const TuioCursor &) = default;
    ~TuioCursor() override = default;

    std::int32_t fingerId() const { return m_fingerId; }

private:
    std::int32_t m_fingerId = -1;
};

} // namespace TUIO
