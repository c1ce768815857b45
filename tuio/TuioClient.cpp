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

void reportLine(const char *prefix, const char *text)
{
    std::cerr << prefix << text << std::endl;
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

TuioClient::TuioClient() = default;

TuioClient::TuioClient(int port)
{
    // oscpack would silently cut an out-of-range port to 16 bits and bind another port.
    if (port < 0 || port > highestPort) {
        std::cerr << bindFailureLine << port << std::endl;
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
        std::cerr << bindFailureLine << port << std::endl;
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
        m_frameTime = TimeStamp();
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
        reportLine(receiveFailureLine, error.what());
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

void TuioClient::dropRecords()
{
    {
        std::lock_guard lock(m_cursorMutex);
        m_cursors.clear();
        m_cursorIndex.clear();
        m_freeFingers.clear();
        m_highestFingerId = -1;
    }
    {
        std::lock_guard lock(m_objectMutex);
        m_objects.clear();
        m_objectIndex.clear();
    }
    // An unfinished frame of this run must not be committed after a restart.
    m_pendingCursors.clear();
    m_pendingObjects.clear();
    m_aliveCursorIds.clear();
    m_aliveObjectIds.clear();
    m_cursorCapReported = false;
    m_objectCapReported = false;
}

std::vector<TuioCursor> TuioClient::cursors() const
{
    std::lock_guard lock(m_cursorMutex);
    std::vector<TuioCursor> copies;
    copies.reserve(m_cursors.size());
    for (const auto &cursor : m_cursors)
        copies.push_back(*cursor);
    return copies;
}

std::vector<TuioObject> TuioClient::objects() const
{
    std::lock_guard lock(m_objectMutex);
    std::vector<TuioObject> copies;
    copies.reserve(m_objects.size());
    for (const auto &object : m_objects)
        copies.push_back(*object);
    return copies;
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
    try {
        if (isBundle)
            handleBundle(data, length, datagramBundleDepth);
        else
            handleElementMessage(data, length);
    } catch (const osc::Exception &error) {
        // The inner levels catch what they expect; this keeps anything else from ending the receive loop.
        reportLine(isBundle ? malformedBundleLine : malformedMessageLine, error.what());
    }
}

bool TuioClient::handleBundle(const char *data, std::size_t size, int depth)
{
    const char *fault = OscStructure::bundleFault(data, size);
    if (!fault && depth > maxBundleDepth)
        fault = "bundles nested too deeply";
    if (fault) {
        reportLine(malformedBundleLine, fault);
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
        reportLine(malformedBundleLine, error.what());
        return false;
    }
    return true;
}

void TuioClient::handleElementMessage(const char *data, std::size_t size)
{
    if (const char *fault = OscStructure::messageFault(data, size)) {
        reportLine(malformedMessageLine, fault);
        return;
    }
    try {
        const osc::ReceivedMessage message{osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size))};
        handleMessage(message);
    } catch (const osc::Exception &error) {
        reportLine(malformedMessageLine, error.what());
    }
}

// --- TUIO messages ----------------------------------------------------------------------------------------

void TuioClient::handleMessage(const osc::ReceivedMessage &message)
{
    const char *address = message.AddressPattern();
    const bool objectProfile = std::strcmp(address, objectProfileAddress) == 0;
    if (!objectProfile && std::strcmp(address, cursorProfileAddress) != 0)
        return;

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
            if (objectProfile)
                readObjectSet(arguments);
            else
                readCursorSet(arguments);
        } else if (std::strcmp(name, aliveCommand) == 0) {
            command = Command::Alive;
            readAlive(arguments, objectProfile ? m_aliveObjectIds : m_aliveCursorIds);
        } else if (std::strcmp(name, frameCommand) == 0) {
            command = Command::Frame;
            arguments >> frameNumber;
        }
    } catch (const osc::Exception &error) {
        std::cerr << argumentErrorLine << address << argumentErrorSeparator << error.what() << std::endl;
        return;
    }

    switch (command) {
    case Command::Set:
    case Command::Alive:
    case Command::Other:
        return;
    case Command::Frame:
        (objectProfile ? m_objectCapReported : m_cursorCapReported) = false;
        if (!acceptFrame(frameNumber)) {
            // A late frame: its records are dropped and no listener hears of it.
            if (objectProfile)
                m_pendingObjects.clear();
            else
                m_pendingCursors.clear();
            return;
        }
        if (objectProfile)
            commitObjects();
        else
            commitCursors();
        return;
    }
}

