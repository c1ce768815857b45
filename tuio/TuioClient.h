#pragma once

#include "datagram/DatagramSource.h"
#include "datagram/FaultReporter.h"
#include "datagram/UdpSource.h"
#include "tuio/TuioBlob.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioDecoder.h"
#include "tuio/TuioObject.h"
#include "tuio/TuioSession.h"
#include "touch/TrackerStatus.h"

#include <cstdint>
#include <functional>
#include <string>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace TUIO {

class TuioListener;

// Receives TUIO 1.x (OSC over UDP) on one port, decodes the 2D cursor, object and blob profiles frame by frame
// and tells its listeners what was added, updated and removed. The receive loop runs on a thread of its own,
// or on the caller's thread. Listeners are called on the receiving thread, never with a list lock held.
// Built from the pieces: the socket is a UdpSource, the OSC walk a TuioDecoder, the state a TuioSession; any
// other datagram source can feed the same client through datagram().
//
// Several trackers may send to one port (SourceTable): each source has its own session ids, alive lists and
// frame numbers, so that neither can move, lift or delay the other's touches. A sender that never names
// itself is one source, as if it were alone. Finger ids are handed out across all sources together, since
// people read them. A source that falls silent keeps its touches (TUIO has no goodbye) until it sends an
// empty alive list, or until the source timeout.
class TuioClient : public datagram::DatagramSink
{
public:
    // Binds port on one local IPv4 address (dotted, such as "127.0.0.1"), or on every interface when
    // listenAddress is empty; port 0 takes a free port (see port()). Never fails: a client that cannot bind
    // (also for an address that is not one, or not this machine's) says so on standard error and stays inert.
    explicit TuioClient(int port, const std::string &listenAddress = {});
    // A client without a socket: it decodes only what is given to onPacket (tests, benchmarks, fuzzing).
    TuioClient();
    TuioClient(const TuioClient &) = delete;
    TuioClient &operator=(const TuioClient &) = delete;
    // Stops a running client first.
    ~TuioClient() override;

    // Not owned. Add listeners before start; one added twice is called twice.
    void addListener(TuioListener *listener);

    // Senders allowed to send: dotted IPv4 addresses, any port. Datagrams from others are dropped unread and
    // counted (TrackerStatus::droppedSenderDatagrams). Empty, the default: everyone. False, changing nothing,
    // when one is not an address. Set before start.
    bool setAllowedSenders(const std::vector<std::string> &addresses);
    // A source without an accepted frame for this long has its cursors and objects removed, as if it had
    // sent an empty alive list, so that a crashed tracker cannot leave a touch down for ever. 0, the default:
    // never. Judged by the datagrams' arrival times; checked at every datagram and, while none arrives, at the
    // source's ticks, a few times per timeout. Set before start.
    void setSourceTimeout(int milliseconds);
    // Called on the receiving thread with every datagram exactly as received and its sender, before it is
    // parsed (also a malformed one), for recording; not with those the allow list drops. Set before start.
    using DatagramTap = std::function<void(const char *data, int size, const Endpoint &sender)>;
    void setDatagramTap(DatagramTap tap);
    // For a program that forwards what it receives: a datagram from the network that came back round a loop
    // of relays (datagram::RelayLoopGuard) is dropped before the tap and counted (TrackerStatus::relayEchoes), so that the
    // loop ends and the tracker's touches are not drawn twice. Off by default. Set before start.
    void setDropRelayEchoes(bool drop);
    // As the datagram tap, with everything the datagram came with (times, and the socket's drops before it).
    // Replaces the datagram tap, and the other way round.
    void setDatagramValueTap(datagram::UdpSource::Tap tap);

    // Another input beside the UDP socket (a TCP listener, a tracker connected to over TCP or WebSocket):
    // run on a thread of its own from start to stop. Its datagrams go through the same allow list, tap and
    // decoding as the socket's, one datagram at a time whichever input it came from. Not owned; it must
    // outlive the client's last stop. Add before start.
    void addSource(datagram::DatagramSource &source);

    // A snapshot, safe to take from any thread (the GUI's, a few times a second). Times come from the
    // TimeStamp clock.
    TrackerStatus status() const;

