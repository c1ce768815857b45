#include "tuio/TuioClient.h"

#include "tuio/OscStructure.h"
#include "tuio/OscTimeTag.h"
#include "tuio/TuioListener.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <chrono>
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

// How often, at most and at least, the receive loop looks for silent sources while nothing arrives.
constexpr std::int32_t silenceCheckDivisor = 4; // checks per timeout
constexpr std::int32_t shortestSilenceCheckMs = 10;
constexpr std::int32_t longestSilenceCheckMs = 1000;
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
// check serves every profile: a record leaves the fields its profile has not at 0.
void requireFinite(const FrameRecord &record)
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

template<typename Clock>
std::int64_t microsecondsNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// The TimeStamp clock in 64-bit milliseconds: a 32-bit count would wrap after 24.8 days of uptime.
std::int64_t systemMilliseconds()
{
    const TimeStamp now = TimeStamp::systemNow();
    return std::int64_t{now.seconds()} * millisecondsPerSecond + now.microseconds() / microsecondsPerMillisecond;
}

} // namespace

// --- What differs between the profiles -----------------------------------------------------------------------

template<>
struct TuioClient::Rules<TuioCursor>
{
    static constexpr const char *address = cursorProfileAddress;
    static constexpr bool isCursor = true;
    static FrameAssembly &frameOf(SourceTable::Source &source) { return source.cursorFrame; }

    static FrameRecord read(osc::ReceivedMessageArgumentStream &arguments)
    {
        FrameRecord record;
        arguments >> record.sessionId >> record.x >> record.y >> record.xSpeed >> record.ySpeed >> record.motionAccel;
        requireFinite(record);
        return record;
    }
    // A new cursor starts still: the speeds of its first "set" are not used.
    static FrameRecord fresh(const FrameRecord &set)
    {
        return FrameRecord{FrameRecord::Kind::New, set.sessionId, 0, set.x, set.y};
    }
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
    static constexpr bool isCursor = false;
    static FrameAssembly &frameOf(SourceTable::Source &source) { return source.objectFrame; }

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
        return FrameRecord{FrameRecord::Kind::New, set.sessionId, set.symbolId, set.x, set.y, set.angle};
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

// --- Life cycle ---------------------------------------------------------------------------------------------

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
    return m_sources.setAllowedSenders(addresses);
}

void TuioClient::setSourceTimeout(int milliseconds)
{
    m_sourceTimeoutMs = std::max(milliseconds, 0);
}

