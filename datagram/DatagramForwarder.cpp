/*
 * Resolves forward targets, gives each a socket that a Target owns, and sends every datagram to
 * all of them. parseTargets turns the text into endpoints and drops repeats. addTarget or
 * addSocket then wraps each socket in a Target. forward loops over the targets and counts each
 * send as sent, dropped or failed. A failure goes through fail, which reports a given errno once
 * per target on the report stream.
 */
#include "datagram/DatagramForwarder.h"

#include "cli/ArgumentValues.h"

#include "datagram/FaultReporter.h"
#include "datagram/UdpReceiver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace datagram {

namespace {

// isLocalPort treats every address whose top byte is 127 as this machine.
constexpr std::uint32_t loopbackNetwork = 0x7f000000; // 127.0.0.0/8
constexpr std::uint32_t loopbackMask = 0xff000000;

bool isNumericHost(const std::string &host)
{
    // This is also true for an empty host, since all_of holds on no characters.
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The first IPv4 address of host, or the reason there is none.
bool resolve(const std::string &host, std::uint32_t &address, std::string &reason)
{
    // Digits and dots are an address or nothing: the resolver would also take "127.1" and octal parts.
    if (isNumericHost(host)) {
        if (Endpoint::parseAddress(host, address))
            return true;
        reason = "not an IPv4 address";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    // Only the first result is used. With AF_INET it is a sockaddr_in, which is what makes the
    // cast below hold.
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        reason = std::string("cannot resolve ") + host + ": " + ::gai_strerror(status);
        return false;
    }
    // The address comes in network order and is turned to host order, the order Endpoint keeps.
    address = ntohl(reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

} // namespace

// Owns its socket: when the forwarder's vector of unique_ptrs is destroyed, each Target closes its
// socket.
struct DatagramForwarder::Target
{
    int socket = -1;
    std::string label;
    std::vector<int> reportedErrors; // each error is said once per target

    ~Target()
    {
        if (socket >= 0)
            ::close(socket);
    }
};

bool DatagramForwarder::parseTargets(const std::string &list, std::vector<ForwardTarget> &targets,
                                     std::string &badTarget, std::string &reason)
{
    std::vector<ArgumentValues::HostPort> items;
    if (!ArgumentValues::hostPortList(list, items, badTarget, reason))
        return false;
    std::vector<ForwardTarget> parsed;
    for (ArgumentValues::HostPort &item : items) {
        // item.text is moved into target here, so from now on the text is read from target.
        ForwardTarget target{std::move(item.text), {}};
        target.endpoint.port = item.port;
        if (!resolve(item.host, target.endpoint.address, reason)) {
            badTarget = target.text;
            return false;
        }
        // Repeats are found by resolved endpoint, not by text. When two texts resolve to the same
        // address and port, the first one stands.
        const bool repeated = std::any_of(parsed.begin(), parsed.end(), [&](const ForwardTarget &t) {
            return t.endpoint == target.endpoint;
        });
        if (!repeated)
            parsed.push_back(std::move(target));
    }
    // targets is changed only on success.
    targets = std::move(parsed);
    return true;
}

bool DatagramForwarder::isLocalPort(const Endpoint &target, int port)
{
    // A different port can never feed back to the receiver, so no address needs checking.
    if (target.port != port)
        return false;
    // Compared in host order; INADDR_ANY is zero in either order.
    if (target.address == INADDR_ANY || (target.address & loopbackMask) == loopbackNetwork
        || UdpReceiver::isGroupAddress(target.address))
        return true;
    ifaddrs *interfaces = nullptr;
    // When the interfaces cannot be listed, the target counts as not local.
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool local = false;
    for (const ifaddrs *i = interfaces; i != nullptr && !local; i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET)
            local = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr) == target.address;
    }
    ::freeifaddrs(interfaces);
    return local;
}

DatagramForwarder::DatagramForwarder(std::ostream &reports)
    : m_reports(reports)
{
}

DatagramForwarder::~DatagramForwarder() = default;

bool DatagramForwarder::addTarget(const ForwardTarget &target, std::string &error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Connected, so that the system tells this socket when the target refuses (ICMP port unreachable), on a
    // later send; an unconnected socket never hears of it.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target.endpoint.address);
    to.sin_port = htons(target.endpoint.port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) != 0) {
        error = target.text + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    const std::string resolved = target.endpoint.toString();
    addSocket(fd, resolved == target.text ? resolved : target.text + " (" + resolved + ")");
    return true;
}

void DatagramForwarder::addSocket(int socket, std::string label)
{
    // Never wait on the receiving thread, whoever made the socket.
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    auto target = std::make_unique<Target>();
    target->socket = socket;
    target->label = std::move(label);
    m_targets.push_back(std::move(target));
}

void DatagramForwarder::forward(const char *data, std::size_t size)
{
    for (const std::unique_ptr<Target> &target : m_targets) {
        // One datagram sent to three targets adds up to three to the sent count. MSG_NOSIGNAL
        // matters for non-UDP sockets taken through addSocket: a broken connection then gives
        // EPIPE instead of a signal.
        if (::send(target->socket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
            m_sent.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // errno is saved at once, before anything else can change it.
        const int error = errno;
        // A full buffer drops this datagram only; the next one may fit. ENOBUFS is the same on some systems.
        if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS)
            m_dropped.fetch_add(1, std::memory_order_relaxed);
        else
            fail(*target, error);
    }
}

void DatagramForwarder::fail(Target &target, int error)
{
    // Every failure is counted, including those whose errno was already reported.
    m_failed.fetch_add(1, std::memory_order_relaxed);
    // A linear search is enough: a target holds one entry per distinct errno it has met.
    if (std::find(target.reportedErrors.begin(), target.reportedErrors.end(), error) != target.reportedErrors.end())
        return;
    target.reportedErrors.push_back(error);
    std::string line = "forwarding to " + target.label + ": " + std::strerror(error);
    // ECONNREFUSED reaches this socket only because it is connected (see addTarget).
    line += error == ECONNREFUSED ? " (nothing listens there?); said once, forwarding goes on"
                                  : "; said once, forwarding goes on";
    FaultReporter::writeLine(m_reports, std::move(line));
}

} // namespace datagram
