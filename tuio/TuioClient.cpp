#include "tuio/TuioClient.h"

#include "tuio/OscStructure.h"
#include "tuio/ProfileRules.h"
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

constexpr const char *setCommand = "set";
constexpr const char *aliveCommand = "alive";
constexpr const char *frameCommand = "fseq";
constexpr const char *sourceCommand = "source";

constexpr int highestPort = 65535;

// How often, at most and at least, the receive loop looks for silent sources while nothing arrives.
constexpr std::int32_t silenceCheckDivisor = 4; // checks per timeout
constexpr std::int32_t shortestSilenceCheckMs = 10;
constexpr std::int32_t longestSilenceCheckMs = 1000;
// TUIO sources do not nest bundles at all; the limit bounds the recursion on hostile input.
constexpr int maxBundleDepth = 16;
constexpr int datagramBundleDepth = 1;

} // namespace

// --- Life cycle ---------------------------------------------------------------------------------------------

TuioClient::TuioClient()
    : m_faults(std::cerr)
    , m_sources([this](SourceId source) { releaseSource(source); })
{
    m_udp.setEnded([this] { dropRecords(); });
    m_udp.setFailureLine(receiveFailureLine);
}

TuioClient::TuioClient(int port, const std::string &listenAddress)
    : TuioClient()
{
    std::uint32_t address = 0;
    std::string error;
    if (port < 0 || port > highestPort || (!listenAddress.empty() && !Endpoint::parseAddress(listenAddress, address))
        || !m_udp.bind(address, port, error)) {
        datagram::FaultReporter::writeLine(std::cerr, bindFailureLine + std::to_string(port));
        return;
    }
    std::cout << listeningLine << m_udp.port() << std::endl;
}

TuioClient::~TuioClient()
{
    stop();
    // The records go before the socket does.
    m_udp.setEnded({});
}

void TuioClient::addListener(TuioListener *listener)
{
    m_listeners.push_back(listener);
}

bool TuioClient::setAllowedSenders(const std::vector<std::string> &addresses)
{
    // The socket drops strangers; the source table, told there is a list, trusts those it lets in.
    return m_udp.setAllowedSenders(addresses) && m_sources.setAllowedSenders(addresses);
}

void TuioClient::setSourceTimeout(int milliseconds)
{
    m_sourceTimeoutMs = std::max(milliseconds, 0);
}

void TuioClient::setDatagramTap(DatagramTap tap)
{
    if (!tap) {
        m_udp.setTap({});
        return;
    }
    m_udp.setTap([tap = std::move(tap)](const datagram::Datagram &datagram) {
        tap(datagram.data, static_cast<int>(datagram.size), datagram.sender.value_or(Endpoint{}));
    });
}

void TuioClient::setDropRelayEchoes(bool drop)
{
    m_udp.setDropRelayEchoes(drop);
}

void TuioClient::start(bool runOnCallerThread)
{
    if (!m_udp.isBound() || !m_udp.isIdle())
        return;
    if (m_sourceTimeoutMs > 0)
        m_udp.setTickInterval(std::clamp(m_sourceTimeoutMs / silenceCheckDivisor, shortestSilenceCheckMs,
                                         longestSilenceCheckMs));
    TimeStamp::startSession();
    for (SourceId id = 0; id < m_sources.size(); ++id) {
        for (FrameAssembly &frame : m_sources[id].frames)
            frame.restartClock();
    }
    // The last stop shut the socket down; binding it afresh fails when the port was taken meanwhile.
    if (!m_udp.start(*this, runOnCallerThread))
        datagram::FaultReporter::writeLine(std::cerr, bindFailureLine + std::to_string(m_udp.port()));
}

