#pragma once

#include "gestures/GestureVector.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

// One touch's points, oldest first, kept in fixed-size chunks. Appending never moves the points already
// stored: a growing array copies its whole history, into freshly faulted pages, at every doubling, which made
// a touch with a long history dearer per move than a fresh one. Chunks freed by a cut-back or a clear are kept
// for the next points, as an array keeps its capacity, so neither hands memory back in the middle of a touch.
class PointHistory
{
public:
    static constexpr std::size_t chunkPoints = 4096;

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }

    // Inline: every touch event appends one point and reads the newest two of every touch.
    void append(const GestureVector &point)
    {
        if (m_size % chunkPoints == 0)
            addChunk();
        (*m_chunks.back())[m_size % chunkPoints] = point;
        ++m_size;
    }

    // stepsBack 0 is the newest point; it must be below size().
    const GestureVector &fromNewest(std::size_t stepsBack) const
    {
        const std::size_t index = m_size - 1 - stepsBack;
        return (*m_chunks[index / chunkPoints])[index % chunkPoints];
    }
    const GestureVector &newest() const { return fromNewest(0); }

    // Forgets every point.
    void clear();
    // Forgets every point but the newest.
    void keepNewestOnly();

private:
    using Chunk = std::array<GestureVector, chunkPoints>;

    void addChunk();
    void releaseChunksFrom(std::size_t firstReleased);

    std::vector<std::unique_ptr<Chunk>> m_chunks; // in use, oldest first; only the last one is partly filled
    std::vector<std::unique_ptr<Chunk>> m_spare;
    std::size_t m_size = 0;
};