void TuioClient::readCursorSet(osc::ReceivedMessageArgumentStream &arguments)
{
    CursorRecord record;
    arguments >> record.sessionId >> record.x >> record.y >> record.xSpeed >> record.ySpeed >> record.motionAccel;

    std::lock_guard lock(m_cursorMutex);
    const TuioCursor *listed = findListed<TuioCursor>(m_cursorIndex, record.sessionId);
    if (!listed) {
        // A second "set" for the same new session in one frame would add a second cursor for one finger: a
        // phantom touch that never moves and spoils gesture counts. It moves the pending new record instead.
        if (CursorRecord *pending = findPendingNew(m_pendingCursors, record.sessionId)) {
            pending->x = record.x;
            pending->y = record.y;
            return;
        }
        if (!hasRoomForRecord(m_pendingCursors.size(), m_cursorCapReported, cursorProfileAddress))
            return;
        // A new cursor starts still: the speeds of its first "set" are not used.
        m_pendingCursors.push_back(CursorRecord{RecordKind::New, record.sessionId, record.x, record.y});
        return;
    }
    const bool unchanged = record.x == listed->x() && record.y == listed->y() && record.xSpeed == listed->xSpeed()
                           && record.ySpeed == listed->ySpeed() && record.motionAccel == listed->motionAccel();
    if (unchanged || !hasRoomForRecord(m_pendingCursors.size(), m_cursorCapReported, cursorProfileAddress))
        return;
    record.kind = RecordKind::Change;
    m_pendingCursors.push_back(record);
}

void TuioClient::readObjectSet(osc::ReceivedMessageArgumentStream &arguments)
{
    ObjectRecord record;
    arguments >> record.sessionId >> record.symbolId >> record.x >> record.y >> record.angle >> record.xSpeed
        >> record.ySpeed >> record.rotationSpeed >> record.motionAccel >> record.rotationAccel;

    std::lock_guard lock(m_objectMutex);
    const TuioObject *listed = findListed<TuioObject>(m_objectIndex, record.sessionId);
    if (!listed) {
        // As for cursors: one new object per session and frame, however often the source repeats it.
        if (ObjectRecord *pending = findPendingNew(m_pendingObjects, record.sessionId)) {
            pending->symbolId = record.symbolId;
            pending->x = record.x;
            pending->y = record.y;
            pending->angle = record.angle;
            return;
        }
        if (!hasRoomForRecord(m_pendingObjects.size(), m_objectCapReported, objectProfileAddress))
            return;
        m_pendingObjects.push_back(
            ObjectRecord{RecordKind::New, record.sessionId, record.symbolId, record.x, record.y, record.angle});
        return;
    }
    const bool unchanged = record.x == listed->x() && record.y == listed->y() && record.angle == listed->angle()
                           && record.xSpeed == listed->xSpeed() && record.ySpeed == listed->ySpeed()
                           && record.rotationSpeed == listed->rotationSpeed()
                           && record.motionAccel == listed->motionAccel()
                           && record.rotationAccel == listed->rotationAccel();
    if (unchanged || !hasRoomForRecord(m_pendingObjects.size(), m_objectCapReported, objectProfileAddress))
        return;
    record.kind = RecordKind::Change;
    m_pendingObjects.push_back(record);
}