void TuioClient::stop()
{
    m_udp.stop();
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
    {
        std::lock_guard lock(m_blobs.mutex());
        m_blobs.clear();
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

std::vector<TuioBlob> TuioClient::blobs() const
{
    std::lock_guard lock(m_blobs.mutex());
    return m_blobs.copies();
}

// --- From datagram to message ---------------------------------------------------------------------------

void TuioClient::onPacket(const char *data, int size)
{
    m_arrival = Arrival{};
    admitAndProcess(datagram::Datagram{data, static_cast<std::size_t>(std::max(size, 0)), std::nullopt,
                                       datagram::transport::local, 0, 0});
}

void TuioClient::onPacket(const char *data, int size, std::int64_t arrivalUs, std::int64_t arrivalWallUs)
{
    m_arrival = Arrival{true, arrivalUs, arrivalWallUs, std::nullopt};
    admitAndProcess(datagram::Datagram{data, static_cast<std::size_t>(std::max(size, 0)), std::nullopt,
                                       datagram::transport::local, arrivalUs, arrivalWallUs});
}

void TuioClient::onPacket(const char *data, int size, const Endpoint &sender)
{
    onPacket(data, size, sender, datagram::ArrivalClock::steadyUs(), datagram::ArrivalClock::wallUs());
}

void TuioClient::onPacket(const char *data, int size, const Endpoint &sender, std::int64_t arrivalUs,
                          std::int64_t arrivalWallUs)
{
    m_arrival = Arrival{true, arrivalUs, arrivalWallUs, std::nullopt};
    admitAndProcess(datagram::Datagram{data, static_cast<std::size_t>(std::max(size, 0)), sender,
                                       datagram::transport::local, arrivalUs, arrivalWallUs});
}

void TuioClient::admitAndProcess(const datagram::Datagram &datagram)
{
    if (m_udp.admit(datagram))
        processDatagram(datagram);
}

void TuioClient::datagram(const datagram::Datagram &datagram)
{
    m_arrival = Arrival{true, datagram.steadyUs, datagram.wallUs, std::nullopt};
    processDatagram(datagram);
}

void TuioClient::tick(std::int64_t steadyUs)
{
    (void)steadyUs;
    releaseSilentSources();
}

const TuioClient::Arrival &TuioClient::settledArrival()
{
    if (!m_arrival.known) {
        m_arrival.known = true;
        m_arrival.steadyUs = datagram::ArrivalClock::steadyUs();
        m_arrival.wallUs = datagram::ArrivalClock::wallUs();
    }
    return m_arrival;
}

void TuioClient::processDatagram(const datagram::Datagram &datagram)
{
    const char *data = datagram.data;
    const Endpoint sender = datagram.sender.value_or(Endpoint{});
    m_frameInDatagram = false;
    m_faults.beginDatagram();
    if (m_sourceTimeoutMs > 0)
        releaseSilentSources();
    m_currentSender = sender;
    m_currentSource = m_sources.sourceFor(sender, settledArrival().steadyUs);
    if (m_currentSource == SourceTable::noSource) {
        m_faults.fault({sourceCapLine, sender.toString()});
        m_faults.endDatagram();
        return;
    }
    const std::size_t length = datagram.size;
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
    if (datagram.sender)
        m_status.noteSender(sender);
    const SourceTable::Source &source = m_sources[m_currentSource];
    m_status.noteDatagram(source.serial, source.named ? source.label : std::string(), m_frameInDatagram);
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
    if (std::strcmp(address, ProfileRules<TuioObject>::address) == 0)
        handleProfileMessage(m_objects, message);
    else if (std::strcmp(address, ProfileRules<TuioCursor>::address) == 0)
        handleProfileMessage(m_cursors, message);
    else if (std::strcmp(address, ProfileRules<TuioBlob>::address) == 0)
        handleProfileMessage(m_blobs, message);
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
        FrameAssembly &frame = m_sources[m_currentSource].frame(ProfileRules<Entity>::profile);
        const char *name = nullptr;
        arguments >> name;
        if (std::strcmp(name, setCommand) == 0) {
            command = Command::Set;
            const FrameRecord record = ProfileRules<Entity>::read(arguments);
            TuioMessageInfo info{TuioMessageInfo::Command::Set, ProfileRules<Entity>::profile,
                                 m_sources[m_currentSource].label, m_currentSender};
            info.sessionId = record.sessionId;
            info.x = record.x;
            info.y = record.y;
            info.xSpeed = record.xSpeed;
            info.ySpeed = record.ySpeed;
            tellMessage(info);
            readSet(table, frame, record);
        } else if (std::strcmp(name, aliveCommand) == 0) {
            command = Command::Alive;
            readAlive(arguments, frame.aliveIds());
            TuioMessageInfo info{TuioMessageInfo::Command::Alive, ProfileRules<Entity>::profile,
                                 m_sources[m_currentSource].label, m_currentSender};
            info.aliveIds = frame.aliveIds();
            tellMessage(info);
        } else if (std::strcmp(name, frameCommand) == 0) {
            command = Command::Frame;
            arguments >> frameNumber;
        } else if (std::strcmp(name, sourceCommand) == 0) {
            command = Command::Source;
            arguments >> sourceName;
        }
    } catch (const osc::Exception &error) {
        m_faults.fault({argumentErrorLine, ProfileRules<Entity>::address, argumentErrorSeparator, error.what()});
        return;
    }

    switch (command) {
    case Command::Set:
    case Command::Alive:
    case Command::Other:
        return;
    case Command::Source: {
        const SourceId named = m_sources.nameSource(sourceName, m_currentSender, m_currentSource);
        if (named == SourceTable::noSource) {
            m_faults.fault({sourceCapLine, sourceName});
        } else {
            m_currentSource = named;
            tellMessage(TuioMessageInfo{TuioMessageInfo::Command::Source, ProfileRules<Entity>::profile,
                                        m_sources[m_currentSource].label, m_currentSender});
        }
        return;
    }
    case Command::Frame: {
        TuioMessageInfo read{TuioMessageInfo::Command::Frame, ProfileRules<Entity>::profile,
                             m_sources[m_currentSource].label, m_currentSender};
        read.frameNumber = frameNumber;
        tellMessage(read);
        if (!m_sources[m_currentSource].frame(ProfileRules<Entity>::profile).accept(frameNumber, TimeStamp::sessionNow())) {
            // A late frame: its records are dropped; listeners hear only that it came, for counting.
            m_status.count(&TrackerStatus::lateFrames);
            const Arrival &arrival = settledArrival();
            const TuioFrameInfo info{m_sources[m_currentSource].label, frameNumber,
                                     ProfileRules<Entity>::profile == TuioProfile::Cursor2D, arrival.timeTagUs,
                                     arrival.steadyUs, arrival.wallUs};
            for (TuioListener *listener : m_listeners)
                listener->frameDropped(info);
            return;
        }
        m_frameInDatagram = true;
        commit(table, m_currentSource);
        return;
    }
    }
}

template<typename Entity>
void TuioClient::readSet(EntityTable<Entity> &table, FrameAssembly &frame, FrameRecord record)
{
    const auto hasRoom = [this, &frame] {
        if (frame.hasRoom())
            return true;
        if (frame.overflowed())
            m_faults.fault({recordCapLine, std::to_string(FrameAssembly::maxPendingRecords), " of ", ProfileRules<Entity>::address});
        return false;
    };

    // No lock: only this thread changes the list, and other threads only read it.
    const Entity *listed = table.find(m_currentSource, record.sessionId);
    if (!listed) {
        // A second "set" for the same new session in one frame would add a second entity for one finger or
        // marker: a phantom touch that never moves and spoils gesture counts. It renews the pending record.
        if (FrameRecord *pending = frame.pendingNew(record.sessionId)) {
            ProfileRules<Entity>::renew(*pending, record);
            return;
        }
        if (hasRoom())
            frame.pending().push_back(ProfileRules<Entity>::fresh(record));
        return;
    }
    bool unchanged = ProfileRules<Entity>::unchanged(*listed, record);
    // A blob whose finger came or went since it was last reported is reported again.
    if constexpr (std::is_same_v<Entity, TuioBlob>)
        unchanged = unchanged && listed->fingerId() == fingerOf(m_currentSource, record.sessionId);
    if (unchanged || !hasRoom())
        return;
    record.kind = FrameRecord::Kind::Change;
    frame.pending().push_back(record);
}

void TuioClient::tellMessage(TuioMessageInfo info)
{
    info.arrivalUs = settledArrival().steadyUs;
    for (TuioListener *listener : m_listeners)
        listener->messageRead(info);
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
    FrameAssembly &frame = m_sources[source].frame(ProfileRules<Entity>::profile);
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
    m_removed.clear();
    const Arrival &arrival = settledArrival();
    const TuioFrameInfo info{m_sources[source].label, frame.frameNumber(), ProfileRules<Entity>::profile == TuioProfile::Cursor2D,
                             arrival.timeTagUs, arrival.steadyUs, arrival.wallUs};
    for (TuioListener *listener : m_listeners) {
        listener->frameInfo(info);
        listener->frameCommitted(frame.frameTime());
    }
}

std::int32_t TuioClient::fingerOf(SourceId source, std::int32_t sessionId) const
{
    // Without the cursor lock: only this thread changes the cursors.
    const TuioCursor *cursor = m_cursors.find(source, sessionId);
    return cursor ? cursor->fingerId() : -1;
}

template<typename Entity>
void TuioClient::add(EntityTable<Entity> &table, SourceId source, const FrameRecord &record)
{
    FrameAssembly &frame = m_sources[source].frame(ProfileRules<Entity>::profile);
    Entity *added = nullptr;
    {
        std::lock_guard lock(table.mutex());
        std::int32_t fingerId = -1;
        if constexpr (std::is_same_v<Entity, TuioCursor>)
            fingerId = m_fingerIds.take(record.x, record.y);
        added = table.append(source, ProfileRules<Entity>::make(frame.frameTime(), record, fingerId));
        if constexpr (std::is_same_v<Entity, TuioBlob>)
            added->setFingerId(fingerOf(source, record.sessionId));
    }
    frame.countListed();
    for (TuioListener *listener : m_listeners)
        ProfileRules<Entity>::added(listener, added);
}

template<typename Entity>
void TuioClient::update(EntityTable<Entity> &table, SourceId source, const FrameRecord &record)
{
    const TimeStamp frameTime = m_sources[source].frame(ProfileRules<Entity>::profile).frameTime();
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
            ProfileRules<Entity>::moveTo(*listed, frameTime, record);
        else
            ProfileRules<Entity>::setMotion(*listed, frameTime, record);
        if constexpr (std::is_same_v<Entity, TuioBlob>)
            listed->setFingerId(fingerOf(source, record.sessionId));
    }
    for (TuioListener *listener : m_listeners)
        ProfileRules<Entity>::updated(listener, listed);
}

