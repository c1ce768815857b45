#pragma once

#include "touch/TouchFrame.h"

#include <QMap>

#include <algorithm>

// Numbers for touches known by keys of their own: a touch keeps its number while it moves and gives it back
// at its release; at its press, or at a first move whose press was missed, it takes the lowest one free, so
// compact ids keep their own numbers.
template <typename Key>
class TouchNumbers
{
public:
    static constexpr int none = -1;

    // The number of the touch after this change: none for a release never seen down, or when every number
    // below limit is taken.
    int number(const Key &key, TouchInputKind phase, int limit)
    {
        const auto found = m_numbers.constFind(key);
        if (phase == TouchInputKind::TouchUp) {
            if (found == m_numbers.cend())
                return none;
            const int number = *found;
            m_numbers.erase(found);
            return number;
        }
        if (found != m_numbers.cend()) {
            if (phase == TouchInputKind::TouchMove)
                return *found;
            m_numbers.erase(found); // pressed again without a release in between: a new touch
        }
        // A few touches at most: a search per candidate allocates nothing.
        int number = 0;
        while (std::find(m_numbers.cbegin(), m_numbers.cend(), number) != m_numbers.cend())
            ++number;
        if (number >= limit)
            return none;
        m_numbers.insert(key, number);
        return number;
    }

    // The numbers of the touches down, in key order.
    QList<int> numbers() const { return m_numbers.values(); }
    void clear() { m_numbers.clear(); }

private:
    QMap<Key, int> m_numbers;
};