bool TuioClient::hasRoomForRecord(std::size_t pendingCount, bool &capReported, const char *address)
{
    if (pendingCount < maxPendingRecords)
        return true;
    if (!capReported) {
        std::cerr << recordCapLine << maxPendingRecords << " of " << address << std::endl;
        capReported = true;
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

bool TuioClient::acceptFrame(std::int32_t frameNumber)
{
    const TimeStamp now = TimeStamp::sessionNow();
    if (frameNumber > 0) {
        if (frameNumber > m_frameNumber)
            m_frameTime = now;
        // Slightly behind: a reordered datagram. Far behind: the source has restarted its numbering.
        if (frameNumber < m_frameNumber && m_frameNumber - frameNumber <= lateFrameWindow)
            return false;
        m_frameNumber = frameNumber;
        return true;
    }
    // Unnumbered frames are always taken; their time moves on only now and then.
    if ((now - m_frameTime).inMilliseconds() > unnumberedFrameRefreshMs)
        m_frameTime = now;
    return true;
}

// --- Cursor commit --------------------------------------------------------------------------------------------

void TuioClient::commitCursors()
{
    {
        std::lock_guard lock(m_cursorMutex);
        markUnlistedRemoved(m_cursors, m_aliveCursorIds, m_frameTime, [this](TuioCursor *cursor) {
            m_pendingCursors.push_back(CursorRecord{RecordKind::Removal, cursor->sessionId()});
            m_pendingCursors.back().listed = cursor;
        });
    }
    // Only this thread adds records, so the walk itself needs no lock.
    for (const CursorRecord &record : m_pendingCursors) {
        switch (record.kind) {
        case RecordKind::New:
            addCursor(record);
            break;
        case RecordKind::Change:
            updateCursor(record);
            break;
        case RecordKind::Removal:
            removeCursor(record.listed);
            break;
        }
    }
    m_pendingCursors.clear();
    for (TuioListener *listener : m_listeners)
        listener->frameCommitted(m_frameTime);
}

void TuioClient::addCursor(const CursorRecord &record)
{
    TuioCursor *added = nullptr;
    {
        std::lock_guard lock(m_cursorMutex);
        const std::int32_t fingerId = takeFingerId(record.x, record.y);
        added = appendListed(m_cursors, m_cursorIndex,
                             std::make_unique<TuioCursor>(m_frameTime, record.sessionId, record.x, record.y, fingerId));
    }
    for (TuioListener *listener : m_listeners)
        listener->cursorAdded(added);
}

void TuioClient::updateCursor(const CursorRecord &record)
{
    TuioCursor *listed = nullptr;
    {
        std::lock_guard lock(m_cursorMutex);
        listed = findListed<TuioCursor>(m_cursorIndex, record.sessionId);
        if (!listed)
            return; // gone since the "set": nothing to tell
        // A source that sends positions without speeds: derive the motion from the path.
        const bool derive = (record.x != listed->x() && record.xSpeed == 0.0F)
                            || (record.y != listed->y() && record.ySpeed == 0.0F);
        if (derive)
            listed->moveTo(m_frameTime, record.x, record.y);
        else
            listed->setMotion(m_frameTime, record.x, record.y, record.xSpeed, record.ySpeed, record.motionAccel);
    }
    for (TuioListener *listener : m_listeners)
        listener->cursorUpdated(listed);
}

void TuioClient::removeCursor(TuioCursor *cursor)
{
    {
        // Marked again: a change earlier in this frame may have set a motion state.
        std::lock_guard lock(m_cursorMutex);
        cursor->markRemoved(m_frameTime);
    }
    for (TuioListener *listener : m_listeners)
        listener->cursorRemoved(cursor);
    std::lock_guard lock(m_cursorMutex);
    releaseFingerId(takeListed(m_cursors, m_cursorIndex, cursor));
}

std::int32_t TuioClient::takeFingerId(float x, float y)
{
    const auto listedCount = static_cast<std::int32_t>(m_cursors.size());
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
        for (const auto &cursor : m_cursors)
            m_highestFingerId = std::max(m_highestFingerId, cursor->fingerId());
        std::erase_if(m_freeFingers,
                      [this](const std::unique_ptr<TuioCursor> &free) { return free->fingerId() > m_highestFingerId; });
    } else if (fingerId < m_highestFingerId) {
        m_freeFingers.push_back(std::move(removed));
    }
}

// --- Object commit --------------------------------------------------------------------------------------------

void TuioClient::commitObjects()
{
    {
        std::lock_guard lock(m_objectMutex);
        markUnlistedRemoved(m_objects, m_aliveObjectIds, m_frameTime, [this](TuioObject *object) {
            m_pendingObjects.push_back(ObjectRecord{RecordKind::Removal, object->sessionId()});
            m_pendingObjects.back().listed = object;
        });
    }
    for (const ObjectRecord &record : m_pendingObjects) {
        switch (record.kind) {
        case RecordKind::New:
            addObject(record);
            break;
        case RecordKind::Change:
            updateObject(record);
            break;
        case RecordKind::Removal:
            removeObject(record.listed);
            break;
        }
    }
    m_pendingObjects.clear();
    for (TuioListener *listener : m_listeners)
        listener->frameCommitted(m_frameTime);
}

void TuioClient::addObject(const ObjectRecord &record)
{
    TuioObject *added = nullptr;
    {
        std::lock_guard lock(m_objectMutex);
        added = appendListed(m_objects, m_objectIndex,
                             std::make_unique<TuioObject>(m_frameTime, record.sessionId, record.x, record.y,
                                                          record.symbolId, record.angle));
    }
    for (TuioListener *listener : m_listeners)
        listener->objectAdded(added);
}

void TuioClient::updateObject(const ObjectRecord &record)
{
    TuioObject *listed = nullptr;
    {
        std::lock_guard lock(m_objectMutex);
        listed = findListed<TuioObject>(m_objectIndex, record.sessionId);
        if (!listed)
            return;
        const bool derive = (record.x != listed->x() && record.xSpeed == 0.0F)
                            || (record.y != listed->y() && record.ySpeed == 0.0F);
        if (derive)
            listed->moveTo(m_frameTime, record.x, record.y, record.angle);
        else
            listed->setMotion(m_frameTime, record.x, record.y, record.angle, record.xSpeed, record.ySpeed,
                              record.rotationSpeed, record.motionAccel, record.rotationAccel);
    }
    for (TuioListener *listener : m_listeners)
        listener->objectUpdated(listed);
}

void TuioClient::removeObject(TuioObject *object)
{
    {
        std::lock_guard lock(m_objectMutex);
        object->markRemoved(m_frameTime);
    }
    for (TuioListener *listener : m_listeners)
        listener->objectRemoved(object);
    std::lock_guard lock(m_objectMutex);
    takeListed(m_objects, m_objectIndex, object); // objects keep no ids: the record goes
}

} // namespace TUIO
