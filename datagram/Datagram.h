#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datagram {

// The largest UDP payload over IPv4, and so the largest datagram any source hands out.
constexpr std::size_t maxDatagramBytes = 65507;

// An IPv4 UDP endpoint in host byte order.
struct Endpoint
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    // "192.168.1.20:3333"
    std::string toString() const;
    // Dotted quad; false when text is not one.
    static bool parseAddress(const std::string &text, std::uint32_t &address);
    // An allow list: every text an address, sorted for binary_search. False, leaving sorted as it was, when one
    // is not.
    static bool parseSortedAddresses(const std::vector<std::string> &texts, std::vector<std::uint32_t> &sorted);

    friend bool operator==(const Endpoint &, const Endpoint &) = default;
};

// The latest wall-clock time a file's datagram may carry, the end of the year 9999 in microseconds since the Unix
// epoch: a later one was stamped by no clock. Keeping file times within it keeps every sum and difference of two
// of them far from overflowing.
constexpr std::int64_t latestWallClockUs = 253'402'300'799'999'999;

// Names of the transports a datagram came by. A new transport names itself; nothing reads the name but people.
namespace transport {
constexpr std::string_view local = "local"; // handed over in the program (tests, benchmarks, fuzzing)
constexpr std::string_view udp = "udp";
constexpr std::string_view tcp = "tcp";
constexpr std::string_view websocket = "websocket";
constexpr std::string_view recording = "recording";
constexpr std::string_view capture = "capture";
} // namespace transport

// One datagram as it arrived: its bytes (borrowed from the source, valid while it is being handed out), who
// sent it, how it came and when. Every rule downstream that needs a time takes it from here, so that a file
// read in a second is judged by the times it was recorded at, as it was live.
struct Datagram
{
    const char *data = nullptr;
    std::size_t size = 0;
    std::optional<Endpoint> sender; // none for local datagrams and recordings that do not say
    std::string_view transport = transport::local;
    std::int64_t steadyUs = 0; // arrival on a monotonic clock (ArrivalClock's, or the file's own)
    std::int64_t wallUs = 0;   // arrival in microseconds since the Unix epoch; 0 when unknown
    // Datagrams the receiving socket dropped before this one, since its source began: this machine's own
    // losses (its receive buffer was full), not the sender's or the network's. 0 where nobody counted.
    std::uint64_t droppedHere = 0;
};

// The clocks live datagrams are stamped with. Tests replace the steady one so that they step time instead of
// sleeping.
struct ArrivalClock
{
    using Microseconds = std::int64_t (*)();

    static std::int64_t steadyUs();
    static std::int64_t wallUs();
    // nullptr restores std::chrono::steady_clock. Set before any source runs.
    static void setSteadyClock(Microseconds clock);
};

} // namespace datagram
