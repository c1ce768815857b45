#pragma once

#include "tuio/FaultReporter.h"
#include "tuio/TimeStamp.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"
#include "tuio/UdpReceiver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace osc {
class ReceivedMessage;
class ReceivedMessageArgumentStream;
} // namespace osc

namespace TUIO {

class TuioListener;

// Receives TUIO 1.x (OSC over UDP) on one port, decodes the 2D cursor and object profiles frame by frame and
// tells its listeners what was added, updated and removed. The receive loop runs on a thread of its own, or
// on the caller's thread. Listeners are called on the receiving thread, never with a list lock held.
//
// Several trackers may send to one port. Each source has its own session ids, alive lists and frame numbers,
// so that neither can move, lift or delay the other's touches. A source is the name in a TUIO 1.1 "source"
// message (it holds for the rest of that datagram and for the sender's later datagrams), or else the
// sender's address and port. A sender that never names itself is one source, as if it were alone. Finger
// ids are handed out across all sources together, since people read them. A source that falls silent keeps
// its touches (TUIO has no goodbye) until it sends an empty alive list, or until the source timeout.
class TuioClient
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
    ~TuioClient();

    // Not owned. Add listeners before start; one added twice is called twice.
    void addListener(TuioListener *listener);

    // Senders allowed to send: dotted IPv4 addresses, any port. Datagrams from others are dropped unread and
    // counted (Status::droppedSenderDatagrams). Empty, the default: everyone. False, changing nothing, when
    // one is not an address. Set before start.
    bool setAllowedSenders(const std::vector<std::string> &addresses);
    // A source without an accepted frame for this long has its cursors and objects removed, as if it had
    // sent an empty alive list, so that a crashed tracker cannot leave a touch down for ever. 0, the default:
    // never. Read with the TimeStamp clock; checked at every datagram and, while none arrives, by the receive
    // loop a few times per timeout. Set before start.
    void setSourceTimeout(int milliseconds);
    // Removes the touches of sources silent for longer than the source timeout (see above). On the receiving
    // thread, or on a client without a running loop.
    void releaseSilentSources();
    // Called on the receiving thread with every datagram exactly as received and its sender, before it is
    // parsed (also a malformed one), for recording; not with those the allow list drops. Set before start.
    using DatagramTap = std::function<void(const char *data, int size, const Endpoint &sender)>;
    void setDatagramTap(DatagramTap tap);

    // What arrives and how it fares, for a person watching a tracker.
    struct Status
    {
        std::string sender;            // address:port of the last datagram's sender; empty before the first
        std::string source;            // the source name of the last datagram, empty when it named none
        double framesPerSecond = 0.0;  // datagrams with an accepted frame, over the last second
        int cursors = 0;               // down now
        int objects = 0;               // present now
        std::uint64_t lateFrames = 0;  // dropped as late, since construction
        std::uint64_t malformedDatagrams = 0;     // with any fault, since construction
        std::uint64_t droppedSenderDatagrams = 0; // from senders not allowed, since construction
        std::int64_t msSinceLastFrame = -1;       // -1 before the first accepted frame
    };
    // A snapshot, safe to take from any thread (the GUI's, a few times a second). Times come from the
    // TimeStamp clock.
    Status status() const;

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
    // (dropped) only when it comes within half a second of that frame. Datagrams are read whole, up to the
    // largest UDP payload (65,507 bytes). Without a sender the datagram counts as one from a local source
    // that the allow list does not apply to (tests, benchmarks, fuzzing).
    void onPacket(const char *data, int size);
    // A datagram from sender, as the receive loop hands it over.
    void onPacket(const char *data, int size, const Endpoint &sender);

    // The bound UDP port, 0 without a socket.
    int port() const { return m_receiver.port(); }
    bool isBound() const { return m_receiver.isBound(); }
    // Copies of the current entities, safe to take from any thread.
    std::vector<TuioCursor> cursors() const;
    std::vector<TuioObject> objects() const;

private:
    enum class LoopState {
        Idle,    // not started, or stopped
        Running, // start was called and the loop has not returned
        Ended,   // the loop has returned; the thread and the records are not yet released
    };

    enum class RecordKind { New, Change, Removal };

    // A frame record: what a "set" asked for, or a listed entity the "alive" list no longer names. One type for
    // both profiles; a cursor leaves the object fields at 0.
    struct FrameRecord
    {
        RecordKind kind = RecordKind::New;
        std::int32_t sessionId = 0;
        std::int32_t symbolId = 0;
        float x = 0.0F;
        float y = 0.0F;
        float angle = 0.0F;
        float xSpeed = 0.0F;
        float ySpeed = 0.0F;
        float rotationSpeed = 0.0F;
        float motionAccel = 0.0F;
        float rotationAccel = 0.0F;
        TuioContainer *listed = nullptr; // removal records only
    };

    // An index into m_sources.
    using SourceId = std::uint32_t;
    static constexpr SourceId noSource = ~SourceId{0};

    template<typename Entity>
    struct Listed
    {
        SourceId source = noSource;
        std::unique_ptr<Entity> entity;
    };
    // Lists with an index by source and session id, so that neither a set nor a removal walks a list of
    // thousands: listed keys are unique (a set for a listed session changes it, and a frame's repeated sets
    // for a new session make one record), and a list node is taken out where it stands.
    template<typename Entity>
    using EntityList = std::list<Listed<Entity>>;
    template<typename Entity>
    using EntityIndex = std::unordered_map<std::uint64_t, typename EntityList<Entity>::iterator>;

