/*
 * Keeps a bounded table from a keyed 64-bit hash of each datagram's bytes to the last sender and
 * arrival seen with those bytes. cameBack() reads and updates it, and the m_order ring evicts the
 * oldest hash once capacity hashes are held.
 */
#include "datagram/RelayLoopGuard.h"

#include <cstring>
#include <random>

namespace datagram {

namespace {

constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL; // 2^64 over the golden ratio
constexpr int halfWord = 32;
constexpr int portBits = 16;

std::uint64_t mix(std::uint64_t value)
{
    value *= multiplier;
    return value ^ (value >> halfWord);
}

} // namespace

RelayLoopGuard::RelayLoopGuard()
{
    std::random_device random;
    m_key = (std::uint64_t{random()} << halfWord) ^ random();
    m_passed.reserve(capacity);
    m_order.reserve(capacity);
}

std::uint64_t RelayLoopGuard::hash(const char *data, std::size_t size) const
{
    // The size seeds the hash because the tail is padded with zeros: without it "ab" and "ab\0"
    // would hash alike.
    std::uint64_t h = mix(m_key ^ size);
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, sizeof word);
        h = mix(h ^ word ^ m_key);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, data + i, size - i);
    return mix(mix(h ^ tail ^ m_key) ^ m_key);
}

bool RelayLoopGuard::cameBack(const Datagram &datagram)
{
    if (!datagram.sender)
        return false;
    const std::uint64_t key = hash(datagram.data, datagram.size);
    const std::uint64_t from = (std::uint64_t{datagram.sender->address} << portBits) | datagram.sender->port;
    const std::int64_t arrivalUs = datagram.steadyUs;
    if (const auto it = m_passed.find(key); it != m_passed.end()) {
        Passed &passed = it->second;
        // Same sender, over windowUs apart, or arriving earlier: no echo, so the entry takes this
        // sender and time.
        if (passed.sender != from && arrivalUs - passed.arrivalUs <= windowUs && arrivalUs >= passed.arrivalUs)
            return true;
        passed.sender = from;
        passed.arrivalUs = arrivalUs;
        return false;
    }
    if (m_order.size() < capacity) {
        m_order.push_back(key);
    } else {
        m_passed.erase(m_order[m_next]);
        m_order[m_next] = key;
        m_next = (m_next + 1) % capacity;
    }
    m_passed.emplace(key, Passed{from, arrivalUs});
    return false;
}

} // namespace datagram
