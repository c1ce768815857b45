#include "gestures/PointHistory.h"

// The chunks in use are always exactly those the points need, so a full last chunk (or none) means a new one.
void PointHistory::addChunk()
{
    if (m_spare.empty()) {
        m_chunks.push_back(std::make_unique<Chunk>());
        return;
    }
    m_chunks.push_back(std::move(m_spare.back()));
    m_spare.pop_back();
}

void PointHistory::clear()
{
    releaseChunksFrom(0);
    m_size = 0;
}

void PointHistory::keepNewestOnly()
{
    if (m_size <= 1)
        return;
    const GestureVector newest = fromNewest(0);
    releaseChunksFrom(1);
    (*m_chunks.front())[0] = newest;
    m_size = 1;
}

void PointHistory::releaseChunksFrom(std::size_t firstReleased)
{
    while (m_chunks.size() > firstReleased) {
        m_spare.push_back(std::move(m_chunks.back()));
        m_chunks.pop_back();
    }
}