    // The frame of one profile being collected, and the numbering and time of its frames: each profile counts
    // its own, since a sender may number them apart.
    struct FrameState
    {
        std::vector<FrameRecord> pending;
        std::vector<std::int32_t> aliveIds;
        bool capReported = false; // this frame already said it dropped records
        std::int32_t frameNumber = -1; // the last accepted number
        TimeStamp frameTime;           // given to the entities of the current frame
        TimeStamp acceptedAt;          // when the last frame was accepted
        bool anyAccepted = false;
        std::size_t listedCount = 0;   // entities of this profile and source
    };

    // A tracker: its frames of both profiles.
    struct Source
    {
        bool inUse = false;
        bool named = false;
        std::string label; // the "source" name, or the sender's address:port
        FrameState cursorFrame;
        FrameState objectFrame;
    };

    // One profile: its listed entities, of all sources.
    template<typename Entity>
    struct Profile
    {
        // Changed under mutex, by the receiving thread alone: it reads them without the lock, other threads
        // (cursors(), objects()) with it.
        EntityList<Entity> list;
        EntityIndex<Entity> index;
        // Never held together with the other profile's, never held across a listener call. The cursor
        // profile's also guards the finger ids.
        mutable std::mutex mutex;
    };

    // What differs between the profiles: the address, the arguments of a "set", how an entity is made and moved,
    // and which listener callbacks hear of it.
    template<typename Entity>
    struct Rules;

    void runReceiveLoop();
    void releaseEndedLoop(std::unique_lock<std::mutex> &loopLock);
    void dropRecords();
    template<typename Entity>
    void dropProfile(Profile<Entity> &profile);

    void processDatagram(const char *data, int size, const Endpoint &sender, bool fromNetwork);
    void noteDatagramForStatus(const Endpoint &sender, bool fromNetwork);
    // false when the bundle itself is malformed.
    bool handleBundle(const char *data, std::size_t size, int depth);
    void handleElementMessage(const char *data, std::size_t size);
    void handleMessage(const osc::ReceivedMessage &message);
    template<typename Entity>
    void handleProfileMessage(Profile<Entity> &profile, const osc::ReceivedMessage &message);
    template<typename Entity>
    void readSet(Profile<Entity> &profile, FrameState &frame, osc::ReceivedMessageArgumentStream &arguments);

    // The source of a datagram from sender: noSource when the table of sources is full of active ones.
    SourceId sourceFor(const Endpoint &sender);
    SourceId newSource(std::string label, bool named);
    void nameCurrentSource(const std::string &name);
    void freeSourceIfUnused(SourceId id);
    bool isIdle(SourceId id) const;
    static std::uint64_t endpointKey(const Endpoint &sender);
    static std::uint64_t entityKey(SourceId source, std::int32_t sessionId);
    // False, with one console line per frame, when the profile's frame already holds the most records kept.
    template<typename Entity>
    bool hasRoomForRecord(FrameState &frame);
    static void readAlive(osc::ReceivedMessageArgumentStream &arguments, std::vector<std::int32_t> &ids);
    static bool acceptFrame(FrameState &frame, std::int32_t frameNumber, TimeStamp now);

    template<typename Entity>
    void commit(Profile<Entity> &profile, SourceId source);
    template<typename Entity>
    void add(Profile<Entity> &profile, SourceId source, const FrameRecord &record);
    template<typename Entity>
    void update(Profile<Entity> &profile, SourceId source, const FrameRecord &record);
    template<typename Entity>
    void remove(Profile<Entity> &profile, SourceId source, Entity *entity);
    template<typename Entity>
    void releaseIfSilent(Profile<Entity> &profile, SourceId source, TimeStamp now);
    std::int32_t takeFingerId(float x, float y);
    void releaseFingerId(std::unique_ptr<TuioCursor> removed);

    UdpReceiver m_receiver;
    std::vector<char> m_datagram; // the receive buffer, kept from one start to the next
    std::vector<TuioListener *> m_listeners;

    Profile<TuioCursor> m_cursors;
    Profile<TuioObject> m_objects;
    FaultReporter m_faults;
    // Removed cursors that keep their released finger id and where they were last seen.
    std::vector<std::unique_ptr<TuioCursor>> m_freeFingers;
    std::int32_t m_highestFingerId = -1;

    // Sources, on the receiving thread alone. A slot is reused once its source is forgotten.
    std::vector<Source> m_sources;
    std::unordered_map<std::string, SourceId> m_namedSources;
    std::unordered_map<std::uint64_t, SourceId> m_endpointSources; // where a sender's messages go
    SourceId m_currentSource = noSource;                           // of the datagram being read
    std::uint64_t m_currentEndpoint = 0;
    std::vector<std::uint32_t> m_allowedSenders; // sorted; empty for everyone
    std::int32_t m_sourceTimeoutMs = 0;
    DatagramTap m_datagramTap;

    // Status: counters the receiving thread adds to and any thread reads.
    std::atomic<std::uint64_t> m_droppedSenderDatagrams{0};
    std::atomic<std::uint64_t> m_lateFrames{0};
    std::atomic<std::uint64_t> m_lastSender{0}; // endpointKey + 1; 0 before the first
    bool m_frameInDatagram = false;             // receiving thread: the datagram being read committed a frame
    SourceId m_statusSource = noSource;         // receiving thread: the source m_statusSourceName is of
    mutable std::mutex m_statusMutex;           // the members below
    std::string m_statusSourceName;
    std::vector<std::int64_t> m_frameTimesMs;   // a ring of the newest frames' system times
    std::size_t m_newestFrame = 0;
    std::size_t m_frameTimeCount = 0;

    std::mutex m_loopMutex; // the members below
    std::condition_variable m_loopEnded;
    LoopState m_loopState = LoopState::Idle;
    std::thread m_receiveThread;
    std::thread::id m_loopThreadId;
    bool m_stopFromListener = false;
};

} // namespace TUIO
