/*
 * Turns the decoder's TUIO commands into listed entities and committed frames. beginDatagram picks
 * the sender's source and stamps the arrival; set queues new or changed records in that source's
 * frame assembly, the decoder fills its alive ids, and an accepted frame number commits the
 * profile. A commit queues the entities missing from the alive list as removals, applies every
 * queued record under its table's lock, tells the listeners of each change and then of the whole
 * frame. When a timeout is set, sources silent for longer are released at each datagram or tick
 * through the same commit, as a frame of their own. Removed entities stay allocated until the
 * frame's listeners have been told.
 */
#include "tuio/TuioSession.h"

#include "tuio/TuioListener.h"

#include <type_traits>
#include <utility>

namespace TUIO {

namespace {

// Console lines, word for word.
constexpr const char *recordCapLine = "too many records in one TUIO frame, keeping the first ";
constexpr const char *sourceCapLine = "too many TUIO sources, dropping what comes from ";

// Chosen by base class, tested in the order cursor, object, blob, so any type derived from one of
// them gets its kind.
template<typename Entity>
constexpr TuioFrame::Kind kindOf()
{
    if constexpr (std::is_base_of_v<TuioCursor, Entity>)
        return TuioFrame::Kind::Touches;
    else if constexpr (std::is_base_of_v<TuioObject, Entity>)
        return TuioFrame::Kind::Markers;
    else if constexpr (std::is_base_of_v<TuioBlob, Entity>)
        return TuioFrame::Kind::Outlines;
    else
        return TuioFrame::Kind::Other;
}

} // namespace

// The source table is handed releaseSource as a callback, so it can have a source's entities
// removed.
TuioSession::TuioSession(datagram::FaultReporter &faults)
    : m_faults(faults)
    , m_sources([this](SourceId source) { releaseSource(source); })
{
}

bool TuioSession::setAllowedSenders(const std::vector<std::string> &addresses)
{
    return m_sources.setAllowedSenders(addresses);
}

void TuioSession::setSourceTimeout(int milliseconds)
{
    // A negative timeout is clamped to 0, which turns off the release of silent sources.
    m_sourceTimeoutMs = std::max(milliseconds, 0);
}

void TuioSession::restartClocks()
{
    for (SourceId id = 0; id < m_sources.size(); ++id) {
        for (FrameAssembly &frame : m_sources[id].frames)
            frame.restartClock();
    }
}

// The finger ids are cleared together with the cursors, under the cursor table's lock that guards
// them.
void TuioSession::dropRecords()
{
    forEachTable([this](auto &table) {
        std::lock_guard lock(table.mutex());
        table.clear();
        if constexpr (std::is_base_of_v<TuioCursor, typename std::decay_t<decltype(table)>::EntityType>)
            m_fingerIds.clear();
    });
    // Sources keep their frame numbers, but an unfinished frame of this run must not be committed after a
    // restart.
    m_sources.clearFrames();
}

// --- Datagrams ----------------------------------------------------------------------------------------------

bool TuioSession::beginDatagram(const datagram::Datagram &datagram)
{
    // The time tag starts unset for each datagram; the decoder sets it through timeTag().
    m_arrival = Arrival{datagram.steadyUs, datagram.wallUs, std::nullopt};
    // Keeps the largest count any datagram reported, so it never goes down.
    if (datagram.droppedHere > m_droppedHere.load(std::memory_order_relaxed))
        m_droppedHere.store(datagram.droppedHere, std::memory_order_relaxed);
    m_frameInDatagram = false;
    // Done before the source is chosen, so sources that fell silent by this arrival are released
    // first.
    if (m_sourceTimeoutMs > 0)
        releaseSilentSources();
    // A datagram without a sender is filed under a default endpoint.
    m_currentSender = datagram.sender.value_or(Endpoint{});
    m_currentSource = m_sources.sourceFor(m_currentSender, m_arrival.steadyUs);
    // No source could take the sender: the fault is reported and the caller skips the datagram.
    if (m_currentSource == SourceTable::noSource) {
        m_faults.fault({sourceCapLine, m_currentSender.toString()});
        return false;
    }
    // Only datagrams with a real sender are noted as coming from one.
    if (datagram.sender)
        m_status.noteSender(m_currentSender);
    return true;
}

void TuioSession::endDatagram()
{
    // It indexes m_sources with the current source, so it belongs after a beginDatagram that
    // returned true.
    const SourceTable::Source &source = m_sources[m_currentSource];
    // The label is passed only for a source that was named.
    m_status.noteDatagram(source.serial, source.named ? source.label : std::string(), m_frameInDatagram);
}

void TuioSession::tick(std::int64_t steadyUs, std::int64_t wallUs)
{
    // The tick's times stand in for an arrival, so now() judges the timeout by them; there is no
    // time tag.
    m_arrival = Arrival{steadyUs, wallUs, std::nullopt};
    releaseSilentSources();
}

// --- What the decoder read ----------------------------------------------------------------------------------

void TuioSession::tellMessage(TuioMessageInfo &info)
{
    // Every message is stamped with the arrival and the current source before the listeners see
    // it.
    info.arrivalUs = m_arrival.steadyUs;
    info.sourceSlot = m_currentSource;
    info.sourceSerial = m_sources[m_currentSource].serial;
    for (TuioListener *listener : m_listeners)
        listener->messageRead(info);
}

void TuioSession::set(TuioProfile profile, const FrameRecord &record)
{
    TuioMessageInfo info{TuioMessageInfo::Command::Set, profile, m_sources[m_currentSource].label, m_currentSender};
    info.sessionId = record.sessionId;
    info.x = record.x;
    info.y = record.y;
    info.xSpeed = record.xSpeed;
    info.ySpeed = record.ySpeed;
    tellMessage(info);
    // withTable runs the lambda only for the table whose profile matches.
    withTable(profile, [this, profile, &record](auto &table) { readSet(table, currentFrame(profile), record); });
}

template<typename Entity>
void TuioSession::readSet(EntityTable<Entity> &table, FrameAssembly &frame, const FrameRecord &record)
{
    // Reports the cap on the fault lines only when frame.overflowed() is true; the record is
    // dropped either way.
    const auto hasRoom = [this, &frame] {
        if (frame.hasRoom())
            return true;
        if (frame.overflowed())
            m_faults.fault({recordCapLine, std::to_string(FrameAssembly::maxPendingRecords), " of ", ProfileRules<Entity>::address});
        return false;
    };

    // No lock: only this thread changes the list, and other threads only read it.
    const Entity *listed = table.find(m_currentSource, record.sessionId);
    // A session this source has not listed is a new entity, queued until the frame is committed.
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
    // A set repeating the listed values adds nothing to the frame.
    bool unchanged = ProfileRules<Entity>::unchanged(*listed, record);
    // A blob whose finger came or went since it was last reported is reported again.
    if constexpr (std::is_base_of_v<TuioBlob, Entity>)
        unchanged = unchanged && listed->fingerId() == fingerOf(m_currentSource, record.sessionId);
    // A real change is still dropped when the frame's record cap is reached.
    if (unchanged || !hasRoom())
        return;
    // The record is copied and retagged as a change to the listed entity.
    frame.pending().push_back(record);
    frame.pending().back().kind = FrameRecord::Kind::Change;
}

void TuioSession::alive(TuioProfile profile)
{
    TuioMessageInfo info{TuioMessageInfo::Command::Alive, profile, m_sources[m_currentSource].label, m_currentSender};
    // The listeners get a copy of the alive ids read into the frame.
    info.aliveIds = currentFrame(profile).aliveIds();
    tellMessage(info);
}

void TuioSession::frame(TuioProfile profile, std::int32_t frameNumber)
{
    TuioMessageInfo read{TuioMessageInfo::Command::Frame, profile, m_sources[m_currentSource].label, m_currentSender};
    read.frameNumber = frameNumber;
    tellMessage(read);
    // accept judges the frame number by the arrival time; a rejected number counts as a late
    // frame.
    if (!currentFrame(profile).accept(frameNumber, now())) {
        // A late frame: its records are dropped; listeners hear only that it came, for counting.
        m_status.count(&TrackerStatus::lateFrames);
        const TuioFrameInfo info{m_sources[m_currentSource].label, frameNumber, isCursorProfile(profile),
                                 m_arrival.timeTagUs, m_arrival.steadyUs, m_arrival.wallUs, m_currentSource,
                                 m_sources[m_currentSource].serial, m_currentSender.address, m_currentSender.port,
                                 m_droppedHere.load(std::memory_order_relaxed)};
        for (TuioListener *listener : m_listeners)
            listener->frameDropped(info);
        return;
    }
    // Lets endDatagram tell the status that this datagram committed a frame.
    m_frameInDatagram = true;
    withTable(profile, [this](auto &table) { commit(table, m_currentSource); });
}

void TuioSession::source(TuioProfile profile, const char *name)
{
    // Naming can switch to another source id; every later command of this datagram goes to it.
    const SourceId named = m_sources.nameSource(name, m_currentSender, m_currentSource);
    if (named == SourceTable::noSource) {
        m_faults.fault({sourceCapLine, name});
        return;
    }
    m_currentSource = named;
    TuioMessageInfo info{TuioMessageInfo::Command::Source, profile, m_sources[m_currentSource].label, m_currentSender};
    tellMessage(info);
}

// --- Frame commit ---------------------------------------------------------------------------------------------

template<typename Entity>
void TuioSession::commit(EntityTable<Entity> &table, SourceId source)
{
    // Runs both for an accepted frame and for a released source.
    constexpr TuioProfile profile = ProfileRules<Entity>::profile;
    FrameAssembly &frame = m_sources[source].frame(profile);
    {
        std::lock_guard lock(table.mutex());
        // Entities of this source missing from the alive ids are queued after the frame's sets, so
        // the walk below removes them last.
        table.markUnlisted(source, frame.aliveIds(), frame.frameTime(), [&frame](Entity *entity) {
            FrameRecord removal{FrameRecord::Kind::Removal, entity->sessionId()};
            removal.listed = entity;
            frame.pending().push_back(removal);
        });
    }
    // One buffer serves all frames; it holds only this frame's changes.
    m_changes.clear();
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
    // Cleared after the walk, so the next frame starts with no queued records.
    frame.clearPending();
    const std::string &label = m_sources[source].label;
    const std::uint64_t droppedHere = m_droppedHere.load(std::memory_order_relaxed);
    const TuioFrameInfo info{label, frame.frameNumber(), isCursorProfile(profile), m_arrival.timeTagUs,
                             m_arrival.steadyUs, m_arrival.wallUs, source, m_sources[source].serial,
                             m_currentSender.address, m_currentSender.port, droppedHere};
    const TuioFrame committed{label,
                              profile,
                              kindOf<Entity>(),
                              frame.frameNumber(),
                              frame.frameTime(),
                              m_arrival.timeTagUs,
                              m_arrival.steadyUs,
                              m_arrival.wallUs,
                              source,
                              m_sources[source].serial,
                              m_currentSender.address,
                              m_currentSender.port,
                              m_changes,
                              droppedHere};
    // Each listener hears frameInfo, then committedFrame, then frameCommitted before the next
    // listener is called.
    for (TuioListener *listener : m_listeners) {
        listener->frameInfo(info);
        listener->committedFrame(committed);
        listener->frameCommitted(frame.frameTime());
    }
    // The removed entities are freed only now, after every listener saw the changes that point at
    // them.
    m_removed.clear();
}

std::int32_t TuioSession::fingerOf(SourceId source, std::int32_t sessionId) const
{
    // Without the cursor locks: only this thread changes the cursors. A blob outlines a finger of any cursor
    // profile of its source.
    std::int32_t fingerId = -1;
    // The first cursor table holding the session id gives the finger id.
    std::apply(
        [&](const auto &...table) {
            const auto find = [&](const auto &cursors) {
                using Entity = typename std::decay_t<decltype(cursors)>::EntityType;
                if constexpr (std::is_base_of_v<TuioCursor, Entity>) {
                    // Once a finger id is found, the later tables are not searched.
                    if (const Entity *cursor = fingerId < 0 ? cursors.find(source, sessionId) : nullptr)
                        fingerId = cursor->fingerId();
                }
            };
            (find(table), ...);
        },
        m_tables);
    return fingerId;
}

template<typename Entity>
void TuioSession::add(EntityTable<Entity> &table, SourceId source, const FrameRecord &record)
{
    FrameAssembly &frame = m_sources[source].frame(ProfileRules<Entity>::profile);
    Entity *added = nullptr;
    {
        std::lock_guard lock(table.mutex());
        // Stays -1 for non-cursors; a cursor takes an id from m_fingerIds by its position, under
        // the cursor table's lock that also guards them.
        std::int32_t fingerId = -1;
        if constexpr (std::is_base_of_v<TuioCursor, Entity>)
            fingerId = m_fingerIds.take(record.x, record.y);
        added = table.append(source, ProfileRules<Entity>::make(frame.frameTime(), record, fingerId));
        if constexpr (std::is_base_of_v<TuioBlob, Entity>)
            added->setFingerId(fingerOf(source, record.sessionId));
    }
    // Keeps the frame's listed count, which releaseProfile checks before releasing anything.
    frame.countListed();
    m_changes.push_back({TuioChange::Kind::Added, added});
    for (TuioListener *listener : m_listeners)
        ProfileRules<Entity>::added(listener, added);
}

template<typename Entity>
void TuioSession::update(EntityTable<Entity> &table, SourceId source, const FrameRecord &record)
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
        if constexpr (std::is_base_of_v<TuioBlob, Entity>)
            listed->setFingerId(fingerOf(source, record.sessionId));
    }
    m_changes.push_back({TuioChange::Kind::Updated, listed});
    for (TuioListener *listener : m_listeners)
        ProfileRules<Entity>::updated(listener, listed);
}

