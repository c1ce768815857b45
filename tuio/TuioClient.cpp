/*
 * Joins a UDP socket, any other datagram inputs, a decoder and a session into one client. Every
 * datagram is decoded under the Decoding guard, one at a time with the holding thread known.
 * Datagrams from callers or other inputs first pass the socket's admit (allow list and tap); those
 * from the socket's loop go straight to the decoder. start gives each other input a thread, sets
 * the silence tick and restarts the session clock before running the socket; stop stops the
 * inputs, joins their threads unless a decoding thread calls it, then stops the socket.
 */
#include "tuio/TuioClient.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace TUIO {

namespace {

// Console lines, word for word.
constexpr const char *listeningLine = "listening to TUIO messages on UDP port ";
constexpr const char *bindFailureLine = "could not bind to UDP port ";
constexpr const char *receiveFailureLine = "TUIO receive loop ended: ";

constexpr int highestPort = 65535;

// How often, at most and at least, the socket ticks for silent sources while nothing arrives.
constexpr std::int32_t silenceCheckDivisor = 4; // checks per timeout
constexpr std::int32_t shortestSilenceCheckMs = 10;
constexpr std::int32_t longestSilenceCheckMs = 1000;

datagram::Datagram localDatagram(const char *data, int size, std::optional<Endpoint> sender, std::int64_t steadyUs,
                                 std::int64_t wallUs)
{
    // A negative size is read as empty rather than becoming a huge size_t.
    return datagram::Datagram{data, static_cast<std::size_t>(std::max(size, 0)), sender, datagram::transport::local,
                              steadyUs, wallUs};
}

} // namespace

TuioClient::TuioClient()
    : m_faults(std::cerr)
    , m_session(m_faults)
    , m_decoder(m_session, m_faults)
{
    // When the socket's loop ends the session drops its records.
    m_udp.setEnded([this] { m_session.dropRecords(); });
    m_udp.setFailureLine(receiveFailureLine);
}

TuioClient::TuioClient(int port, const std::string &listenAddress)
    : TuioClient()
{
    std::uint32_t address = 0;
    std::string error;
    // Refused before binding: a port outside 0..65535 or an address that does not parse; an empty
    // address leaves 0, every interface.
    if (port < 0 || port > highestPort || (!listenAddress.empty() && !Endpoint::parseAddress(listenAddress, address))
        || !m_udp.bind(address, port, error)) {
        datagram::FaultReporter::writeLine(std::cerr, bindFailureLine + std::to_string(port));
        // Left unbound, so start does nothing.
        return;
    }
    std::cout << listeningLine << m_udp.port() << std::endl;
}

TuioClient::~TuioClient()
{
    // Stopped first, so the inputs' threads and the socket's loop have ended before any member
    // goes.
    stop();
    // The records go before the socket does.
    m_udp.setEnded({});
}

void TuioClient::addListener(TuioListener *listener)
{
    m_session.addListener(listener);
}

// When the socket refuses the list, the session is not asked.
bool TuioClient::setAllowedSenders(const std::vector<std::string> &addresses)
{
    // The socket drops strangers; the source table, told there is a list, trusts those it lets in.
    return m_udp.setAllowedSenders(addresses) && m_session.setAllowedSenders(addresses);
}

void TuioClient::setSourceTimeout(int milliseconds)
{
    m_session.setSourceTimeout(milliseconds);
}

void TuioClient::setDatagramTap(DatagramTap tap)
{
    // An empty tap clears the socket's tap rather than wrapping an empty function.
    if (!tap) {
        m_udp.setTap({});
        return;
    }
    m_udp.setTap([tap = std::move(tap)](const datagram::Datagram &datagram) {
        // A datagram without a sender reaches the tap with a default Endpoint.
        tap(datagram.data, static_cast<int>(datagram.size), datagram.sender.value_or(Endpoint{}));
    });
}

void TuioClient::setDatagramValueTap(datagram::UdpSource::Tap tap)
{
    m_udp.setTap(std::move(tap));
}

void TuioClient::setDropRelayEchoes(bool drop)
{
    m_udp.setDropRelayEchoes(drop);
}

