/*
 * Limits the console lines about faulty input. Between beginDatagram and endDatagram, fault keeps
 * only the first line and counts the rest. endDatagram appends that count and passes the line to
 * writeLimited, which writes linesPerWindow lines per windowMs and counts the others. rollWindow
 * opens a new window on the first call after the old one ends, writing first how many lines were
 * left out.
 */
#include "datagram/FaultReporter.h"

#include <ostream>

namespace datagram {

namespace {

constexpr const char *moreFaultsOpen = " (and ";
constexpr const char *moreFaultsClose = " more in this datagram)";
constexpr std::int64_t microsecondsPerMillisecond = 1000;
constexpr const char *leftOutLine = "too many TUIO errors, lines left out: ";

} // namespace

FaultReporter::FaultReporter(std::ostream &stream)
    : m_stream(stream)
{
}

void FaultReporter::beginDatagram()
{
    m_inDatagram = true;
    m_firstFault.clear();
    m_moreFaults = 0;
}

void FaultReporter::fault(std::initializer_list<std::string_view> parts)
{
    // Inside a datagram, only the first fault's text is built; later ones just bump a counter.
    if (m_inDatagram && !m_firstFault.empty()) {
        ++m_moreFaults;
        return;
    }
    std::string line;
    for (std::string_view part : parts)
        line += part;
    // Outside a datagram the line goes out at once, still under the rate limit.
    if (!m_inDatagram)
        writeLimited(line);
    else
        m_firstFault = std::move(line);
}

void FaultReporter::endDatagram()
{
    m_inDatagram = false;
    if (m_firstFault.empty()) {
        // A sound datagram after a flood still says what the flood left out, once its window is over.
        if (m_leftOut > 0)
            rollWindow(ArrivalClock::steadyUs() / microsecondsPerMillisecond);
        return;
    }
    m_faultyDatagrams.fetch_add(1, std::memory_order_relaxed);
    if (m_moreFaults > 0)
        m_firstFault += moreFaultsOpen + std::to_string(m_moreFaults) + moreFaultsClose;
    writeLimited(m_firstFault);
    m_firstFault.clear();
    m_moreFaults = 0;
}

void FaultReporter::writeLimited(const std::string &line)
{
    // Rolling before the check lets a fresh window take this line.
    rollWindow(ArrivalClock::steadyUs() / microsecondsPerMillisecond);
    // Once five lines are in this window, the sixth and later are counted, not written.
    if (m_linesInWindow >= linesPerWindow) {
        ++m_leftOut;
        return;
    }
    ++m_linesInWindow;
    writeLine(m_stream, line);
}

void FaultReporter::rollWindow(std::int64_t nowMs)
{
    // m_windowOpen is false at first, so the first call opens a window whatever the clock reads.
    if (m_windowOpen && nowMs - m_windowStartMs < windowMs)
        return;
    if (m_leftOut > 0)
        writeLine(m_stream, leftOutLine + std::to_string(m_leftOut));
    m_leftOut = 0;
    m_linesInWindow = 0;
    m_windowStartMs = nowMs;
    m_windowOpen = true;
}

void FaultReporter::writeLine(std::ostream &stream, std::string line)
{
    line += '\n';
    stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream.flush();
}

} // namespace datagram