template<typename Entity>
void TuioClient::remove(EntityTable<Entity> &table, SourceId source, Entity *entity)
{
    FrameAssembly &frame = m_sources[source].frame(ProfileRules<Entity>::profile);
    {
        // Marked again: a change earlier in this frame may have set a motion state.
        std::lock_guard lock(table.mutex());
        entity->markRemoved(frame.frameTime());
    }
    for (TuioListener *listener : m_listeners)
        ProfileRules<Entity>::removed(listener, entity);
    std::lock_guard lock(table.mutex());
    std::unique_ptr<Entity> owned = table.take(source, entity);
    if (!owned)
        return;
    frame.countUnlisted();
    if constexpr (std::is_same_v<Entity, TuioCursor>)
        m_fingerIds.release(owned->fingerId(), owned->x(), owned->y());
    // Freed once the frame is through, outside the lock.
    m_removed.push_back(std::move(owned));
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
        releaseIfSilent(m_blobs, id, now);
    }
}

template<typename Entity>
void TuioClient::releaseIfSilent(EntityTable<Entity> &table, SourceId id, TimeStamp now)
{
    const SourceTable::Source &source = m_sources[id];
    FrameAssembly &frame = m_sources[id].frame(ProfileRules<Entity>::profile);
    if (frame.listedCount() == 0)
        return;
    // Silent: no frame of any profile for the whole timeout.
    for (const FrameAssembly &heard : source.frames) {
        if (heard.heardWithin(now, m_sourceTimeoutMs))
            return;
    }
    releaseProfile(table, id, now);
}

