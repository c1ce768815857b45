#pragma once

#include "datagram/Datagram.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace datagram {

// Tells the datagrams that came back round a loop of relays (two programs forwarding to each other, a ring of
// three, a multicast target that reaches this port) from the ones a tracker sends, without touching the bytes:
// a relay forwards bytes unchanged, so a datagram that returns is the same bytes from another sender, soon
// after the first. Dropping it there ends the loop after one round. A tracker that sends a datagram twice is
// one sender and is not caught. Datagrams are told apart by a hash keyed at random for each program, so that
// nobody can make up a datagram that passes for one a tracker is about to send. Memory is bounded: the newest
// capacity datagrams within the window are remembered. Used on the receiving thread alone.
class RelayLoopGuard
{
public:
    // A loop round takes a few milliseconds even across a network; a tracker does not send the same bytes from
    // two senders within seconds.
    static constexpr std::int64_t windowUs = 2'000'000;
    static constexpr std::size_t capacity = 4096;

    RelayLoopGuard();

    // True when the same bytes came from another sender within windowUs before this one's arrival: an echo,
    // to drop. Otherwise the datagram is remembered as passed on. One without a sender never came back.
    bool cameBack(const Datagram &datagram);

private:
    struct Passed
    {
        std::uint64_t sender = 0;
        std::int64_t arrivalUs = 0;
    };

    std::uint64_t hash(const char *data, std::size_t size) const;

    std::uint64_t m_key = 0;
    std::unordered_map<std::uint64_t, Passed> m_passed;
    std::vector<std::uint64_t> m_order; // a ring of the hashes remembered, oldest at m_next once full
    std::size_t m_next = 0;
};

} // namespace datagram
