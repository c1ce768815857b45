#pragma once

#include <cstdint>
#include <vector>

namespace TUIO {

// The compact, reusable finger ids of the listed cursors. Ids handed out and not yet released, together with
// the free ones, are exactly 0..highest, each once; a new cursor takes the free id whose earlier finger lifted
// nearest to it, or else the next one above. So ids stay below the most fingers ever down at once, and the
// first finger after all have lifted gets 0. Not locked: the client's cursor lock guards it.
class FingerIds
{
public:
    // An id for a new cursor at x, y (surface units).
    std::int32_t take(float x, float y);
    // Gives back the id of a cursor removed at x, y.
    void release(std::int32_t fingerId, float x, float y);
    // Forgets every id: the next one is 0.
    void clear();

private:
    // A released id below the highest, and where its finger lifted.
    struct FreeId
    {
        std::int32_t fingerId = 0;
        float x = 0.0F;
        float y = 0.0F;
    };

    std::vector<FreeId> m_free;   // in the order released: of equally near ones the earliest is taken
    std::vector<bool> m_isFree;   // by id, 0..highest
    std::int32_t m_highest = -1;  // the largest id handed out and not released; -1 when none
};

} // namespace TUIO
