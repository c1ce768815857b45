#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values the programs' command lines share (scrivana, tuio-play, tuio-inspect): ports, IPv4 addresses,
// HOST:PORT lists and surface sizes, read by one set of rules. Each says only whether the text is one; the
// caller's error line names the option. Plain C++, no locale: "0.5" is the same everywhere.
namespace ArgumentValues {

constexpr int lowestPort = 1;
constexpr int highestPort = 65535;

// Digits only (no sign, no space), at most five, 1 to 65535.
std::optional<std::uint16_t> port(std::string_view text);

// The four-part dotted form only, each part 0 to 255 without a leading zero (some read "010" as octal, and
// "127.1" as 127.0.0.1): host byte order.
std::optional<std::uint32_t> ipv4Address(std::string_view text);

// One item of a HOST:PORT list, as given; the host is left for the caller to resolve.
struct HostPort
{
    std::string text;
    std::string host;
    std::uint16_t port = 0;
};
// "HOST:PORT[,HOST:PORT...]". False with the item at fault and why ("HOST:PORT", "an IPv4 address or a host
// name", "port 1 to 65535").
bool hostPortList(std::string_view list, std::vector<HostPort> &items, std::string &badItem, std::string &reason);

// A touch surface's size in millimetres.
struct SurfaceSize
{
    double widthMm = 0.0;
    double heightMm = 0.0;
};
// "WIDTHxHEIGHT" (or "X"), such as "1000x600" or "527.04x296.46": neither zero nor over a kilometre.
std::optional<SurfaceSize> surfaceSize(std::string_view text);

} // namespace ArgumentValues