template<typename Entity>
void TuioSession::remove(EntityTable<Entity> &table, SourceId source, Entity *entity)
{
    // The entity is taken from the table only after the listeners are told.
    FrameAssembly &frame = m_sources[source].frame(ProfileRules<Entity>::profile);
    {
        // Marked again: a change earlier in this frame may have set a motion state.
        std::lock_guard lock(table.mutex());
        entity->markRemoved(frame.frameTime());
    }
    m_changes.push_back({TuioChange::Kind::Removed, entity}); // freed with the frame's other removals
    for (TuioListener *listener : m_listeners)
        ProfileRules<Entity>::removed(listener, entity);
    // Locked again only after the listener calls, so no listener runs under the table's lock.
    std::lock_guard lock(table.mutex());
    std::unique_ptr<Entity> owned = table.take(source, entity);
    // When take returns nothing, nothing is counted or freed here.
    if (!owned)
        return;
    frame.countUnlisted();
    // The finger id goes back with the cursor's last position.
    if constexpr (std::is_base_of_v<TuioCursor, Entity>)
        m_fingerIds.release(owned->fingerId(), owned->x(), owned->y());
    // Freed once the frame is through, outside the lock.
    m_removed.push_back(std::move(owned));
}

// --- Silent sources -------------------------------------------------------------------------------------------

