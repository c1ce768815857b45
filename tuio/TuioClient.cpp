#include "tuio/TuioClient.h"

#include "tuio/OscStructure.h"
#include "tuio/TuioListener.h"

#include <oscpack/ip/UdpSocket.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <type_traits>
#include <unordered_set>

namespace TUIO {

namespace {

// Console lines, word for word.
constexpr const char *listeningLine = "listening to TUIO messages on UDP port ";
constexpr const char *bindFailureLine = "could not bind to UDP port ";
constexpr const char *malformedBundleLine = "malformed OSC bundle: ";
constexpr const char *malformedMessageLine = "malformed OSC message: ";
constexpr const char *argumentErrorLine = "error parsing TUIO message: ";
constexpr const char *argumentErrorSeparator = " - ";
constexpr const char *receiveFailureLine = "TUIO receive loop ended: ";
constexpr const char *recordCapLine = "too many records in one TUIO frame, keeping the first ";

constexpr const char *objectProfileAddress = "/tuio/2Dobj";
constexpr const char *cursorProfileAddress = "/tuio/2Dcur";
constexpr const char *setCommand = "set";
constexpr const char *aliveCommand = "alive";
constexpr const char *frameCommand = "fseq";

constexpr int highestPort = 65535;
// Any address answers: a probe socket is connected to it only to learn its own port; nothing is sent.
constexpr int probePeerPort = 9;
constexpr int loopbackA = 127;
constexpr int loopbackD = 1;

// A frame at most this far below the last accepted number is late; further below, the source has restarted.
constexpr std::int32_t lateFrameWindow = 100;
// ... and late only this soon after the profile's last accepted frame. UDP reorders datagrams that were sent
// close together, so a late one arrives within a few frames of its neighbours; a number that goes back after
// a longer silence comes from a sender that started again from 1, whose frames must not be dropped.
constexpr std::int32_t reorderWindowMs = 500;
// Unnumbered frames (fseq 0 or below) move the frame time on only after this much time.
constexpr std::int32_t unnumberedFrameRefreshMs = 100;
// Records one profile's frame keeps until its "fseq": far above any real surface, so that a sender that never
// sends "fseq" cannot make the client hold ever more. Removal records come on top; they are bounded by the list.
constexpr std::size_t maxPendingRecords = 1024;
// TUIO sources do not nest bundles at all; the limit bounds the recursion on hostile input.
constexpr int maxBundleDepth = 16;
constexpr int datagramBundleDepth = 1;
// How often stop repeats its request to end the loop until the receiving thread has left it.
constexpr std::chrono::milliseconds breakRetryInterval{5};

// One write per line (standard error is unbuffered), so that lines of two threads never interleave.
void writeLine(std::ostream &stream, std::string line)
{
    line += '\n';
    stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream.flush();
}

// What a "set" read from the network may not carry: a NaN or an infinity reaches every listener and poisons
// whatever sums it (the gesture scores), so the message is refused like one with a wrong argument type.
void requireFinite(float value, const char *reason)
{
    if (!std::isfinite(value))
        throw osc::Exception(reason);
}

template<typename Entity, typename Index>
Entity *findListed(const Index &index, std::int32_t sessionId)
{
    const auto it = index.find(sessionId);
    return it == index.end() ? nullptr : it->second->get();
}

template<typename Entity, typename List, typename Index>
Entity *appendListed(List &list, Index &index, std::unique_ptr<Entity> entity)
{
    Entity *added = entity.get();
    list.push_back(std::move(entity));
    index.emplace(added->sessionId(), std::prev(list.end()));
    return added;
}

template<typename Record>
Record *findPendingNew(std::vector<Record> &pending, std::int32_t sessionId)
{
    for (Record &record : pending) {
        if (record.kind == decltype(record.kind)::New && record.sessionId == sessionId)
            return &record;
    }
    return nullptr;
}

template<typename Entity, typename List, typename Index>
std::unique_ptr<Entity> takeListed(List &list, Index &index, const Entity *entity)
{
    const auto it = index.find(entity->sessionId());
    if (it == index.end() || it->second->get() != entity)
        return nullptr;
    std::unique_ptr<Entity> owned = std::move(*it->second);
    list.erase(it->second);
    index.erase(it);
    return owned;
}

template<typename Entity>
void markUnlistedRemoved(const std::list<std::unique_ptr<Entity>> &list, const std::vector<std::int32_t> &aliveIds,
                         TimeStamp frameTime, auto &&appendRemoval)
{
    // A set, so that thousands of listed entities against thousands of alive ids stay cheap.
    const std::unordered_set<std::int32_t> alive(aliveIds.begin(), aliveIds.end());
    for (const auto &entity : list) {
        if (alive.count(entity->sessionId()) == 0) {
            entity->markRemoved(frameTime);
            appendRemoval(entity.get());
        }
    }
}

float distance(const TuioPoint &point, float x, float y)
{
    const float dx = point.x() - x;
    const float dy = point.y() - y;
    return std::sqrt(dx * dx + dy * dy);
}

// oscpack tells neither which port the system chose for port 0 nor the socket's descriptor, and asking it
// (LocalEndpointFor) connects and disconnects the socket, which on Linux releases an automatically chosen
// port. So a probe socket finds a free port that way and the client binds that port; should another program
// take it in between, the client reports it like any taken port.
int findFreePort()
{
    UdpSocket probe;
    probe.Bind(IpEndpointName(IpEndpointName::ANY_ADDRESS, 0));
    return probe.LocalEndpointFor(IpEndpointName(loopbackA, 0, 0, loopbackD, probePeerPort)).port;
}

} // namespace

TuioClient::TuioClient()
    : m_faults(std::cerr)
{
}

TuioClient::TuioClient(int port)
    : TuioClient()
{
    // oscpack would silently cut an out-of-range port to 16 bits and bind another port.
    if (port < 0 || port > highestPort) {
        writeLine(std::cerr, bindFailureLine + std::to_string(port));
        return;
    }
    try {
        const int bindPort = port == 0 ? findFreePort() : port;
        auto socket = std::make_unique<UdpListeningReceiveSocket>(IpEndpointName(IpEndpointName::ANY_ADDRESS, bindPort),
                                                                  this);
        if (!socket->IsBound())
            return;
        m_socket = std::move(socket);
        m_port = bindPort;
    } catch (const std::exception &) {
        writeLine(std::cerr, bindFailureLine + std::to_string(port));
        return;
    }
    std::cout << listeningLine << m_port << std::endl;
}

TuioClient::~TuioClient()
{
    // Break, join, then destroy: destroying the socket while its loop runs would free what the loop uses.
    stop();
}

void TuioClient::addListener(TuioListener *listener)
{
    m_listeners.push_back(listener);
}

void TuioClient::start(bool runOnCallerThread)
{
    if (!m_socket)
        return;
    {
        std::lock_guard lock(m_loopMutex);
        if (m_loopState != LoopState::Idle)
            return;
        TimeStamp::startSession();
        m_cursors.frame.frameTime = TimeStamp();
        m_objects.frame.frameTime = TimeStamp();
        m_stopFromListener = false;
        m_loopState = LoopState::Running;
        if (!runOnCallerThread) {
            m_receiveThread = std::thread(&TuioClient::runReceiveLoop, this);
            m_loopThreadId = m_receiveThread.get_id();
            return;
        }
        m_loopThreadId = std::this_thread::get_id();
    }
    runReceiveLoop();
    std::unique_lock lock(m_loopMutex);
    // A stop from another thread releases the loop itself once it sees it ended; one from a listener cannot.
    if (m_stopFromListener && m_loopState == LoopState::Ended)
        releaseEndedLoop(lock);
}

void TuioClient::stop()
{
    if (!m_socket) {
        dropRecords();
        return;
    }
    std::unique_lock lock(m_loopMutex);
    switch (m_loopState) {
    case LoopState::Idle:
        dropRecords();
        return;
    case LoopState::Running:
        if (std::this_thread::get_id() == m_loopThreadId) {
            // From a listener: the loop can end only once this callback has returned, so the records are
            // released when it has (the blocking start, or the next stop or the destructor when threaded).
            m_socket->Break();
            m_stopFromListener = true;
            return;
        }
        // oscpack clears its break flag when its loop starts, so a request made before the receiving thread
        // got there would be lost and this wait would never end: repeat it until the loop has returned.
        while (m_loopState == LoopState::Running) {
            m_socket->AsynchronousBreak();
            m_loopEnded.wait_for(lock, breakRetryInterval);
        }
        if (m_loopState == LoopState::Ended)
            releaseEndedLoop(lock);
        return;
    case LoopState::Ended:
        releaseEndedLoop(lock);
        return;
    }
}

void TuioClient::runReceiveLoop()
{
    try {
        m_socket->Run();
    } catch (const std::exception &error) {
        // Only the operating system fails here (select); no exception may escape the receiving thread.
        writeLine(std::cerr, receiveFailureLine + std::string(error.what()));
    }
    std::lock_guard lock(m_loopMutex);
    m_loopState = LoopState::Ended;
    m_loopEnded.notify_all();
}

void TuioClient::releaseEndedLoop(std::unique_lock<std::mutex> &loopLock)
{
    (void)loopLock; // held by the caller: the loop has ended and nothing else touches the records now
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    m_loopThreadId = std::thread::id();
    m_stopFromListener = false;
    m_loopState = LoopState::Idle;
    dropRecords();
}

template<typename Entity>
void TuioClient::dropProfile(Profile<Entity> &profile)
{
    {
        std::lock_guard lock(profile.mutex);
        profile.list.clear();
        profile.index.clear();
        if constexpr (std::is_same_v<Entity, TuioCursor>) {
            m_freeFingers.clear();
            m_highestFingerId = -1;
        }
    }
    // An unfinished frame of this run must not be committed after a restart.
    profile.frame.pending.clear();
    profile.frame.aliveIds.clear();
    profile.frame.capReported = false;
}

void TuioClient::dropRecords()
{
    dropProfile(m_cursors);
    dropProfile(m_objects);
}

namespace {

template<typename Entity, typename Profile>
std::vector<Entity> copyListed(const Profile &profile)
{
    std::lock_guard lock(profile.mutex);
    std::vector<Entity> copies;
    copies.reserve(profile.list.size());
    for (const auto &entity : profile.list)
        copies.push_back(*entity);
    return copies;
}

} // namespace

std::vector<TuioCursor> TuioClient::cursors() const
{
    return copyListed<TuioCursor>(m_cursors);
}

std::vector<TuioObject> TuioClient::objects() const
{
    return copyListed<TuioObject>(m_objects);
}

// --- From datagram to message ---------------------------------------------------------------------------

void TuioClient::ProcessPacket(const char *data, int size, const IpEndpointName &sender)
{
    (void)sender; // every datagram that reaches the port is processed
    onPacket(data, size);
}

void TuioClient::onPacket(const char *data, int size)
{
    const std::size_t length = size > 0 ? static_cast<std::size_t>(size) : 0;
    const bool isBundle = length > 0 && data[0] == '#';
    m_faults.beginDatagram();
    try {
        if (isBundle)
            handleBundle(data, length, datagramBundleDepth);
        else
            handleElementMessage(data, length);
    } catch (const osc::Exception &error) {
        // The inner levels catch what they expect; this keeps anything else from ending the receive loop.
        m_faults.fault((isBundle ? malformedBundleLine : malformedMessageLine) + std::string(error.what()));
    }
    m_faults.endDatagram();
}

bool TuioClient::handleBundle(const char *data, std::size_t size, int depth)
{
    const char *fault = OscStructure::bundleFault(data, size);
    if (!fault && depth > maxBundleDepth)
        fault = "bundles nested too deeply";
    if (fault) {
        m_faults.fault(malformedBundleLine + std::string(fault));
        return false;
    }
    try {
        const osc::ReceivedBundle bundle{osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size))};
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            const auto elementSize = static_cast<std::size_t>(element->Size());
            // A bad nested bundle ends the walk of this bundle only; an enclosing one goes on.
            if (elementSize > 0 && element->Contents()[0] == '#') {
                if (!handleBundle(element->Contents(), elementSize, depth + 1))
                    return true;
            } else {
                handleElementMessage(element->Contents(), elementSize);
            }
        }
    } catch (const osc::Exception &error) {
        m_faults.fault(malformedBundleLine + std::string(error.what()));
        return false;
    }
    return true;
}

