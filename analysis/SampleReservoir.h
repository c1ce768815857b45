#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

// Order statistics of a stream whose length is not known in advance, in bounded memory. The first
// capacity samples are kept exactly; after that each new sample replaces a kept one with probability
// capacity / seen (reservoir sampling, Vitter's algorithm R), so the kept ones stay a uniform sample of all.
// With the default 16,384 samples a percentile's rank is off by well under half a per cent; the least, the
// greatest and the count are exact whatever the length. The generator has a fixed seed: the same stream
// gives the same figures.
class SampleReservoir
{
public:
    static constexpr std::size_t defaultCapacity = 16384;

    explicit SampleReservoir(std::size_t capacity = defaultCapacity);

    void add(double value);
    // Adds what other kept, as samples of this stream; the least and the greatest stay exact.
    void merge(const SampleReservoir &other);

    std::uint64_t count() const { return m_seen; }
    bool empty() const { return m_seen == 0; }
    double min() const { return m_min; }
    double max() const { return m_max; }
    // Linear between the two nearest kept samples (the median of an even count is the mean of the middle
    // two); none while empty. fraction is clamped to 0..1.
    std::optional<double> percentile(double fraction) const;
    // The kept samples, in arrival order up to the capacity; for histograms.
    const std::vector<double> &samples() const { return m_samples; }

private:
    std::size_t m_capacity;
    std::vector<double> m_samples;
    std::uint64_t m_seen = 0;
    double m_min = 0.0;
    double m_max = 0.0;
    std::minstd_rand m_random;
};