void TuioSession::releaseSilentSources()
{
    if (m_sourceTimeoutMs <= 0)
        return;
    // One time for all sources, so each is judged against the same moment.
    const TimeStamp silentAt = now();
    for (SourceId id = 0; id < m_sources.size(); ++id) {
        const SourceTable::Source &source = m_sources[id];
        // Sources not in use, or idle in the source table, are not judged.
        if (!source.inUse || m_sources.isIdle(id))
            continue;
        // Silent: no frame of any profile for the whole timeout.
        bool heard = false;
        for (const FrameAssembly &frame : source.frames)
            heard = heard || frame.heardWithin(silentAt, m_sourceTimeoutMs);
        if (!heard)
            releaseSource(id);
    }
}

void TuioSession::releaseSource(SourceId source)
{
    forEachTable([this, source](auto &table) { releaseProfile(table, source); });
}

template<typename Entity>
void TuioSession::releaseProfile(EntityTable<Entity> &table, SourceId source)
{
    FrameAssembly &frame = m_sources[source].frame(ProfileRules<Entity>::profile);
    // A profile with nothing listed needs no removal frame.
    if (frame.listedCount() == 0)
        return;
    // A frame of its own, with no tracker time and no sender: the datagram being read, if any, goes on after
    // with its own.
    frame.releaseAll(now());
    // The arrival and the sender are saved and restored around the commit, so its frame has no
    // time tag and no sender while the datagram being read keeps its own.
    const Arrival datagram = m_arrival;
    const Endpoint sender = m_currentSender;
    m_arrival.timeTagUs.reset();
    m_currentSender = Endpoint{};
    commit(table, source);
    m_arrival = datagram;
    m_currentSender = sender;
}

// --- Status ---------------------------------------------------------------------------------------------------

TrackerStatus TuioSession::status() const
{
    // Live counts are added to the status snapshot, each under its own table's lock; only cursors
    // and objects are counted.
    TrackerStatus status = m_status.snapshot();
    status.droppedHere = m_droppedHere.load(std::memory_order_relaxed);
    std::apply(
        [&status](const auto &...table) {
            const auto count = [&status](const auto &listed) {
                using Entity = typename std::decay_t<decltype(listed)>::EntityType;
                std::lock_guard lock(listed.mutex());
                if constexpr (std::is_base_of_v<TuioCursor, Entity>)
                    status.cursors += static_cast<int>(listed.size());
                else if constexpr (std::is_base_of_v<TuioObject, Entity>)
                    status.objects += static_cast<int>(listed.size());
            };
            (count(table), ...);
        },
        m_tables);
    return status;
}

} // namespace TUIO
