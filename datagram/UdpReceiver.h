#pragma once

#include "datagram/Datagram.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace datagram {

// One bound IPv4 UDP socket and a blocking receive on it, woken from any thread by shutting the socket down:
// no select() before each datagram, and datagrams up to the largest UDP payload are read whole.
class UdpReceiver
{
public:
    // The largest UDP payload over IPv4.
    static constexpr std::size_t maxDatagramBytes = datagram::maxDatagramBytes;

    enum class Outcome {
        Datagram, // size and sender are set
        Woken,    // wake() was called: the receive ends without a datagram
        TimedOut, // nothing arrived within the receive timeout
        Failed,   // the system refused; error says why
    };

    UdpReceiver() = default;
    UdpReceiver(const UdpReceiver &) = delete;
    UdpReceiver &operator=(const UdpReceiver &) = delete;
    ~UdpReceiver();

    // Binds address (host order; 0 for every interface) and port (0 for a free one). False, with the reason
    // in error, when it cannot; a broadcast or multicast address is refused (see checkListenAddress).
    bool bind(std::uint32_t address, int port, std::string &error);
    // Whether address (host order) is one to listen on: 0 (every interface) or an address of this machine.
    // A broadcast or multicast address is refused: bound alone it would take nothing a tracker sends to this
    // machine, and joining a group is not what --listen asks. False, with the reason as a phrase such as
    // "it is not an address of this machine".
    static bool checkListenAddress(std::uint32_t address, std::string &reason);
    // A multicast address, the broadcast address or one of this machine's interfaces' broadcast addresses:
    // what is sent there may reach every socket bound to the port on this machine, this program's own too.
    static bool isGroupAddress(std::uint32_t address);
    bool isBound() const { return m_socket >= 0; }
    // The bound port, also when the system chose it.
    int port() const { return m_socket >= 0 ? m_port : 0; }

    // Blocks until a datagram arrives or wake() is called. buffer holds at least maxDatagramBytes + 1.
    Outcome receive(char *buffer, std::size_t capacity, int &size, Endpoint &sender, std::string &error);
    // A receive returns TimedOut after this long without a datagram; 0 waits for ever (the default). Lasts
    // until the socket is bound afresh.
    void setReceiveTimeout(int milliseconds);
    // Safe from any thread, also before the receive has begun: the current or next receive returns Woken.
    void wake();
    // A woken socket stays shut down; this binds a fresh one to the same address and port so that receive
    // works again. False, with the reason, when that fails (the port was taken meanwhile).
    bool rearm(std::string &error);
    bool isWoken() const { return m_woken.load(); }
    // How many datagrams the system dropped at this socket since it was bound, because they came faster than
    // they were read (its receive buffer was full), as of the newest datagram received: the kernel's count
    // (SO_RXQ_OVFL), which wraps at 2^32. 0 where the system does not say.
    std::uint32_t droppedCount() const { return m_dropped; }
    // The receive buffer asked of the system: a burst of a few hundred large frames, or over ten thousand
    // small ones, waits in it while the receiving thread is busy.
    static constexpr int receiveBufferBytes = 8 << 20;

private:
    void close();

    int m_socket = -1;
    std::uint32_t m_address = 0;
    int m_port = 0;
    std::atomic<bool> m_woken{false};
    std::uint32_t m_dropped = 0; // the receiving thread's
};

} // namespace datagram