void TuioClient::handleElementMessage(const char *data, std::size_t size)
{
    if (const char *fault = OscStructure::messageFault(data, size)) {
        m_faults.fault(malformedMessageLine + std::string(fault));
        return;
    }
    try {
        const osc::ReceivedMessage message{osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size))};
        handleMessage(message);
    } catch (const osc::Exception &error) {
        m_faults.fault(malformedMessageLine + std::string(error.what()));
    }
}

// --- What differs between the profiles -----------------------------------------------------------------------

template<>
struct TuioClient::Rules<TuioCursor>
{
    static constexpr const char *address = cursorProfileAddress;

    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        arguments >> record.sessionId >> record.x >> record.y >> record.xSpeed >> record.ySpeed >> record.motionAccel;
        requireFinite(record.x, "non-finite x");
        requireFinite(record.y, "non-finite y");
        requireFinite(record.xSpeed, "non-finite x speed");
        requireFinite(record.ySpeed, "non-finite y speed");
        requireFinite(record.motionAccel, "non-finite motion acceleration");
        return record;
    }
    // A new cursor starts still: the speeds of its first "set" are not used.
    static FrameRecord fresh(const FrameRecord &set) { return FrameRecord{RecordKind::New, set.sessionId, 0, set.x, set.y}; }
    static void renew(FrameRecord &pending, const FrameRecord &set)
    {
        pending.x = set.x;
        pending.y = set.y;
    }
    static bool unchanged(const TuioCursor &listed, const FrameRecord &set)
    {
        return set.x == listed.x() && set.y == listed.y() && set.xSpeed == listed.xSpeed()
               && set.ySpeed == listed.ySpeed() && set.motionAccel == listed.motionAccel();
    }
    static std::unique_ptr<TuioCursor> make(TimeStamp time, const FrameRecord &record, std::int32_t fingerId)
    {
        return std::make_unique<TuioCursor>(time, record.sessionId, record.x, record.y, fingerId);
    }
    static void moveTo(TuioCursor &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.moveTo(time, record.x, record.y);
    }
    static void setMotion(TuioCursor &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.setMotion(time, record.x, record.y, record.xSpeed, record.ySpeed, record.motionAccel);
    }
    static void added(TuioListener *listener, TuioCursor *cursor) { listener->cursorAdded(cursor); }
    static void updated(TuioListener *listener, TuioCursor *cursor) { listener->cursorUpdated(cursor); }
    static void removed(TuioListener *listener, TuioCursor *cursor) { listener->cursorRemoved(cursor); }
};

