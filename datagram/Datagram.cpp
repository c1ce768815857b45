#include "datagram/Datagram.h"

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

bool Endpoint::parseAddress(const std::string &text, std::uint32_t &address)
{
    in_addr parsed{};
    // inet_pton takes only the four-part dotted form, unlike inet_aton's "127.1" and octal.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

std::int64_t ArrivalClock::steadyUs()
{
    return s_steadyClock.load(std::memory_order_relaxed)();
}

std::int64_t ArrivalClock::wallUs()
{
    return microsecondsOf<std::chrono::system_clock>();
}

void ArrivalClock::setSteadyClock(Microseconds clock)
{
    s_steadyClock.store(clock ? clock : &steadyMicroseconds);
}

} // namespace datagram
