/*
 * Tracks the count, least and greatest of every finite value exactly and keeps a bounded uniform
 * sample; percentiles interpolate between two order statistics found in a copy of that sample.
 */
#include "analysis/SampleReservoir.h"

#include <algorithm>
#include <cmath>

// A capacity of 0 is raised to 1, so a non-empty stream always keeps a sample.
SampleReservoir::SampleReservoir(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
{
}

void SampleReservoir::add(double value)
{
    // NaN and infinities are neither kept nor counted.
    if (!std::isfinite(value))
        return;
    if (m_seen == 0) {
        m_min = value;
        m_max = value;
    } else {
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
    }
    ++m_seen;
    if (m_samples.size() < m_capacity) {
        m_samples.push_back(value);
        return;
    }
    // With capacity 4 and seen 10, the slots 0..3 out of 0..9 replace a sample: 4 chances in 10.
    const std::uint64_t slot = std::uniform_int_distribution<std::uint64_t>(0, m_seen - 1)(m_random);
    if (slot < m_capacity)
        m_samples[static_cast<std::size_t>(slot)] = value;
}

void SampleReservoir::merge(const SampleReservoir &other)
{
    if (other.empty())
        return;
    const bool wasEmpty = empty();
    for (double value : other.m_samples)
        add(value);
    // add() widened the extremes only from other's kept samples; its exact extremes are taken
    // here.
    m_min = wasEmpty ? other.m_min : std::min(m_min, other.m_min);
    m_max = wasEmpty ? other.m_max : std::max(m_max, other.m_max);
}

std::optional<double> SampleReservoir::percentile(double fraction) const
{
    if (m_samples.empty())
        return std::nullopt;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Two order statistics by selection, not a sort: the live inspector asks a few times a second.
    std::vector<double> kept = m_samples;
    // Five samples at 0.95 give rank 3.8, so the result lies 80 % of the way from the 4th smallest
    // to the 5th.
    const double rank = fraction * static_cast<double>(kept.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const auto at = kept.begin() + static_cast<std::ptrdiff_t>(below);
    std::nth_element(kept.begin(), at, kept.end());
    const double low = *at;
    if (below + 1 >= kept.size())
        return low;
    const double high = *std::min_element(at + 1, kept.end());
    return low + (high - low) * (rank - static_cast<double>(below));
}