template<>
struct TuioClient::Rules<TuioObject>
{
    static constexpr const char *address = objectProfileAddress;

    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        arguments >> record.sessionId >> record.symbolId >> record.x >> record.y >> record.angle >> record.xSpeed
            >> record.ySpeed >> record.rotationSpeed >> record.motionAccel >> record.rotationAccel;
        requireFinite(record.x, "non-finite x");
        requireFinite(record.y, "non-finite y");
        requireFinite(record.angle, "non-finite angle");
        requireFinite(record.xSpeed, "non-finite x speed");
        requireFinite(record.ySpeed, "non-finite y speed");
        requireFinite(record.rotationSpeed, "non-finite rotation speed");
        requireFinite(record.motionAccel, "non-finite motion acceleration");
        requireFinite(record.rotationAccel, "non-finite rotation acceleration");
        return record;
    }
    static FrameRecord fresh(const FrameRecord &set)
    {
        return FrameRecord{RecordKind::New, set.sessionId, set.symbolId, set.x, set.y, set.angle};
    }
    static void renew(FrameRecord &pending, const FrameRecord &set)
    {
        pending.symbolId = set.symbolId;
        pending.x = set.x;
        pending.y = set.y;
        pending.angle = set.angle;
    }
    static bool unchanged(const TuioObject &listed, const FrameRecord &set)
    {
        return set.x == listed.x() && set.y == listed.y() && set.angle == listed.angle()
               && set.xSpeed == listed.xSpeed() && set.ySpeed == listed.ySpeed()
               && set.rotationSpeed == listed.rotationSpeed() && set.motionAccel == listed.motionAccel()
               && set.rotationAccel == listed.rotationAccel();
    }
    static std::unique_ptr<TuioObject> make(TimeStamp time, const FrameRecord &record, std::int32_t /*fingerId*/)
    {
        return std::make_unique<TuioObject>(time, record.sessionId, record.x, record.y, record.symbolId, record.angle);
    }
    static void moveTo(TuioObject &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.moveTo(time, record.x, record.y, record.angle);
    }
    static void setMotion(TuioObject &listed, TimeStamp time, const FrameRecord &record)
    {
        listed.setMotion(time, record.x, record.y, record.angle, record.xSpeed, record.ySpeed, record.rotationSpeed,
                         record.motionAccel, record.rotationAccel);
    }
    static void added(TuioListener *listener, TuioObject *object) { listener->objectAdded(object); }
    static void updated(TuioListener *listener, TuioObject *object) { listener->objectUpdated(object); }
    static void removed(TuioListener *listener, TuioObject *object) { listener->objectRemoved(object); }
};