    // Threaded (false): returns at once. Blocking (true): runs the loop here until stop() is called, from
    // a listener or from another thread.
    void start(bool runOnCallerThread);
    // Ends the receive loop and waits until it has ended, then drops every cursor and object without telling
    // the listeners. After stop returns no listener is called. A second stop does nothing. From a listener it
    // only asks: the loop ends once that callback has returned. The loop waits in a plain blocking receive;
    // stop wakes it by shutting the socket down, and the next start binds the port afresh.
    void stop();

    // One datagram's bytes: a bundle or a single message. The receive loop calls it for every datagram; what
    // is not sound OSC or sound TUIO (also a "set" with a NaN or an infinity) is dropped and reported on
    // standard error: one line per datagram at most, and a few lines a second at most (FaultReporter).
    // Each profile numbers its frames on its own; a frame a little below the last accepted number is late
    // (dropped) only when it arrives within half a second of that frame, by the datagrams' arrival times. Datagrams are read whole, up to the
    // largest UDP payload (65,507 bytes). Without a sender the datagram counts as one from a local source
    // that the allow list does not apply to (tests, benchmarks, fuzzing); it arrives when it is decoded.
    void onPacket(const char *data, int size);
    // A local datagram that arrived at the given times (a recording's): arrivalUs on a monotonic clock,
    // arrivalWallUs in microseconds since the Unix epoch (0 when unknown). Listeners get them in frameInfo.
    void onPacket(const char *data, int size, std::int64_t arrivalUs, std::int64_t arrivalWallUs);
    // A datagram from sender, as the receive loop hands it over, arriving now.
    void onPacket(const char *data, int size, const Endpoint &sender);
    // A datagram from sender that arrived at the given times (a packet capture's), as above.
    void onPacket(const char *data, int size, const Endpoint &sender, std::int64_t arrivalUs,
                  std::int64_t arrivalWallUs);

    // A datagram from any source (the socket's loop, a recording, a capture), at its arrival times; the
    // source has applied its own allow list.
    void datagram(const datagram::Datagram &datagram) override;
    // No datagram for a while: looks for silent sources.
    void tick(std::int64_t steadyUs) override;

    // The bound UDP port, 0 without a socket.
    int port() const { return m_udp.port(); }
    bool isBound() const { return m_udp.isBound(); }
    // Copies of the current entities, safe to take from any thread.
    std::vector<TuioCursor> cursors() const { return m_session.copies<TuioCursor>(); }
    std::vector<TuioObject> objects() const { return m_session.copies<TuioObject>(); }
    std::vector<TuioBlob> blobs() const { return m_session.copies<TuioBlob>(); }

private:
    // What the inputs beside the socket hand their datagrams to: the socket's allow list and tap, then the
    // decoder, as for the socket's own.
    class OtherInputs final : public datagram::DatagramSink
    {
    public:
        explicit OtherInputs(TuioClient &client) : m_client(client) {}
        void datagram(const datagram::Datagram &datagram) override { m_client.admitAndDecode(datagram); }
        void tick(std::int64_t steadyUs) override { m_client.tick(steadyUs); }

    private:
        TuioClient &m_client;
    };

    // Holds the decoding lock and says which thread holds it, so that stop() called from a listener knows.
    class Decoding
    {
    public:
        explicit Decoding(TuioClient &client) : m_client(client), m_lock(client.m_decodeMutex)
        {
            m_client.m_decodingThread = std::this_thread::get_id();
        }
        ~Decoding() { m_client.m_decodingThread = std::thread::id(); }

    private:
        TuioClient &m_client;
        std::lock_guard<std::mutex> m_lock;
    };

    // A datagram handed over by a caller rather than a source: through the socket's allow list and tap.
    void admitAndDecode(const datagram::Datagram &datagram);

    datagram::FaultReporter m_faults;
    TuioSession m_session;
    TuioDecoder m_decoder;
    datagram::UdpSource m_udp;
    // Decoding takes one datagram at a time: the socket's loop and the other inputs' threads queue here.
    std::mutex m_decodeMutex;
    std::atomic<std::thread::id> m_decodingThread;
    OtherInputs m_otherInputsSink{*this};
    std::vector<datagram::DatagramSource *> m_otherInputs;
    std::vector<std::thread> m_otherInputThreads;
};

} // namespace TUIO