void TuioClient::releaseSource(SourceId source)
{
    const TimeStamp now = TimeStamp::sessionNow();
    releaseProfile(m_cursors, source, now);
    releaseProfile(m_objects, source, now);
    releaseProfile(m_blobs, source, now);
}

template<typename Entity>
void TuioClient::releaseProfile(EntityTable<Entity> &table, SourceId source, TimeStamp now)
{
    FrameAssembly &frame = m_sources[source].frame(ProfileRules<Entity>::profile);
    if (frame.listedCount() == 0)
        return;
    // A frame of its own, with no datagram and no tracker time: the datagram being read, if any, goes on after.
    frame.releaseAll(now);
    const Arrival datagram = m_arrival;
    m_arrival = Arrival{};
    commit(table, source);
    m_arrival = datagram;
}

// --- Status ---------------------------------------------------------------------------------------------------

TrackerStatus TuioClient::status() const
{
    TrackerStatus status = m_status.snapshot();
    {
        std::lock_guard lock(m_cursors.mutex());
        status.cursors = static_cast<int>(m_cursors.size());
    }
    {
        std::lock_guard lock(m_objects.mutex());
        status.objects = static_cast<int>(m_objects.size());
    }
    status.malformedDatagrams = m_faults.faultyDatagrams();
    status.droppedSenderDatagrams = m_udp.droppedSenderDatagrams();
    status.relayEchoes = m_udp.relayEchoes();
    return status;
}

} // namespace TUIO