// --- TUIO messages ----------------------------------------------------------------------------------------

void TuioClient::handleMessage(const osc::ReceivedMessage &message)
{
    const char *address = message.AddressPattern();
    if (std::strcmp(address, objectProfileAddress) == 0)
        handleProfileMessage(m_objects, message);
    else if (std::strcmp(address, cursorProfileAddress) == 0)
        handleProfileMessage(m_cursors, message);
}

template<typename Entity>
void TuioClient::handleProfileMessage(Profile<Entity> &profile, const osc::ReceivedMessage &message)
{
    enum class Command { Set, Alive, Frame, Other };
    Command command = Command::Other;
    std::int32_t frameNumber = 0;
    // Every argument is read before anything changes, so a faulty message changes nothing (but an "alive"
    // keeps the ids read before the fault).
    try {
        osc::ReceivedMessageArgumentStream arguments = message.ArgumentStream();
        const char *name = nullptr;
        arguments >> name;
        if (std::strcmp(name, setCommand) == 0) {
            command = Command::Set;
            readSet(profile, arguments);
        } else if (std::strcmp(name, aliveCommand) == 0) {
            command = Command::Alive;
            readAlive(arguments, profile.frame.aliveIds);
        } else if (std::strcmp(name, frameCommand) == 0) {
            command = Command::Frame;
            arguments >> frameNumber;
        }
    } catch (const osc::Exception &error) {
        m_faults.fault(argumentErrorLine + std::string(Rules<Entity>::address) + argumentErrorSeparator + error.what());
        return;
    }

    switch (command) {
    case Command::Set:
    case Command::Alive:
    case Command::Other:
        return;
    case Command::Frame:
        profile.frame.capReported = false;
        if (!acceptFrame(profile.frame, frameNumber, TimeStamp::sessionNow())) {
            // A late frame: its records are dropped and no listener hears of it.
            profile.frame.pending.clear();
            return;
        }
        commit(profile);
        return;
    }
}

