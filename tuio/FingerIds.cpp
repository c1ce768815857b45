#include "tuio/FingerIds.h"

#include <cmath>
#include <cstddef>

namespace TUIO {

namespace {

float distance(float x1, float y1, float x2, float y2)
{
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

std::int32_t FingerIds::take(float x, float y)
{
    if (m_free.empty()) {
        ++m_highest;
        m_isFree.push_back(false);
        return m_highest;
    }
    std::size_t nearest = 0;
    float nearestDistance = distance(m_free[0].x, m_free[0].y, x, y);
    for (std::size_t i = 1; i < m_free.size(); ++i) {
        const float d = distance(m_free[i].x, m_free[i].y, x, y);
        if (d < nearestDistance) {
            nearest = i;
            nearestDistance = d;
        }
    }
    const std::int32_t fingerId = m_free[nearest].fingerId;
    m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(nearest));
    m_isFree[static_cast<std::size_t>(fingerId)] = false;
    return fingerId;
}

void FingerIds::release(std::int32_t fingerId, float x, float y)
{
    if (fingerId < 0 || fingerId > m_highest)
        return;
    if (fingerId < m_highest) {
        m_free.push_back({fingerId, x, y});
        m_isFree[static_cast<std::size_t>(fingerId)] = true;
        return;
    }
    // The top id goes: the next top is the largest id still in use, and free ids above it are forgotten, so
    // ids are handed out from there upwards again.
    do {
        --m_highest;
    } while (m_highest >= 0 && m_isFree[static_cast<std::size_t>(m_highest)]);
    m_isFree.resize(static_cast<std::size_t>(m_highest + 1));
    std::erase_if(m_free, [this](const FreeId &free) { return free.fingerId > m_highest; });
}

void FingerIds::clear()
{
    m_free.clear();
    m_isFree.clear();
    m_highest = -1;
}

} // namespace TUIO
