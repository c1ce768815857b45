/*
 * Formats and parses IPv4 endpoints and stamps arrival times. The steady clock is read through an
 * atomic function pointer that setSteadyClock can swap, while the wall clock always reads the
 * system clock.
 */
#include "datagram/Datagram.h"

#include <algorithm>

#include "cli/ArgumentValues.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>

namespace datagram {

namespace {

constexpr int bitsPerByte = 8;
constexpr int octets = 4;
constexpr unsigned highestOctet = 255;

template<typename Clock>
std::int64_t microsecondsOf()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::int64_t steadyMicroseconds()
{
    return microsecondsOf<std::chrono::steady_clock>();
}

std::atomic<ArrivalClock::Microseconds> s_steadyClock{&steadyMicroseconds};

} // namespace

std::string Endpoint::toString() const
{
    std::string text;
    for (int i = octets - 1; i >= 0; --i) {
        text += std::to_string((address >> (i * bitsPerByte)) & highestOctet);
        text += i > 0 ? '.' : ':';
    }
    return text + std::to_string(port);
}

bool Endpoint::parseSortedAddresses(const std::vector<std::string> &texts, std::vector<std::uint32_t> &sorted)
{
    std::vector<std::uint32_t> addresses;
    for (const std::string &text : texts) {
        std::uint32_t address = 0;
        if (!parseAddress(text, address))
            return false;
        addresses.push_back(address);
    }
    std::sort(addresses.begin(), addresses.end());
    // The caller's vector is assigned only after every text has parsed. Duplicates are kept, which
    // binary_search still finds.
    sorted = std::move(addresses);
    return true;
}

bool Endpoint::parseAddress(const std::string &text, std::uint32_t &address)
{
    const std::optional<std::uint32_t> parsed = ArgumentValues::ipv4Address(text);
    if (!parsed)
        return false;
    address = *parsed;
    return true;
}

std::int64_t ArrivalClock::steadyUs()
{
    // Relaxed order is enough here: only the pointer itself is loaded, and it is set before any
    // source runs.
    return s_steadyClock.load(std::memory_order_relaxed)();
}

std::int64_t ArrivalClock::wallUs()
{
    return microsecondsOf<std::chrono::system_clock>();
}

void ArrivalClock::setSteadyClock(Microseconds clock)
{
    // Null maps back to the default, so steadyUs never calls through a null pointer.
    s_steadyClock.store(clock ? clock : &steadyMicroseconds);
}

} // namespace datagram