template<typename Entity>
void TuioClient::readSet(Profile<Entity> &profile, osc::ReceivedMessageArgumentStream &arguments)
{
    FrameRecord record = Rules<Entity>::read(arguments);

    std::lock_guard lock(profile.mutex);
    const Entity *listed = findListed<Entity>(profile.index, record.sessionId);
    if (!listed) {
        // A second "set" for the same new session in one frame would add a second entity for one finger or
        // marker: a phantom touch that never moves and spoils gesture counts. It renews the pending record.
        if (FrameRecord *pending = findPendingNew(profile.frame.pending, record.sessionId)) {
            Rules<Entity>::renew(*pending, record);
            return;
        }
        if (hasRoomForRecord<Entity>(profile.frame))
            profile.frame.pending.push_back(Rules<Entity>::fresh(record));
        return;
    }
    if (Rules<Entity>::unchanged(*listed, record) || !hasRoomForRecord<Entity>(profile.frame))
        return;
    record.kind = RecordKind::Change;
    profile.frame.pending.push_back(record);
}

template<typename Entity>
bool TuioClient::hasRoomForRecord(FrameState &frame)
{
    if (frame.pending.size() < maxPendingRecords)
        return true;
    if (!frame.capReported) {
        m_faults.fault(recordCapLine + std::to_string(maxPendingRecords) + " of " + Rules<Entity>::address);
        frame.capReported = true;
    }
    return false;
}