void TuioClient::setDatagramTap(std::function<void(const char *data, int size)> tap)
{
    m_datagramTap = std::move(tap);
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
        for (SourceId id = 0; id < m_sources.size(); ++id) {
            m_sources[id].cursorFrame.restartClock();
            m_sources[id].objectFrame.restartClock();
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

void TuioClient::dropRecords()
{
    {
        std::lock_guard lock(m_cursors.mutex());
        m_cursors.clear();
        m_fingerIds.clear();
    }
    {
        std::lock_guard lock(m_objects.mutex());
        m_objects.clear();
    }
    // Sources keep their frame numbers, but an unfinished frame of this run must not be committed after a
    // restart.
    m_sources.clearFrames();
}

std::vector<TuioCursor> TuioClient::cursors() const
{
    std::lock_guard lock(m_cursors.mutex());
    return m_cursors.copies();
}

std::vector<TuioObject> TuioClient::objects() const
{
    std::lock_guard lock(m_objects.mutex());
    return m_objects.copies();
}

// --- From datagram to message ---------------------------------------------------------------------------

void TuioClient::onPacket(const char *data, int size)
{
    m_arrival = Arrival{};
    processDatagram(data, size, Endpoint{}, false);
}

void TuioClient::onPacket(const char *data, int size, std::int64_t arrivalUs, std::int64_t arrivalWallUs)
{
    m_arrival = Arrival{true, arrivalUs, arrivalWallUs, std::nullopt};
    processDatagram(data, size, Endpoint{}, false);
}

void TuioClient::onPacket(const char *data, int size, const Endpoint &sender)
{
    if (!m_sources.allows(sender.address)) {
        m_droppedSenderDatagrams.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_arrival = Arrival{true, microsecondsNow<std::chrono::steady_clock>(),
                        microsecondsNow<std::chrono::system_clock>(), std::nullopt};
    processDatagram(data, size, sender, true);
}

void TuioClient::processDatagram(const char *data, int size, const Endpoint &sender, bool fromNetwork)
{
    if (m_datagramTap)
        m_datagramTap(data, size);
    m_frameInDatagram = false;
    m_faults.beginDatagram();
    if (m_sourceTimeoutMs > 0)
        releaseSilentSources();
    m_currentSender = sender;
    m_currentSource = m_sources.sourceFor(sender);
    if (m_currentSource == SourceTable::noSource) {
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

bool TuioClient::handleBundle(const char *data, std::size_t size, int depth)
{
    const char *fault = OscStructure::bundleFault(data, size);
    if (!fault && depth > maxBundleDepth)
        fault = "bundles nested too deeply";
    if (fault) {
        m_faults.fault({malformedBundleLine, fault});
        return false;
    }
    // A message's time is its innermost bundle's; an enclosing bundle's applies again after this one.
    const std::optional<std::int64_t> enclosingTimeTag = m_arrival.timeTagUs;
    bool sound = true;
    try {
        const osc::ReceivedBundle bundle{osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size))};
        m_arrival.timeTagUs = unixMicrosecondsOf(bundle.TimeTag());
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            const auto elementSize = static_cast<std::size_t>(element->Size());
            // A bad nested bundle ends the walk of this bundle only; an enclosing one goes on.
            if (elementSize > 0 && element->Contents()[0] == '#') {
                if (!handleBundle(element->Contents(), elementSize, depth + 1))
                    break;
            } else {
                handleElementMessage(element->Contents(), elementSize);
            }
        }
    } catch (const osc::Exception &error) {
        m_faults.fault({malformedBundleLine, error.what()});
        sound = false;
    }
    m_arrival.timeTagUs = enclosingTimeTag;
    return sound;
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
void TuioClient::handleProfileMessage(EntityTable<Entity> &table, const osc::ReceivedMessage &message)
{
    enum class Command { Set, Alive, Frame, Source, Other };
    Command command = Command::Other;
    std::int32_t frameNumber = 0;
    const char *sourceName = nullptr;
    // Every argument is read before anything changes, so a faulty message changes nothing (but an "alive"
    // keeps the ids read before the fault).
    try {
        osc::ReceivedMessageArgumentStream arguments = message.ArgumentStream();
        FrameAssembly &frame = Rules<Entity>::frameOf(m_sources[m_currentSource]);
        const char *name = nullptr;
        arguments >> name;
        if (std::strcmp(name, setCommand) == 0) {
            command = Command::Set;
            readSet(table, frame, arguments);
        } else if (std::strcmp(name, aliveCommand) == 0) {
            command = Command::Alive;
            readAlive(arguments, frame.aliveIds());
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
    case Command::Source: {
        const SourceId named = m_sources.nameSource(sourceName, m_currentSender, m_currentSource);
        if (named == SourceTable::noSource)
            m_faults.fault({sourceCapLine, sourceName});
        else
            m_currentSource = named;
        return;
    }
    case Command::Frame:
        if (!Rules<Entity>::frameOf(m_sources[m_currentSource]).accept(frameNumber, TimeStamp::sessionNow())) {
            // A late frame: its records are dropped and no listener hears of it.
            m_lateFrames.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_frameInDatagram = true;
        commit(table, m_currentSource);
        return;
    }
}

template<typename Entity>
void TuioClient::readSet(EntityTable<Entity> &table, FrameAssembly &frame, osc::ReceivedMessageArgumentStream &arguments)
{
    FrameRecord record = Rules<Entity>::read(arguments);
    const auto hasRoom = [this, &frame] {
        if (frame.hasRoom())
            return true;
        if (frame.overflowed())
            m_faults.fault({recordCapLine, std::to_string(FrameAssembly::maxPendingRecords), " of ", Rules<Entity>::address});
        return false;
    };

    // No lock: only this thread changes the list, and other threads only read it.
    const Entity *listed = table.find(m_currentSource, record.sessionId);
    if (!listed) {
        // A second "set" for the same new session in one frame would add a second entity for one finger or
        // marker: a phantom touch that never moves and spoils gesture counts. It renews the pending record.
        if (FrameRecord *pending = frame.pendingNew(record.sessionId)) {
            Rules<Entity>::renew(*pending, record);
            return;
        }
        if (hasRoom())
            frame.pending().push_back(Rules<Entity>::fresh(record));
        return;
    }
    if (Rules<Entity>::unchanged(*listed, record) || !hasRoom())
        return;
    record.kind = FrameRecord::Kind::Change;
    frame.pending().push_back(record);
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

// --- Frame commit ---------------------------------------------------------------------------------------------

template<typename Entity>
void TuioClient::commit(EntityTable<Entity> &table, SourceId source)
{
    FrameAssembly &frame = Rules<Entity>::frameOf(m_sources[source]);
    {
        std::lock_guard lock(table.mutex());
        table.markUnlisted(source, frame.aliveIds(), frame.frameTime(), [&frame](Entity *entity) {
            FrameRecord removal{FrameRecord::Kind::Removal, entity->sessionId()};
            removal.listed = entity;
            frame.pending().push_back(removal);
        });
    }
    // Only this thread adds records, so the walk itself needs no lock.
    for (const FrameRecord &record : frame.pending()) {
        switch (record.kind) {
        case FrameRecord::Kind::New:
            add(table, source, record);
            break;
        case FrameRecord::Kind::Change:
            update(table, source, record);
            break;
        case FrameRecord::Kind::Removal:
            remove(table, source, static_cast<Entity *>(record.listed));
            break;
        }
    }
    frame.clearPending();
    if (!m_arrival.known) {
        m_arrival.known = true;
        m_arrival.steadyUs = microsecondsNow<std::chrono::steady_clock>();
        m_arrival.wallUs = microsecondsNow<std::chrono::system_clock>();
    }
    const TuioFrameInfo info{m_sources[source].label, frame.frameNumber(), Rules<Entity>::isCursor,
                             m_arrival.timeTagUs, m_arrival.steadyUs, m_arrival.wallUs};
    for (TuioListener *listener : m_listeners) {
        listener->frameInfo(info);
        listener->frameCommitted(frame.frameTime());
    }
}

template<typename Entity>
void TuioClient::add(EntityTable<Entity> &table, SourceId source, const FrameRecord &record)
{
    FrameAssembly &frame = Rules<Entity>::frameOf(m_sources[source]);
    Entity *added = nullptr;
    {
        std::lock_guard lock(table.mutex());
        std::int32_t fingerId = -1;
        if constexpr (std::is_same_v<Entity, TuioCursor>)
            fingerId = m_fingerIds.take(record.x, record.y);
        added = table.append(source, Rules<Entity>::make(frame.frameTime(), record, fingerId));
    }
    frame.countListed();
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::added(listener, added);
}

template<typename Entity>
void TuioClient::update(EntityTable<Entity> &table, SourceId source, const FrameRecord &record)
{
    const TimeStamp frameTime = Rules<Entity>::frameOf(m_sources[source]).frameTime();
    Entity *listed = nullptr;
    {
        std::lock_guard lock(table.mutex());
        listed = table.find(source, record.sessionId);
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
void TuioClient::remove(EntityTable<Entity> &table, SourceId source, Entity *entity)
{
    FrameAssembly &frame = Rules<Entity>::frameOf(m_sources[source]);
    {
        // Marked again: a change earlier in this frame may have set a motion state.
        std::lock_guard lock(table.mutex());
        entity->markRemoved(frame.frameTime());
    }
    for (TuioListener *listener : m_listeners)
        Rules<Entity>::removed(listener, entity);
    std::lock_guard lock(table.mutex());
    const std::unique_ptr<Entity> owned = table.take(source, entity);
    if (!owned)
        return;
    frame.countUnlisted();
    if constexpr (std::is_same_v<Entity, TuioCursor>)
        m_fingerIds.release(owned->fingerId(), owned->x(), owned->y());
}

// --- Silent sources -------------------------------------------------------------------------------------------

void TuioClient::releaseSilentSources()
{
    if (m_sourceTimeoutMs <= 0)
        return;
    const TimeStamp now = TimeStamp::sessionNow();
    for (SourceId id = 0; id < m_sources.size(); ++id) {
        if (!m_sources[id].inUse || m_sources.isIdle(id))
            continue;
        releaseIfSilent(m_cursors, id, now);
        releaseIfSilent(m_objects, id, now);
    }
}

template<typename Entity>
void TuioClient::releaseIfSilent(EntityTable<Entity> &table, SourceId id, TimeStamp now)
{
    const SourceTable::Source &source = m_sources[id];
    FrameAssembly &frame = Rules<Entity>::frameOf(m_sources[id]);
    if (frame.listedCount() == 0)
        return;
    // Silent: no frame of either profile for the whole timeout.
    for (const FrameAssembly *heard : {&source.cursorFrame, &source.objectFrame}) {
        if (heard->heardWithin(now, m_sourceTimeoutMs))
            return;
    }
    // As if the source had sent an empty alive list now, with no datagram and no tracker time.
    frame.releaseAll(now);
    const Arrival datagram = m_arrival;
    m_arrival = Arrival{};
    commit(table, id);
    m_arrival = datagram;
}

// --- Status ---------------------------------------------------------------------------------------------------

void TuioClient::noteDatagramForStatus(const Endpoint &sender, bool fromNetwork)
{
    if (fromNetwork)
        m_lastSender.store(SourceTable::endpointKey(sender) + 1, std::memory_order_relaxed);
    const SourceTable::Source &source = m_sources[m_currentSource];
    const bool sourceChanged = source.serial != m_statusSerial;
    if (!m_frameInDatagram && !sourceChanged)
        return;
    // Once per datagram with a frame, and never for the rest: the lock is not taken per message.
    std::lock_guard lock(m_statusMutex);
    if (sourceChanged) {
        m_statusSerial = source.serial;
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

TrackerStatus TuioClient::status() const
{
    TrackerStatus status;
    if (const std::uint64_t sender = m_lastSender.load(std::memory_order_relaxed); sender != 0)
        status.sender = SourceTable::endpointOf(sender - 1).toString();
    {
        std::lock_guard lock(m_cursors.mutex());
        status.cursors = static_cast<int>(m_cursors.size());
    }
    {
        std::lock_guard lock(m_objects.mutex());
        status.objects = static_cast<int>(m_objects.size());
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

} // namespace TUIO
