#include "tuio/TuioClient.h"

#include "tuio/OscStructure.h"
#include "tuio/TuioListener.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <type_traits>
#include <utility>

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
constexpr const char *sourceCapLine = "too many TUIO sources, dropping what comes from ";

constexpr const char *objectProfileAddress = "/tuio/2Dobj";
constexpr const char *cursorProfileAddress = "/tuio/2Dcur";
constexpr const char *setCommand = "set";
constexpr const char *aliveCommand = "alive";
constexpr const char *frameCommand = "fseq";
constexpr const char *sourceCommand = "source";

constexpr int highestPort = 65535;
// One byte more than the largest datagram, so that nothing is ever cut unseen.
constexpr std::size_t receiveBufferBytes = UdpReceiver::maxDatagramBytes + 1;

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
// Sources and senders the client keeps apart at once: far above any real set of trackers, so that a sender
// that makes up a new name or port for every datagram cannot make the client hold ever more. A source with
// touches down is never forgotten; one without is, when room is needed.
constexpr std::size_t maxSources = 64;
constexpr std::size_t maxSenders = 1024;
// How often, at most and at least, the receive loop looks for silent sources while nothing arrives.
constexpr std::int32_t silenceCheckDivisor = 4; // checks per timeout
constexpr std::int32_t shortestSilenceCheckMs = 10;
constexpr std::int32_t longestSilenceCheckMs = 1000;
constexpr int sourceIdBits = 32;
constexpr int endpointPortBits = 16;
// Frames per second are counted over this window, from at most this many of the newest frames' times (a
// flood beyond it shows as that many a second).
constexpr std::int64_t frameRateWindowMs = 1000;
constexpr std::size_t frameRateSamples = 8192;
constexpr std::int64_t millisecondsPerSecond = 1000;
constexpr std::int64_t microsecondsPerMillisecond = 1000;
// TUIO sources do not nest bundles at all; the limit bounds the recursion on hostile input.
constexpr int maxBundleDepth = 16;
constexpr int datagramBundleDepth = 1;

// What a "set" read from the network may not carry: a NaN or an infinity reaches every listener and poisons
// whatever sums it (the gesture scores), so the message is refused like one with a wrong argument type. One
// check serves both profiles: a cursor's record leaves the object fields at 0.
template<typename Record>
void requireFinite(const Record &record)
{
    const std::pair<float, const char *> fields[] = {
        {record.x, "non-finite x"},
        {record.y, "non-finite y"},
        {record.angle, "non-finite angle"},
        {record.xSpeed, "non-finite x speed"},
        {record.ySpeed, "non-finite y speed"},
        {record.rotationSpeed, "non-finite rotation speed"},
        {record.motionAccel, "non-finite motion acceleration"},
        {record.rotationAccel, "non-finite rotation acceleration"},
    };
    for (const auto &[value, reason] : fields) {
        if (!std::isfinite(value))
            throw osc::Exception(reason);
    }
}

template<typename Entity, typename Index>
Entity *findListed(const Index &index, std::uint64_t key)
{
    const auto it = index.find(key);
    return it == index.end() ? nullptr : it->second->entity.get();
}