void TuioClient::readAlive(osc::ReceivedMessageArgumentStream &arguments, std::vector<std::int32_t> &ids)
{
    ids.clear();
    while (!arguments.Eos()) {
        std::int32_t id = 0;
        arguments >> id;
        ids.push_back(id);
    }
}

bool TuioClient::acceptFrame(FrameState &frame, std::int32_t frameNumber, TimeStamp now)
{
    if (frameNumber > 0) {
        if (frameNumber > frame.frameNumber)
            frame.frameTime = now;
        if (frameNumber < frame.frameNumber) {
            // Slightly behind and soon after: a reordered datagram. Far behind: the source has restarted its
            // numbering, and keeps the frame time. Behind after a silence: a new run, with a time of its own.
            const bool soon = frame.anyAccepted && (now - frame.acceptedAt).inMilliseconds() < reorderWindowMs;
            if (!soon)
                frame.frameTime = now;
            else if (frame.frameNumber - frameNumber <= lateFrameWindow)
                return false;
        }
        frame.frameNumber = frameNumber;
    } else if ((now - frame.frameTime).inMilliseconds() > unnumberedFrameRefreshMs) {
        // Unnumbered frames are always taken; their time moves on only now and then.
        frame.frameTime = now;
    }
    frame.acceptedAt = now;
    frame.anyAccepted = true;
    return true;
}

// --- Frame commit ---------------------------------------------------------------------------------------------

template<typename Entity>
void TuioClient::commit(Profile<Entity> &profile)
{
    {
        std::lock_guard lock(profile.mutex);
        markUnlistedRemoved(profile.list, profile.frame.aliveIds, profile.frame.frameTime, [&profile](Entity *entity) {
            profile.frame.pending.push_back(FrameRecord{RecordKind::Removal, entity->sessionId()});
            profile.frame.pending.back().listed = entity;
        });
    }
    // Only this thread adds records, so the walk itself needs no lock.
    for (const FrameRecord &record : profile.frame.pending) {
        switch (record.kind) {
        case RecordKind::New:
            add(profile, record);
            break;
        case RecordKind::Change:
            update(profile, record);
            break;
        case RecordKind::Removal:
            remove(profile, static_cast<Entity *>(record.listed));
            break;
        }
    }
    profile.frame.pending.clear();
    for (TuioListener *listener : m_listeners)
        listener->frameCommitted(profile.frame.frameTime);
}

