/*
 * Opens the bytes as an in-memory packet capture on port 3333 and hands each datagram to a
 * TuioClient watched by a TuioInvariantListener, returning at the first fault. Once the reader
 * stops, it checks that the counts of datagrams, rebuilt datagrams, fragments, skipped packets and
 * packets read agree. It also checks that a truncated capture's error names the packet after the
 * last one read. Last, it compares the client's lists with the listener's.
 */
#include "fuzz/PacketCaptureHarness.h"

#include "fuzz/GuardedBuffer.h"
#include "fuzz/TuioInvariantListener.h"
#include "datagram/PacketCaptureReader.h"
#include "tuio/TuioClient.h"
#include "datagram/UdpReceiver.h"

namespace {

constexpr int tuioPort = 3333;

bool oneLine(const std::string &text)
{
    return !text.empty() && text.find('\n') == std::string::npos;
}

} // namespace

std::string PacketCaptureHarness::run(const std::uint8_t *data, std::size_t size)
{
    // Static so that its mapping is reused from one run to the next.
    static GuardedBuffer buffer;
    const char *bytes = buffer.place(data, size);
    std::string error;
    auto reader = datagram::PacketCaptureReader::openMemory(bytes, size, "capture", tuioPort, error);
    if (!reader)
        return oneLine(error) ? std::string() : "refused without one line: " + error;

    TuioInvariantListener listener;
    TUIO::TuioClient client;
    client.addListener(&listener);
    std::uint64_t datagrams = 0;
    datagram::PacketCaptureReader::Datagram datagram;
    datagram::PacketCaptureReader::Outcome outcome;
    for (;;) {
        outcome = reader->next(datagram);
        if (outcome == datagram::PacketCaptureReader::Outcome::End)
            break;
        if (outcome == datagram::PacketCaptureReader::Outcome::Error) {
            if (!oneLine(reader->error()))
                return "error without one line: " + reader->error();
            break;
        }
        ++datagrams;
        if (datagram.size > datagram::UdpReceiver::maxDatagramBytes)
            return "a datagram larger than UDP carries: " + std::to_string(datagram.size);
        client.onPacket(datagram.data, static_cast<int>(datagram.size), datagram.sender);
        if (!listener.fault().empty())
            return listener.fault();
    }
    // A rebuilt datagram took several packets; every packet is in one datagram or counted as passed over.
    const auto &rebuilt = reader->rebuilt();
    // Each datagram that was not rebuilt is one packet, and each rebuilt one used at least two
    // fragments. For example, 5 datagrams, 1 of them rebuilt from 3 fragments, plus 2 skipped
    // packets make 4 + 3 + 2 = 9 packets.
    if (rebuilt.datagrams > datagrams || rebuilt.fragments < 2 * rebuilt.datagrams
        || datagrams - rebuilt.datagrams + rebuilt.fragments + reader->skipped().total() != reader->packets())
        return "packets read and skipped do not add up";
    // The cut packet is the one after those counted: after 7 whole packets the error must name
    // packet 8.
    if (outcome == datagram::PacketCaptureReader::Outcome::Error && reader->cutShort()
        && reader->error().find("is truncated: packet " + std::to_string(reader->packets() + 1)) == std::string::npos)
        return "a cut capture that does not name the packet cut: " + reader->error();
    listener.checkClient(client);
    return listener.fault();
}
