#pragma once

#include "datagram/Datagram.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace datagram {

// Where forwarded datagrams go: the target as it was written and the IPv4 endpoint it was resolved to.
struct ForwardTarget
{
    std::string text; // "HOST:PORT" as given
    Endpoint endpoint;
};

// Sends every datagram it is given, byte for byte and in order, to each of its targets, so that a program
// can watch a tracker's input while the application it was meant for still gets it. Made for the receiving
// thread: each target has a connected, non-blocking UDP socket of its own, a send that would block is dropped
// and counted rather than waited for, and a target that refuses (nothing listens on its port) is said once on
// the report stream, not once per datagram. Targets are added before the first forward.
class DatagramForwarder
{
public:
    // Reads "HOST:PORT[,HOST:PORT...]": HOST a dotted IPv4 address or a name, resolved here, once, to its first
    // IPv4 address; PORT 1 to 65535. A target given twice is kept once. False, with the item at fault and why,
    // when one cannot be used.
    static bool parseTargets(const std::string &list, std::vector<ForwardTarget> &targets, std::string &badTarget,
                             std::string &reason);
    // True when target is port on this machine (a loopback address, 0.0.0.0 or an address of one of its
    // interfaces), or port on a multicast or broadcast address, which reaches this machine too: forwarding
    // there would feed the datagrams back to a receiver on that port for ever.
    static bool isLocalPort(const Endpoint &target, int port);

    // Refusals and send errors are said on reports, one whole line each.
    explicit DatagramForwarder(std::ostream &reports);
    DatagramForwarder(const DatagramForwarder &) = delete;
    DatagramForwarder &operator=(const DatagramForwarder &) = delete;
    ~DatagramForwarder();

    // Opens the target's socket. False, with the reason, when the system refuses one.
    bool addTarget(const ForwardTarget &target, std::string &error);
    // Takes a connected datagram socket of any kind as a target, and closes it when done; label names it in
    // the reports.
    void addSocket(int socket, std::string label);
    std::size_t targetCount() const { return m_targets.size(); }

    // Sends data to every target without waiting. One thread at a time.
    void forward(const char *data, std::size_t size);

    // Counted per target and datagram since construction; safe to read from any thread.
    std::uint64_t sentCount() const { return m_sent.load(std::memory_order_relaxed); }
    // Not sent because the socket's buffer was full (the send would have blocked).
    std::uint64_t droppedCount() const { return m_dropped.load(std::memory_order_relaxed); }
    // Not sent because the target refused or the system gave another error.
    std::uint64_t failedCount() const { return m_failed.load(std::memory_order_relaxed); }

private:
    struct Target;

    void fail(Target &target, int error);

    std::ostream &m_reports;
    std::vector<std::unique_ptr<Target>> m_targets;
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_failed{0};
};

} // namespace datagram