void TuioClient::addSource(datagram::DatagramSource &source)
{
    // Only the pointer is kept; start gives each its thread.
    m_otherInputs.push_back(&source);
}

void TuioClient::start(bool runOnCallerThread)
{
    // Does nothing unbound or while the socket is not idle, so a second start adds no threads.
    if (!m_udp.isBound() || !m_udp.isIdle())
        return;
    for (datagram::DatagramSource *input : m_otherInputs)
        m_otherInputThreads.emplace_back([this, input] { input->run(m_otherInputsSink); });
    if (const int timeoutMs = m_session.sourceTimeout(); timeoutMs > 0)
        m_udp.setTickInterval(std::clamp(timeoutMs / silenceCheckDivisor, shortestSilenceCheckMs, longestSilenceCheckMs));
    // Before the socket runs, so session times of this run count from here.
    TimeStamp::startSession();
    m_session.restartClocks();
    // The last stop shut the socket down; binding it afresh fails when the port was taken meanwhile.
    if (!m_udp.start(*this, runOnCallerThread))
        datagram::FaultReporter::writeLine(std::cerr, bindFailureLine + std::to_string(m_udp.port()));
}

void TuioClient::stop()
{
    // The inputs are asked to stop only when start gave them threads.
    if (!m_otherInputThreads.empty())
        for (datagram::DatagramSource *input : m_otherInputs)
            input->stop();
    // From a listener it only asks: the thread decoding holds the decoding lock, which the other inputs may be
    // waiting for. The next stop from outside (at the latest the destructor's) joins them.
    if (m_decodingThread.load() != std::this_thread::get_id()) {
        for (std::thread &thread : m_otherInputThreads)
            thread.join();
        // Cleared so that a later stop does not join them again.
        m_otherInputThreads.clear();
    }
    m_udp.stop();
}

void TuioClient::onPacket(const char *data, int size)
{
    admitAndDecode(localDatagram(data, size, std::nullopt, datagram::ArrivalClock::steadyUs(),
                                 datagram::ArrivalClock::wallUs()));
}

void TuioClient::onPacket(const char *data, int size, std::int64_t arrivalUs, std::int64_t arrivalWallUs)
{
    admitAndDecode(localDatagram(data, size, std::nullopt, arrivalUs, arrivalWallUs));
}

void TuioClient::onPacket(const char *data, int size, const Endpoint &sender)
{
    admitAndDecode(localDatagram(data, size, sender, datagram::ArrivalClock::steadyUs(), datagram::ArrivalClock::wallUs()));
}

void TuioClient::onPacket(const char *data, int size, const Endpoint &sender, std::int64_t arrivalUs,
                          std::int64_t arrivalWallUs)
{
    admitAndDecode(localDatagram(data, size, sender, arrivalUs, arrivalWallUs));
}

void TuioClient::admitAndDecode(const datagram::Datagram &datagram)
{
    // Admit runs under the decoding lock as well, so the tap is called one datagram at a time, in
    // decoding order.
    const Decoding decoding(*this);
    if (m_udp.admit(datagram))
        m_decoder.decode(datagram);
}

void TuioClient::datagram(const datagram::Datagram &datagram)
{
    // Already admitted by its source; only the lock is taken here.
    const Decoding decoding(*this);
    m_decoder.decode(datagram);
}

void TuioClient::tick(std::int64_t steadyUs)
{
    const Decoding decoding(*this);
    // Under the decoding lock too, so a silence check never runs in the middle of a datagram.
    m_session.tick(steadyUs, datagram::ArrivalClock::wallUs());
}

TrackerStatus TuioClient::status() const
{
    TrackerStatus status = m_session.status();
    // The session's snapshot lacks what the fault reporter and the socket count; those are filled
    // in here.
    status.malformedDatagrams = m_faults.faultyDatagrams();
    status.droppedSenderDatagrams = m_udp.droppedSenderDatagrams();
    status.relayEchoes = m_udp.relayEchoes();
    // The larger of the two counts is kept, not their sum.
    status.droppedHere = std::max(status.droppedHere, m_udp.droppedHere());
    for (const datagram::DatagramSource *input : m_otherInputs)
        if (std::string line = input->describe(); !line.empty())
            status.inputs.push_back(std::move(line));
    return status;
}

} // namespace TUIO
