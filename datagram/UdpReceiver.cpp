#include "datagram/UdpReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace datagram {

namespace {

constexpr int millisecondsPerSecond = 1000;
constexpr int microsecondsPerMillisecond = 1000;
constexpr std::uint32_t multicastMask = 0xf0000000;  // 224.0.0.0/4
constexpr std::uint32_t multicastPrefix = 0xe0000000;
constexpr std::uint32_t limitedBroadcast = 0xffffffff; // 255.255.255.255

std::string systemError(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The reason address is a broadcast or multicast address, or empty when it is neither.
std::string groupAddressReason(std::uint32_t address)
{
    if ((address & multicastMask) == multicastPrefix)
        return "it is a multicast address, not one of this machine's";
    if (address == limitedBroadcast)
        return "it is the broadcast address, not one of this machine's";
    ifaddrs *interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return {};
    std::string reason;
    for (const ifaddrs *i = interfaces; i && reason.empty(); i = i->ifa_next) {
        if (!(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr || i->ifa_broadaddr->sa_family != AF_INET)
            continue;
        const auto *broadcast = reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr);
        if (ntohl(broadcast->sin_addr.s_addr) == address)
            reason = std::string("it is the broadcast address of ") + i->ifa_name + ", not one of this machine's";
    }
    ::freeifaddrs(interfaces);
    return reason;
}

} // namespace

UdpReceiver::~UdpReceiver()
{
    close();
}

bool UdpReceiver::checkListenAddress(std::uint32_t address, std::string &reason)
{
    if (address == 0)
        return true;
    reason = groupAddressReason(address);
    if (!reason.empty())
        return false;
    // Whether the address is this machine's is the system's to say: a trial bind on a free port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = systemError("socket");
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) == 0;
    if (!bound)
        reason = errno == EADDRNOTAVAIL ? std::string("it is not an address of this machine") : std::strerror(errno);
    ::close(fd);
    return bound;
}

bool UdpReceiver::isGroupAddress(std::uint32_t address)
{
    return !groupAddressReason(address).empty();
}

bool UdpReceiver::bind(std::uint32_t address, int port, std::string &error)
{
    close();
    if (const std::string reason = groupAddressReason(address); !reason.empty()) {
        error = "bind: " + reason;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError("socket");
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof(local);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        error = systemError("bind");
        ::close(fd);
        return false;
    }
    // The drop counter comes with each datagram; without it the receiver's own losses pass for the tracker's.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    // Beyond net.core.rmem_max only with CAP_NET_ADMIN (SO_RCVBUFFORCE); else as much as the system allows.
    const int bufferBytes = receiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    m_socket = fd;
    m_address = address;
    m_port = ntohs(local.sin_port);
    m_woken = false;
    m_dropped = 0;
    return true;
}

UdpReceiver::Outcome UdpReceiver::receive(char *buffer, std::size_t capacity, int &size, Endpoint &sender,
                                          std::string &error)
{
    for (;;) {
        if (m_woken.load())
            return Outcome::Woken;
        sockaddr_in from{};
        iovec part{buffer, capacity};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))] = {};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(m_socket, &message, 0);
        // A shut-down socket returns 0 with no sender; an empty datagram has one.
        if (m_woken.load())
            return Outcome::Woken;
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Outcome::TimedOut;
            error = systemError("recvmsg");
            return Outcome::Failed;
        }
        // The count is sent only once it is above 0, and then with every datagram.
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                std::memcpy(&m_dropped, CMSG_DATA(c), sizeof m_dropped);
        }
        size = static_cast<int>(received);
        sender.address = ntohl(from.sin_addr.s_addr);
        sender.port = ntohs(from.sin_port);
        return Outcome::Datagram;
    }
}

void UdpReceiver::setReceiveTimeout(int milliseconds)
{
    timeval timeout{};
    timeout.tv_sec = milliseconds / millisecondsPerSecond;
    timeout.tv_usec = (milliseconds % millisecondsPerSecond) * microsecondsPerMillisecond;
    if (m_socket >= 0)
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}

void UdpReceiver::wake()
{
    m_woken = true;
    // Linux ends a blocked recvfrom on a shut-down UDP socket and makes every later one return at once. It
    // reports ENOTCONN for an unconnected socket but shuts it down all the same.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RD);
}

bool UdpReceiver::rearm(std::string &error)
{
    if (!m_woken.load())
        return true;
    const std::uint32_t address = m_address;
    const int port = m_port;
    return bind(address, port, error);
}

void UdpReceiver::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

} // namespace datagram