template<typename Entity, typename List, typename Index>
Entity *appendListed(List &list, Index &index, std::uint64_t key, std::uint32_t source, std::unique_ptr<Entity> entity)
{
    Entity *added = entity.get();
    list.push_back({source, std::move(entity)});
    index.emplace(key, std::prev(list.end()));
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
std::unique_ptr<Entity> takeListed(List &list, Index &index, std::uint64_t key, const Entity *entity)
{
    const auto it = index.find(key);
    if (it == index.end() || it->second->entity.get() != entity)
        return nullptr;
    std::unique_ptr<Entity> owned = std::move(it->second->entity);
    list.erase(it->second);
    index.erase(it);
    return owned;
}

template<typename List>
void markUnlistedRemoved(const List &list, std::uint32_t source, std::vector<std::int32_t> &aliveIds,
                         TimeStamp frameTime, auto &&appendRemoval)
{
    // Sorted in place (their order means nothing) and searched: thousands of listed entities against
    // thousands of alive ids stay cheap, and no frame allocates.
    std::sort(aliveIds.begin(), aliveIds.end());
    for (const auto &listed : list) {
        if (listed.source == source
            && !std::binary_search(aliveIds.begin(), aliveIds.end(), listed.entity->sessionId())) {
            listed.entity->markRemoved(frameTime);
            appendRemoval(listed.entity.get());
        }
    }
}

float distance(const TuioPoint &point, float x, float y)
{
    const float dx = point.x() - x;
    const float dy = point.y() - y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

TuioClient::TuioClient()
    : m_faults(std::cerr)
{
}

TuioClient::TuioClient(int port, const std::string &listenAddress)
    : TuioClient()
{
    std::uint32_t address = 0;
    std::string error;
    if (port < 0 || port > highestPort || (!listenAddress.empty() && !Endpoint::parseAddress(listenAddress, address))
        || !m_receiver.bind(address, port, error)) {
        FaultReporter::writeLine(std::cerr, bindFailureLine + std::to_string(port));
        return;
    }
    std::cout << listeningLine << m_receiver.port() << std::endl;
}

TuioClient::~TuioClient()
{
    // Wake, join, then destroy: closing the socket while its loop runs would pull it from under the receive.
    stop();
}

void TuioClient::addListener(TuioListener *listener)
{
    m_listeners.push_back(listener);
}

bool TuioClient::setAllowedSenders(const std::vector<std::string> &addresses)
{
    std::vector<std::uint32_t> allowed;
    for (const std::string &text : addresses) {
        std::uint32_t address = 0;
        if (!Endpoint::parseAddress(text, address))
            return false;
        allowed.push_back(address);
    }
    std::sort(allowed.begin(), allowed.end());
    m_allowedSenders = std::move(allowed);
    return true;
}

void TuioClient::setSourceTimeout(int milliseconds)
{
    m_sourceTimeoutMs = std::max(milliseconds, 0);
}

void TuioClient::start(bool runOnCallerThread)
{
    if (!m_receiver.isBound())
        return;
    {
        std::lock_guard lock(m_loopMutex);
        if (m_loopState != LoopState::Idle)
            return;
        // The last stop shut the socket down.
        std::string error;
        if (!m_receiver.rearm(error)) {
            FaultReporter::writeLine(std::cerr, bindFailureLine + std::to_string(m_receiver.port()));
            return;
        }
        if (m_sourceTimeoutMs > 0)
            m_receiver.setReceiveTimeout(std::clamp(m_sourceTimeoutMs / silenceCheckDivisor, shortestSilenceCheckMs,
                                                    longestSilenceCheckMs));
        TimeStamp::startSession();
        for (Source &source : m_sources) {
            source.cursorFrame.frameTime = TimeStamp();
            source.objectFrame.frameTime = TimeStamp();
        }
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
    if (!m_receiver.isBound()) {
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
            m_receiver.wake();
            m_stopFromListener = true;
            return;
        }
        // The wake holds even when the receiving thread has not reached its receive yet.
        m_receiver.wake();
        m_loopEnded.wait(lock, [this] { return m_loopState != LoopState::Running; });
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
    m_datagram.resize(receiveBufferBytes);
    for (;;) {
        int size = 0;
        Endpoint sender;
        std::string error;
        const UdpReceiver::Outcome outcome = m_receiver.receive(m_datagram.data(), m_datagram.size(), size, sender, error);
        if (outcome == UdpReceiver::Outcome::Woken)
            break;
        if (outcome == UdpReceiver::Outcome::TimedOut) {
            releaseSilentSources();
            continue;
        }
        if (outcome == UdpReceiver::Outcome::Failed) {
            FaultReporter::writeLine(std::cerr, receiveFailureLine + error);
            break;
        }
        try {
            onPacket(m_datagram.data(), size, sender);
        } catch (const std::exception &failure) {
            // onPacket catches what bad input throws; this keeps anything else (out of memory) from ending
            // the thread with the program.
            FaultReporter::writeLine(std::cerr, receiveFailureLine + std::string(failure.what()));
            break;
        }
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
    std::lock_guard lock(profile.mutex);
    profile.list.clear();
    profile.index.clear();
    if constexpr (std::is_same_v<Entity, TuioCursor>) {
        m_freeFingers.clear();
        m_highestFingerId = -1;
    }
}

void TuioClient::dropRecords()
{
    dropProfile(m_cursors);
    dropProfile(m_objects);
    // Sources keep their frame numbers, but an unfinished frame of this run must not be committed after a
    // restart.
    for (Source &source : m_sources) {
        for (FrameState *frame : {&source.cursorFrame, &source.objectFrame}) {
            frame->pending.clear();
            frame->aliveIds.clear();
            frame->capReported = false;
            frame->listedCount = 0;
        }
    }
}

namespace {

template<typename Entity, typename Profile>
std::vector<Entity> copyListed(const Profile &profile)
{
    std::lock_guard lock(profile.mutex);
    std::vector<Entity> copies;
    copies.reserve(profile.list.size());
    for (const auto &listed : profile.list)
        copies.push_back(*listed.entity);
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

void TuioClient::onPacket(const char *data, int size)
{
    processDatagram(data, size, Endpoint{}, false);
}

void TuioClient::onPacket(const char *data, int size, const Endpoint &sender)
{
    if (!m_allowedSenders.empty() && !std::binary_search(m_allowedSenders.begin(), m_allowedSenders.end(), sender.address)) {
        m_droppedSenderDatagrams.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    processDatagram(data, size, sender, true);
}

void TuioClient::processDatagram(const char *data, int size, const Endpoint &sender, bool fromNetwork)
{
    if (m_datagramTap)
        m_datagramTap(data, size, sender);
    m_frameInDatagram = false;
    m_faults.beginDatagram();
    if (m_sourceTimeoutMs > 0)
        releaseSilentSources();
    m_currentEndpoint = endpointKey(sender);
    m_currentSource = sourceFor(sender);
    if (m_currentSource == noSource) {
        m_faults.fault({sourceCapLine, sender.toString()});
        m_faults.endDatagram();
        return;
    }
    const std::size_t length = size > 0 ? static_cast<std::size_t>(size) : 0;
    const bool isBundle = length > 0 && data[0] == '#';
    try {
        if (isBundle)
            handleBundle(data, length, datagramBundleDepth);
        else
            handleElementMessage(data, length);
    } catch (const osc::Exception &error) {
        // The inner levels catch what they expect; this keeps anything else from ending the receive loop.
        m_faults.fault({isBundle ? malformedBundleLine : malformedMessageLine, error.what()});
    }
    m_faults.endDatagram();
    noteDatagramForStatus(sender, fromNetwork);
}

namespace {

// The TimeStamp clock in 64-bit milliseconds: a 32-bit count would wrap after 24.8 days of uptime.
std::int64_t systemMilliseconds()
{
    const TimeStamp now = TimeStamp::systemNow();
    return std::int64_t{now.seconds()} * millisecondsPerSecond + now.microseconds() / microsecondsPerMillisecond;
}

} // namespace

void TuioClient::noteDatagramForStatus(const Endpoint &sender, bool fromNetwork)
{
    if (fromNetwork)
        m_lastSender.store(endpointKey(sender) + 1, std::memory_order_relaxed);
    const bool sourceChanged = m_currentSource != m_statusSource;
    if (!m_frameInDatagram && !sourceChanged)
        return;
    // Once per datagram with a frame, and never for the rest: the lock is not taken per message.
    std::lock_guard lock(m_statusMutex);
    if (sourceChanged) {
        m_statusSource = m_currentSource;
        const Source &source = m_sources[m_currentSource];
        m_statusSourceName = source.named ? source.label : std::string();
    }
    if (m_frameInDatagram) {
        if (m_frameTimesMs.empty())
            m_frameTimesMs.resize(frameRateSamples);
        m_newestFrame = (m_newestFrame + 1) % frameRateSamples;
        m_frameTimesMs[m_newestFrame] = systemMilliseconds();
        m_frameTimeCount = std::min(m_frameTimeCount + 1, frameRateSamples);
    }
}

void TuioClient::setDatagramTap(DatagramTap tap)
{
    m_datagramTap = std::move(tap);
}

TuioClient::Status TuioClient::status() const
{
    Status status;
    if (const std::uint64_t sender = m_lastSender.load(std::memory_order_relaxed); sender != 0) {
        const std::uint64_t key = sender - 1;
        status.sender = Endpoint{static_cast<std::uint32_t>(key >> endpointPortBits),
                                 static_cast<std::uint16_t>(key & ((1U << endpointPortBits) - 1))}
                            .toString();
    }
    {
        std::lock_guard lock(m_cursors.mutex);
        status.cursors = static_cast<int>(m_cursors.list.size());
    }
    {
        std::lock_guard lock(m_objects.mutex);
        status.objects = static_cast<int>(m_objects.list.size());
    }
    status.lateFrames = m_lateFrames.load(std::memory_order_relaxed);
    status.malformedDatagrams = m_faults.faultyDatagrams();
    status.droppedSenderDatagrams = m_droppedSenderDatagrams.load(std::memory_order_relaxed);

    const std::int64_t now = systemMilliseconds();
    std::lock_guard lock(m_statusMutex);
    status.source = m_statusSourceName;
    if (m_frameTimeCount > 0) {
        status.msSinceLastFrame = now - m_frameTimesMs[m_newestFrame];
        // Newest first, until one is older than the window.
        std::int64_t recent = 0;
        for (std::size_t i = 0; i < m_frameTimeCount; ++i) {
            const std::size_t at = (m_newestFrame + frameRateSamples - i) % frameRateSamples;
            if (now - m_frameTimesMs[at] >= frameRateWindowMs)
                break;
            ++recent;
        }
        status.framesPerSecond = static_cast<double>(recent * millisecondsPerSecond) / static_cast<double>(frameRateWindowMs);
    }
    return status;
}

bool TuioClient::handleBundle(const char *data, std::size_t size, int depth)
{
    const char *fault = OscStructure::bundleFault(data, size);
    if (!fault && depth > maxBundleDepth)
        fault = "bundles nested too deeply";
    if (fault) {
        m_faults.fault({malformedBundleLine, fault});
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
        m_faults.fault({malformedBundleLine, error.what()});
        return false;
    }
    return true;
}

void TuioClient::handleElementMessage(const char *data, std::size_t size)
{
    if (const char *fault = OscStructure::messageFault(data, size)) {
        m_faults.fault({malformedMessageLine, fault});
        return;
    }
    try {
        const osc::ReceivedMessage message{osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size))};
        handleMessage(message);
    } catch (const osc::Exception &error) {
        m_faults.fault({malformedMessageLine, error.what()});
    }
}

// --- What differs between the profiles -----------------------------------------------------------------------

template<>
struct TuioClient::Rules<TuioCursor>
{
    static constexpr const char *address = cursorProfileAddress;
    static FrameState &frameOf(Source &source) { return source.cursorFrame; }

    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        arguments >> record.sessionId >> record.x >> record.y >> record.xSpeed >> record.ySpeed >> record.motionAccel;
        requireFinite(record);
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
    static FrameState &frameOf(Source &source) { return source.objectFrame; }

    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        arguments >> record.sessionId >> record.symbolId >> record.x >> record.y >> record.angle >> record.xSpeed
            >> record.ySpeed >> record.rotationSpeed >> record.motionAccel >> record.rotationAccel;
        requireFinite(record);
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
    enum class Command { Set, Alive, Frame, Source, Other };
    Command command = Command::Other;
    std::int32_t frameNumber = 0;
    const char *sourceName = nullptr;
    // Every argument is read before anything changes, so a faulty message changes nothing (but an "alive"
    // keeps the ids read before the fault).
    try {
        osc::ReceivedMessageArgumentStream arguments = message.ArgumentStream();
        FrameState &frame = Rules<Entity>::frameOf(m_sources[m_currentSource]);
        const char *name = nullptr;
        arguments >> name;
        if (std::strcmp(name, setCommand) == 0) {
            command = Command::Set;
            readSet(profile, frame, arguments);
        } else if (std::strcmp(name, aliveCommand) == 0) {
            command = Command::Alive;
            readAlive(arguments, frame.aliveIds);
        } else if (std::strcmp(name, frameCommand) == 0) {
            command = Command::Frame;
            arguments >> frameNumber;
        } else if (std::strcmp(name, sourceCommand) == 0) {
            command = Command::Source;
            arguments >> sourceName;
        }
    } catch (const osc::Exception &error) {
        m_faults.fault({argumentErrorLine, Rules<Entity>::address, argumentErrorSeparator, error.what()});
        return;
    }

    switch (command) {
    case Command::Set:
    case Command::Alive:
    case Command::Other:
        return;
    case Command::Source:
        nameCurrentSource(sourceName);
        return;
    case Command::Frame: {
        FrameState &frame = Rules<Entity>::frameOf(m_sources[m_currentSource]);
        frame.capReported = false;
        if (!acceptFrame(frame, frameNumber, TimeStamp::sessionNow())) {
            // A late frame: its records are dropped and no listener hears of it.
            frame.pending.clear();
            m_lateFrames.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_frameInDatagram = true;
        commit(profile, m_currentSource);
        return;
    }
    }
}

template<typename Entity>
void TuioClient::readSet(Profile<Entity> &profile, FrameState &frame, osc::ReceivedMessageArgumentStream &arguments)
{
    FrameRecord record = Rules<Entity>::read(arguments);

    // No lock: only this thread changes the list, and other threads only read it.
    const Entity *listed = findListed<Entity>(profile.index, entityKey(m_currentSource, record.sessionId));
    if (!listed) {
        // A second "set" for the same new session in one frame would add a second entity for one finger or
        // marker: a phantom touch that never moves and spoils gesture counts. It renews the pending record.
        if (FrameRecord *pending = findPendingNew(frame.pending, record.sessionId)) {
            Rules<Entity>::renew(*pending, record);
            return;
        }
        if (hasRoomForRecord<Entity>(frame))
            frame.pending.push_back(Rules<Entity>::fresh(record));
        return;
    }
    if (Rules<Entity>::unchanged(*listed, record) || !hasRoomForRecord<Entity>(frame))
        return;
    record.kind = RecordKind::Change;
    frame.pending.push_back(record);
}

template<typename Entity>
bool TuioClient::hasRoomForRecord(FrameState &frame)
{
    if (frame.pending.size() < maxPendingRecords)
        return true;
    if (!frame.capReported) {
        m_faults.fault({recordCapLine, std::to_string(maxPendingRecords), " of ", Rules<Entity>::address});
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
void TuioClient::commit(Profile<Entity> &profile, SourceId source)
{
    FrameState &frame = Rules<Entity>::frameOf(m_sources[source]);
    {
        std::lock_guard lock(profile.mutex);
        markUnlistedRemoved(profile.list, source, frame.aliveIds, frame.frameTime, [&frame](Entity *entity) {
            frame.pending.push_back(FrameRecord{RecordKind::Removal, entity->sessionId()});
            frame.pending.back().listed = entity;
        });
    }
    // Only this thread adds records, so the walk itself needs no lock.
    for (const FrameRecord &record : frame.pending) {
        switch (record.kind) {
        case RecordKind::New:
            add(profile, source, record);
            break;
        case RecordKind::Change:
            update(profile, source, record);
            break;
        case RecordKind::Removal:
            remove(profile, source, static_cast<Entity *>(record.listed));
            break;
        }
    }
    frame.pending.clear();
    for (TuioListener *listener : m_listeners)
        listener->frameCommitted(frame.frameTime);
}

template<typename Entity>
void TuioClient::add(Profile<Entity> &profile, SourceId source, const FrameRecord &record)
{
    FrameState &frame = Rules<Entity>::frameOf(m_sources[source]);
    Entity *added = nullptr;
    {
        std::lock_guard lock(profile.mutex);
        std::int32_t fingerId = -1;
        if constexpr (std::is_same_v<Entity, TuioCursor>)
            fingerId = takeFingerId(record.x, record.y);
        added = appendListed(profile.list, profile.index, entityKey(source, record.sessionId), source,
                             Rules<Entity>::make(frame.frameTime, record, fingerId));
    }
    ++frame.listedCount;
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::added(listener, added);
}

template<typename Entity>
void TuioClient::update(Profile<Entity> &profile, SourceId source, const FrameRecord &record)
{
    const TimeStamp frameTime = Rules<Entity>::frameOf(m_sources[source]).frameTime;
    Entity *listed = nullptr;
    {
        std::lock_guard lock(profile.mutex);
        listed = findListed<Entity>(profile.index, entityKey(source, record.sessionId));
        if (!listed)
            return; // gone since the "set": nothing to tell
        // A source that sends positions without speeds: derive the motion from the path.
        const bool derive = (record.x != listed->x() && record.xSpeed == 0.0F)
                            || (record.y != listed->y() && record.ySpeed == 0.0F);
        if (derive)
            Rules<Entity>::moveTo(*listed, frameTime, record);
        else
            Rules<Entity>::setMotion(*listed, frameTime, record);
    }
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::updated(listener, listed);
}

template<typename Entity>
void TuioClient::remove(Profile<Entity> &profile, SourceId source, Entity *entity)
{
    FrameState &frame = Rules<Entity>::frameOf(m_sources[source]);
    {
        // Marked again: a change earlier in this frame may have set a motion state.
        std::lock_guard lock(profile.mutex);
        entity->markRemoved(frame.frameTime);
    }
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::removed(listener, entity);
    std::lock_guard lock(profile.mutex);
    std::unique_ptr<Entity> owned = takeListed(profile.list, profile.index, entityKey(source, entity->sessionId()), entity);
    if (owned)
        --frame.listedCount;
    // Objects keep no ids: their record goes.
    if constexpr (std::is_same_v<Entity, TuioCursor>)
        releaseFingerId(std::move(owned));
}

// --- Sources --------------------------------------------------------------------------------------------------

std::uint64_t TuioClient::endpointKey(const Endpoint &sender)
{
    return (std::uint64_t{sender.address} << endpointPortBits) | sender.port;
}

std::uint64_t TuioClient::entityKey(SourceId source, std::int32_t sessionId)
{
    return (std::uint64_t{source} << sourceIdBits) | static_cast<std::uint32_t>(sessionId);
}

bool TuioClient::isIdle(SourceId id) const
{
    const Source &source = m_sources[id];
    return source.cursorFrame.listedCount == 0 && source.objectFrame.listedCount == 0;
}

TuioClient::SourceId TuioClient::sourceFor(const Endpoint &sender)
{
    const std::uint64_t key = endpointKey(sender);
    if (const auto it = m_endpointSources.find(key); it != m_endpointSources.end())
        return it->second;
    if (m_endpointSources.size() >= maxSenders) {
        // Forget the senders whose sources hold nothing: a sender that sends from ever new ports must not
        // make the table grow.
        std::vector<SourceId> forgotten;
        std::erase_if(m_endpointSources, [&](const auto &entry) {
            const bool idle = isIdle(entry.second);
            if (idle)
                forgotten.push_back(entry.second);
            return idle;
        });
        for (SourceId id : forgotten)
            freeSourceIfUnused(id);
        if (m_endpointSources.size() >= maxSenders)
            return noSource;
    }
    const SourceId id = newSource(sender.toString(), false);
    if (id != noSource)
        m_endpointSources.emplace(key, id);
    return id;
}

TuioClient::SourceId TuioClient::newSource(std::string label, bool named)
{
    SourceId id = noSource;
    for (SourceId slot = 0; slot < m_sources.size() && id == noSource; ++slot) {
        if (!m_sources[slot].inUse)
            id = slot;
    }
    if (id == noSource && m_sources.size() < maxSources) {
        id = static_cast<SourceId>(m_sources.size());
        m_sources.emplace_back();
    }
    if (id == noSource) {
        // Full: forget a source without touches, with everything that points to it.
        for (SourceId slot = 0; slot < m_sources.size() && id == noSource; ++slot) {
            if (isIdle(slot))
                id = slot;
        }
        if (id == noSource)
            return noSource;
        if (m_sources[id].named)
            m_namedSources.erase(m_sources[id].label);
        std::erase_if(m_endpointSources, [id](const auto &entry) { return entry.second == id; });
    }
    if (id == m_statusSource)
        m_statusSource = noSource; // the slot's name changes
    m_sources[id] = Source{};
    m_sources[id].inUse = true;
    m_sources[id].named = named;
    m_sources[id].label = std::move(label);
    return id;
}

void TuioClient::nameCurrentSource(const std::string &name)
{
    SourceId id = noSource;
    if (const auto it = m_namedSources.find(name); it != m_namedSources.end()) {
        id = it->second;
    } else {
        id = newSource(name, true);
        if (id == noSource) {
            m_faults.fault({sourceCapLine, name});
            return;
        }
        m_namedSources.emplace(name, id);
    }
    const SourceId previous = m_currentSource;
    m_currentSource = id;
    // The sender's later datagrams belong to this source too, also when they leave the name out.
    m_endpointSources[m_currentEndpoint] = id;
    if (previous != id)
        freeSourceIfUnused(previous);
}

void TuioClient::freeSourceIfUnused(SourceId id)
{
    if (id >= m_sources.size() || !m_sources[id].inUse || m_sources[id].named || !isIdle(id))
        return;
    for (const auto &entry : m_endpointSources) {
        if (entry.second == id)
            return;
    }
    m_sources[id] = Source{};
}

void TuioClient::releaseSilentSources()
{
    if (m_sourceTimeoutMs <= 0)
        return;
    const TimeStamp now = TimeStamp::sessionNow();
    for (SourceId id = 0; id < m_sources.size(); ++id) {
        if (!m_sources[id].inUse || isIdle(id))
            continue;
        releaseIfSilent(m_cursors, id, now);
        releaseIfSilent(m_objects, id, now);
    }
}

template<typename Entity>
void TuioClient::releaseIfSilent(Profile<Entity> &profile, SourceId id, TimeStamp now)
{
    const Source &source = m_sources[id];
    FrameState &frame = Rules<Entity>::frameOf(m_sources[id]);
    if (frame.listedCount == 0)
        return;
    // Silent: no frame of either profile for the whole timeout.
    for (const FrameState *heard : {&source.cursorFrame, &source.objectFrame}) {
        if (heard->anyAccepted && (now - heard->acceptedAt).inMilliseconds() < m_sourceTimeoutMs)
            return;
    }
    // As if the source had sent an empty alive list now.
    frame.aliveIds.clear();
    frame.pending.clear();
    frame.frameTime = now;
    commit(profile, id);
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
            m_highestFingerId = std::max(m_highestFingerId, cursor.entity->fingerId());
        std::erase_if(m_freeFingers,
                      [this](const std::unique_ptr<TuioCursor> &free) { return free->fingerId() > m_highestFingerId; });
    } else if (fingerId < m_highestFingerId) {
        m_freeFingers.push_back(std::move(removed));
    }
}

} // namespace TUIO
