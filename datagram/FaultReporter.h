#pragma once

#include "datagram/Datagram.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <initializer_list>
#include <string>
#include <string_view>

namespace datagram {

// Writes the console lines about faulty input so that no sender can flood the console: at most one line per
// datagram (its first fault, and how many more it had), at most linesPerWindow lines a second, and one line a
// second saying how many were left out. Each line goes out in one write, so it never interleaves with other
// output. Reads ArrivalClock's steady clock (tests put a fake in place). Used on the receiving thread only.
class FaultReporter
{
public:
    static constexpr int linesPerWindow = 5;
    static constexpr std::int32_t windowMs = 1000;

    // stream is written only through its buffer, so a test may swap that buffer.
    explicit FaultReporter(std::ostream &stream);

    void beginDatagram();
    // The parts of the line, without its end, e.g. {"malformed OSC bundle: ", "packet too short for bundle"}.
    // Joined only for a datagram's first fault: a bundle of a thousand bad elements costs a count for the rest.
    void fault(std::initializer_list<std::string_view> parts);
    // Writes the datagram's line, if it had a fault.
    void endDatagram();

    // Datagrams with at least one fault since construction, reported or left out. Safe from any thread.
    std::uint64_t faultyDatagrams() const { return m_faultyDatagrams.load(std::memory_order_relaxed); }

    // Writes line and its end in one write, unlimited: standard error is unbuffered, and a line written in
    // pieces interleaves with what other threads write meanwhile.
    static void writeLine(std::ostream &stream, std::string line);

private:
    void writeLimited(const std::string &line);
    // Starts a new window once the current one is over, first saying what it left out.
    void rollWindow(std::int64_t nowMs);

    std::ostream &m_stream;
    std::string m_firstFault;
    int m_moreFaults = 0;
    bool m_inDatagram = false;
    std::atomic<std::uint64_t> m_faultyDatagrams{0};

    std::int64_t m_windowStartMs = 0;
    bool m_windowOpen = false;
    int m_linesInWindow = 0;
    std::uint64_t m_leftOut = 0;
};

} // namespace datagram