template<typename Entity>
void TuioClient::add(Profile<Entity> &profile, const FrameRecord &record)
{
    Entity *added = nullptr;
    {
        std::lock_guard lock(profile.mutex);
        std::int32_t fingerId = -1;
        if constexpr (std::is_same_v<Entity, TuioCursor>)
            fingerId = takeFingerId(record.x, record.y);
        added = appendListed(profile.list, profile.index, Rules<Entity>::make(profile.frame.frameTime, record, fingerId));
    }
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::added(listener, added);
}

template<typename Entity>
void TuioClient::update(Profile<Entity> &profile, const FrameRecord &record)
{
    Entity *listed = nullptr;
    {
        std::lock_guard lock(profile.mutex);
        listed = findListed<Entity>(profile.index, record.sessionId);
        if (!listed)
            return; // gone since the "set": nothing to tell
        // A source that sends positions without speeds: derive the motion from the path.
        const bool derive = (record.x != listed->x() && record.xSpeed == 0.0F)
                            || (record.y != listed->y() && record.ySpeed == 0.0F);
        if (derive)
            Rules<Entity>::moveTo(*listed, profile.frame.frameTime, record);
        else
            Rules<Entity>::setMotion(*listed, profile.frame.frameTime, record);
    }
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::updated(listener, listed);
}

template<typename Entity>
void TuioClient::remove(Profile<Entity> &profile, Entity *entity)
{
    {
        // Marked again: a change earlier in this frame may have set a motion state.
        std::lock_guard lock(profile.mutex);
        entity->markRemoved(profile.frame.frameTime);
    }
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::removed(listener, entity);
    std::lock_guard lock(profile.mutex);
    std::unique_ptr<Entity> owned = takeListed(profile.list, profile.index, entity);
    // Objects keep no ids: their record goes.
    if constexpr (std::is_same_v<Entity, TuioCursor>)
        releaseFingerId(std::move(owned));
}

// --- Finger ids -----------------------------------------------------------------------------------------------

std::int32_t TuioClient::takeFingerId(float x, float y)
{
    const auto listedCount = static_cast<std::int32_t>(m_cursors.list.size());
    if (listedCount <= m_highestFingerId && !m_freeFingers.empty()) {
        // The free id whose earlier finger lifted nearest to this one; the earliest of equally near ones.
        auto nearest = m_freeFingers.begin();
        float nearestDistance = distance(**nearest, x, y);
        for (auto it = std::next(nearest); it != m_freeFingers.end(); ++it) {
            const float d = distance(**it, x, y);
            if (d < nearestDistance) {
                nearest = it;
                nearestDistance = d;
            }
        }
        const std::int32_t fingerId = (*nearest)->fingerId();
        m_freeFingers.erase(nearest);
        return fingerId;
    }
    m_highestFingerId = listedCount;
    return listedCount;
}

void TuioClient::releaseFingerId(std::unique_ptr<TuioCursor> removed)
{
    if (!removed)
        return;
    const std::int32_t fingerId = removed->fingerId();
    if (fingerId == m_highestFingerId) {
        // The top id goes: the next top is the largest listed id, and free ids above it are forgotten, so
        // ids are handed out from there upwards again; with no cursor left, the next one gets 0.
        m_highestFingerId = -1;
        for (const auto &cursor : m_cursors.list)
            m_highestFingerId = std::max(m_highestFingerId, cursor->fingerId());
        std::erase_if(m_freeFingers,
                      [this](const std::unique_ptr<TuioCursor> &free) { return free->fingerId() > m_highestFingerId; });
    } else if (fingerId < m_highestFingerId) {
        m_freeFingers.push_back(std::move(removed));
    }
}

} // namespace TUIO
