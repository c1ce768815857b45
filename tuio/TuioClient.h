#pragma once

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
    // is not sound OSC is reported on standard error and dropped. oscpack hands over at most 4,098 bytes of a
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

    // A cursor frame record: what a "set" asked for, or a listed cursor the "alive" list no longer names.
    struct CursorRecord
    {
        RecordKind kind = RecordKind::New;
        std::int32_t sessionId = 0;
        float x = 0.0F;
        float y = 0.0F;
        float xSpeed = 0.0F;
        float ySpeed = 0.0F;
        float motionAccel = 0.0F;
        TuioCursor *listed = nullptr; // removal records only
    };

    struct ObjectRecord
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
        TuioObject *listed = nullptr; // removal records only
    };

    // oscpack's packet callback, on the receiving thread.
    void ProcessPacket(const char *data, int size, const IpEndpointName &sender) override;

    void runReceiveLoop();
    void releaseEndedLoop(std::unique_lock<std::mutex> &loopLock);
    void dropRecords();

    // false when the bundle itself is malformed.
    bool handleBundle(const char *data, std::size_t size, int depth);
    void handleElementMessage(const char *data, std::size_t size);
    void handleMessage(const osc::ReceivedMessage &message);
    void readCursorSet(osc::ReceivedMessageArgumentStream &arguments);
    void readObjectSet(osc::ReceivedMessageArgumentStream &arguments);
    // False, with one console line per frame, when the profile's frame already holds the most records kept.
    static bool hasRoomForRecord(std::size_t pendingCount, bool &capReported, const char *address);
    static void readAlive(osc::ReceivedMessageArgumentStream &arguments, std::vector<std::int32_t> &ids);
    bool acceptFrame(std::int32_t frameNumber);

    void commitCursors();
    void addCursor(const CursorRecord &record);
    void updateCursor(const CursorRecord &record);
    void removeCursor(TuioCursor *cursor);
    std::int32_t takeFingerId(float x, float y);
    void releaseFingerId(std::unique_ptr<TuioCursor> removed);

    void commitObjects();
    void addObject(const ObjectRecord &record);
    void updateObject(const ObjectRecord &record);
    void removeObject(TuioObject *object);

    std::unique_ptr<UdpListeningReceiveSocket> m_socket;
    int m_port = 0;
    std::vector<TuioListener *> m_listeners;

    // Lists with an index by session id, so that neither a set nor a removal walks a list of thousands:
    // listed session ids are unique (a set for a listed session changes it, and a frame's repeated sets for a
    // new session make one record), and a list node is taken out where it stands.
    template<typename Entity>
    using EntityList = std::list<std::unique_ptr<Entity>>;
    template<typename Entity>
    using EntityIndex = std::unordered_map<std::int32_t, typename EntityList<Entity>::iterator>;

    EntityList<TuioObject> m_objects;
    EntityIndex<TuioObject> m_objectIndex;
    std::vector<ObjectRecord> m_pendingObjects;
    std::vector<std::int32_t> m_aliveObjectIds;
    bool m_objectCapReported = false; // this frame already said it dropped records
    EntityList<TuioCursor> m_cursors;
    EntityIndex<TuioCursor> m_cursorIndex;
    std::vector<CursorRecord> m_pendingCursors;
    std::vector<std::int32_t> m_aliveCursorIds;
    bool m_cursorCapReported = false;
    std::int32_t m_frameNumber = -1;
    TimeStamp m_frameTime;
    // Removed cursors that keep their released finger id and where they were last seen.
    std::vector<std::unique_ptr<TuioCursor>> m_freeFingers;
    std::int32_t m_highestFingerId = -1;

    // Never held together, never held across a listener call.
    mutable std::mutex m_objectMutex; // m_objects, m_objectIndex
    mutable std::mutex m_cursorMutex; // m_cursors, m_cursorIndex, m_freeFingers, m_highestFingerId

    std::mutex m_loopMutex; // the members below
    std::condition_variable m_loopEnded;
    LoopState m_loopState = LoopState::Idle;
    std::thread m_receiveThread;
    std::thread::id m_loopThreadId;
    bool m_stopFromListener = false;
};

} // namespace TUIO
