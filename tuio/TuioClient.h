#pragma once

#include "tuio/FaultReporter.h"
#include "tuio/TimeStamp.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

#include <oscpack/ip/PacketListener.h>

#include <condition_variable>
#include <list>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class UdpListeningReceiveSocket;

namespace osc {
class ReceivedMessage;
class ReceivedMessageArgumentStream;
} // namespace osc

namespace TUIO {

class TuioListener;

// Receives TUIO 1.x (OSC over UDP) on one port, decodes the 2D cursor and object profiles frame by frame and
// tells its listeners what was added, updated and removed. The receive loop runs on a thread of its own, or
// on the caller's thread. Listeners are called on the receiving thread, never with a list lock held.
class TuioClient : public PacketListener
{
public:
    // Binds any local address on port; port 0 takes a free port (see port()). Never fails: a client that
    // cannot bind says so on standard error and stays inert.
    explicit TuioClient(int port);
    // A client without a socket: it decodes only what is given to onPacket (tests, benchmarks, fuzzing).
    TuioClient();
    TuioClient(const TuioClient &) = delete;
    TuioClient &operator=(const TuioClient &) = delete;
    // Stops a running client first.
    ~TuioClient() override;

    // Not owned. Add listeners before start; one added twice is called twice.
    void addListener(TuioListener *listener);

    // Threaded (false): returns at once. Blocking (true): runs the loop here until stop() is called, from
    // a listener or from another thread.
    void start(bool runOnCallerThread);
    // Ends the receive loop and waits until it has ended, then drops every cursor and object without telling
    // the listeners. After stop returns no listener is called. A second stop does nothing.
    void stop();

    // One datagram's bytes: a bundle or a single message. The receive loop calls it for every datagram; what
    // is not sound OSC or sound TUIO (also a "set" with a NaN or an infinity) is dropped and reported on
    // standard error: one line per datagram at most, and a few lines a second at most (FaultReporter).
    // Each profile numbers its frames on its own; a frame a little below the last accepted number is late
    // (dropped) only when it comes within half a second of that frame. oscpack hands over at most 4,098 bytes of a
    // datagram, so a longer one arrives cut and is reported as malformed.
    void onPacket(const char *data, int size);

    // The bound UDP port, 0 without a socket.
    int port() const { return m_port; }
    bool isBound() const { return m_socket != nullptr; }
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

    // Lists with an index by session id, so that neither a set nor a removal walks a list of thousands:
    // listed session ids are unique (a set for a listed session changes it, and a frame's repeated sets for a
    // new session make one record), and a list node is taken out where it stands.
    template<typename Entity>
    using EntityList = std::list<std::unique_ptr<Entity>>;
    template<typename Entity>
    using EntityIndex = std::unordered_map<std::int32_t, typename EntityList<Entity>::iterator>;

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
    };

    // One profile: its listed entities and the frame being collected.
    template<typename Entity>
    struct Profile
    {
        EntityList<Entity> list;   // under mutex
        EntityIndex<Entity> index; // under mutex
        FrameState frame;
        // Never held together with the other profile's, never held across a listener call. The cursor
        // profile's also guards the finger ids.
        mutable std::mutex mutex;
    };

    // What differs between the profiles: the address, the arguments of a "set", how an entity is made and moved,
    // and which listener callbacks hear of it.
    template<typename Entity>
    struct Rules;

    // oscpack's packet callback, on the receiving thread.
    void ProcessPacket(const char *data, int size, const IpEndpointName &sender) override;

    void runReceiveLoop();
    void releaseEndedLoop(std::unique_lock<std::mutex> &loopLock);
    void dropRecords();
    template<typename Entity>
    void dropProfile(Profile<Entity> &profile);

    // false when the bundle itself is malformed.
    bool handleBundle(const char *data, std::size_t size, int depth);
    void handleElementMessage(const char *data, std::size_t size);
    void handleMessage(const osc::ReceivedMessage &message);
    template<typename Entity>
    void handleProfileMessage(Profile<Entity> &profile, const osc::ReceivedMessage &message);
    template<typename Entity>
    void readSet(Profile<Entity> &profile, osc::ReceivedMessageArgumentStream &arguments);
    // False, with one console line per frame, when the profile's frame already holds the most records kept.
    template<typename Entity>
    bool hasRoomForRecord(FrameState &frame);
    static void readAlive(osc::ReceivedMessageArgumentStream &arguments, std::vector<std::int32_t> &ids);
    static bool acceptFrame(FrameState &frame, std::int32_t frameNumber, TimeStamp now);

    template<typename Entity>
    void commit(Profile<Entity> &profile);
    template<typename Entity>
    void add(Profile<Entity> &profile, const FrameRecord &record);
    template<typename Entity>
    void update(Profile<Entity> &profile, const FrameRecord &record);
    template<typename Entity>
    void remove(Profile<Entity> &profile, Entity *entity);
    std::int32_t takeFingerId(float x, float y);
    void releaseFingerId(std::unique_ptr<TuioCursor> removed);

    std::unique_ptr<UdpListeningReceiveSocket> m_socket;
    int m_port = 0;
    std::vector<TuioListener *> m_listeners;

    Profile<TuioCursor> m_cursors;
    Profile<TuioObject> m_objects;
    FaultReporter m_faults;
    // Removed cursors that keep their released finger id and where they were last seen.
    std::vector<std::unique_ptr<TuioCursor>> m_freeFingers;
    std::int32_t m_highestFingerId = -1;


    std::mutex m_loopMutex; // the members below
    std::condition_variable m_loopEnded;
    LoopState m_loopState = LoopState::Idle;
    std::thread m_receiveThread;
    std::thread::id m_loopThreadId;
    bool m_stopFromListener = false;
};

} // namespace TUIO
