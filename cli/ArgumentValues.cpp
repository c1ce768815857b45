/*
 * Strict, locale-free readers for command-line values. port and ipv4Address check that the text is
 * plain digits before from_chars reads it, so signs, spaces and prefixes are refused. hostPortList
 * splits on commas, checks each item, and reports the first bad one with a reason. surfaceSize
 * splits at the first x and reads two decimal millimetre values, each within its range.
 */
#include "cli/ArgumentValues.h"

#include <algorithm>
#include <charconv>

namespace ArgumentValues {

namespace {

constexpr std::size_t longestPortDigits = 5;
constexpr int ipv4Parts = 4;
constexpr std::size_t longestIpv4PartDigits = 3;
constexpr unsigned highestOctet = 255;
constexpr int bitsPerOctet = 8;
constexpr double largestSurfaceMm = 1e6; // a kilometre: no touch surface is larger

bool allDigits(std::string_view text)
{
    // Empty text fails, so an empty octet in "1..2.3" or an empty side of "12." is refused.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, optionally with a fractional part of digits: "12" or "12.5", never "12." or ".5".
std::optional<double> millimetres(std::string_view text)
{
    const std::size_t point = text.find('.');
    // With no point, substr(0, npos) is the whole text. "12." fails because the part after the
    // point is empty.
    if (!allDigits(text.substr(0, point)) || (point != std::string_view::npos && !allDigits(text.substr(point + 1))))
        return std::nullopt;
    double value = 0.0;
    // from_chars reads the decimal point the same way in every locale.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint16_t> port(std::string_view text)
{
    // Five digits at most keep the int from overflowing; "99999" passes the length check and fails
    // the range check. Leading zeros pass, so "080" is 80.
    if (!allDigits(text) || text.size() > longestPortDigits)
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < lowestPort || value > highestPort)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint32_t> ipv4Address(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < ipv4Parts; ++part) {
        // The last part runs to the end of the text, so "1.2.3.4.5" fails: its last part "4.5" is
        // not all digits.
        const std::size_t dot = part + 1 < ipv4Parts ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return std::nullopt;
        const std::string_view digits = text.substr(0, dot);
        if (!allDigits(digits) || digits.size() > longestIpv4PartDigits || (digits.size() > 1 && digits[0] == '0'))
            return std::nullopt;
        unsigned octet = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), octet);
        if (octet > highestOctet)
            return std::nullopt;
        address = (address << bitsPerOctet) | octet;
        // After the last part, dot equals the size; the min keeps remove_prefix within the text.
        text.remove_prefix(std::min(text.size(), dot + 1));
    }
    return address;
}

bool hostPortList(std::string_view list, std::vector<HostPort> &items, std::string &badItem, std::string &reason)
{
    std::vector<HostPort> parsed;
    for (;;) {
        // With no comma, find returns npos and the min makes the item the whole rest of the list.
        const std::size_t end = std::min(list.find(','), list.size());
        const std::string_view item = list.substr(0, end);
        // Set before the checks, so any failure reports the item at fault.
        badItem = item;
        const std::size_t colon = item.rfind(':');
        // The port follows the last colon. A colon at 0 means an empty host.
        if (colon == std::string_view::npos || colon == 0) {
            reason = "HOST:PORT";
            return false;
        }
        const std::string_view host = item.substr(0, colon);
        // A further colon in the host, as in an IPv6 form, is refused.
        if (host.find(':') != std::string_view::npos) {
            reason = "an IPv4 address or a host name";
            return false;
        }
        const std::optional<std::uint16_t> number = port(item.substr(colon + 1));
        if (!number) {
            reason = "port 1 to 65535";
            return false;
        }
        parsed.push_back({std::string(item), std::string(host), *number});
        if (end == list.size())
            break;
        // A trailing comma leaves an empty item next, which fails with "HOST:PORT".
        list.remove_prefix(end + 1);
    }
    badItem.clear();
    reason.clear();
    // items is replaced only on success; on failure it keeps what it held.
    items = std::move(parsed);
    return true;
}

std::optional<SurfaceSize> surfaceSize(std::string_view text)
{
    // Splits at the first x or X, so "1000x600" and "1000X600" read alike.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> width = millimetres(text.substr(0, x));
    const std::optional<double> height = millimetres(text.substr(x + 1));
    if (!width || !height || *width <= 0.0 || *height <= 0.0 || *width > largestSurfaceMm
        || *height > largestSurfaceMm)
        return std::nullopt;
    return SurfaceSize{*width, *height};
}

} // namespace ArgumentValues
