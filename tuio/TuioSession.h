#pragma once

#include "datagram/Datagram.h"
#include "datagram/FaultReporter.h"
#include "tuio/EntityTable.h"
#include "tuio/FingerIds.h"
#include "tuio/FrameAssembly.h"
#include "tuio/ProfileRules.h"
#include "tuio/SourceTable.h"
#include "tuio/StatusCounters.h"
#include "tuio/TimeStamp.h"
#include "tuio/TuioFrame.h"
#include "touch/TrackerStatus.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace TUIO {

class TuioContainer;
class TuioListener;
struct TuioMessageInfo;

// TUIO's state, fed what the decoder read: the sources and their frames, the listed entities of every profile,
// the finger ids, the frame rules and the status. Each accepted "fseq" commits the profile's frame: the
// listener operations hear of each change, then the frame value holds them all. Every time a rule needs (the
// late-or-restart window, the source timeout, the entities' times) is the datagram's arrival or a tick's, never
// the machine's clock, so that a file read in a second is judged as it was live.
//
// Changed on the receiving thread alone; the entity copies, the counts and status() are safe from any thread.
class TuioSession
{
public:
    using SourceId = SourceTable::SourceId;

    explicit TuioSession(datagram::FaultReporter &faults);
    TuioSession(const TuioSession &) = delete;
    TuioSession &operator=(const TuioSession &) = delete;

    void addListener(TuioListener *listener) { m_listeners.push_back(listener); }
    // See TuioClient.
    bool setAllowedSenders(const std::vector<std::string> &addresses);
    void setSourceTimeout(int milliseconds);
    int sourceTimeout() const { return m_sourceTimeoutMs; }
    // A new run of the session clock: frame times start afresh.
    void restartClocks();
    // Drops every entity without telling the listeners; the numbering of the sources stays.
    void dropRecords();

    // Around the decoding of one datagram. False when no source can take it (said on the fault lines).
    bool beginDatagram(const datagram::Datagram &datagram);
    void endDatagram();
    // No datagram arrived for a while: the sources silent beyond the timeout are released.
    void tick(std::int64_t steadyUs, std::int64_t wallUs);

    // What the decoder read, for the current datagram's current source.
    // Every command is told to the listeners as read (messageRead) before any frame rule.
    void set(TuioProfile profile, const FrameRecord &record);
    // The decoder reads an "alive" into these, then calls alive.
    std::vector<std::int32_t> &aliveIds(TuioProfile profile) { return currentFrame(profile).aliveIds(); }
    void alive(TuioProfile profile);
    void frame(TuioProfile profile, std::int32_t frameNumber);
    void source(TuioProfile profile, const char *name);
    // The time tag of the innermost bundle being read; the decoder sets it.
    std::optional<std::int64_t> &timeTag() { return m_arrival.timeTagUs; }

    TrackerStatus status() const;
    // The listed entities of every profile of this kind: the 2.5D and 3D ones as their 2D kind.
    template<typename Entity>
    std::vector<Entity> copies() const
    {
        std::vector<Entity> copied;
        std::apply(
            [&copied](const auto &...table) {
                const auto copy = [&copied](const auto &listed) {
                    if constexpr (std::is_base_of_v<Entity, typename std::decay_t<decltype(listed)>::EntityType>) {
                        std::lock_guard lock(listed.mutex());
                        for (const auto &entity : listed.copies())
                            copied.push_back(entity);
                    }
                };
                (copy(table), ...);
            },
            m_tables);
        return copied;
    }

private:
    template<typename List>
    struct TablesOf;
    template<typename... Entities>
    struct TablesOf<EntityList<Entities...>>
    {
        using type = std::tuple<EntityTable<Entities>...>;
    };
    using Tables = TablesOf<TuioEntities>::type;

    struct Arrival
    {
        std::int64_t steadyUs = 0;
        std::int64_t wallUs = 0;
        std::optional<std::int64_t> timeTagUs;
    };

    // Calls f with every entity table, in profile order.
    template<typename F>
    void forEachTable(F &&f)
    {
        std::apply([&f](auto &...table) { (f(table), ...); }, m_tables);
    }
    // Calls f with the table of profile.
    template<typename F>
    void withTable(TuioProfile profile, F &&f)
    {
        forEachTable([profile, &f](auto &table) {
            using Entity = typename std::decay_t<decltype(table)>::EntityType;
            if (ProfileRules<Entity>::profile == profile)
                f(table);
        });
    }

    void tellMessage(TuioMessageInfo &info);
    FrameAssembly &currentFrame(TuioProfile profile) { return m_sources[m_currentSource].frame(profile); }
    TimeStamp now() const { return TimeStamp::sessionTimeAt(m_arrival.steadyUs); }

    template<typename Entity>
    void readSet(EntityTable<Entity> &table, FrameAssembly &frame, const FrameRecord &record);
    template<typename Entity>
    void commit(EntityTable<Entity> &table, SourceId source);
    template<typename Entity>
    void add(EntityTable<Entity> &table, SourceId source, const FrameRecord &record);
    template<typename Entity>
    void update(EntityTable<Entity> &table, SourceId source, const FrameRecord &record);
    template<typename Entity>
    void remove(EntityTable<Entity> &table, SourceId source, Entity *entity);
    // The finger id of the source's cursor with this session id, -1 when none: the finger a blob outlines.
    std::int32_t fingerOf(SourceId source, std::int32_t sessionId) const;

    // Removes the touches of sources silent for longer than the source timeout.
    void releaseSilentSources();
    // Removes a source's entities as if it had sent an empty alive list now, with no datagram of its own.
    void releaseSource(SourceId source);
    template<typename Entity>
    void releaseProfile(EntityTable<Entity> &table, SourceId source);

    std::vector<TuioListener *> m_listeners;
    datagram::FaultReporter &m_faults;

    // Never held together, never held across a listener call: each table's own mutex. The cursor table's
    // also guards the finger ids.
    Tables m_tables;
    FingerIds m_fingerIds;
    std::vector<std::unique_ptr<TuioContainer>> m_removed; // the frame's removed entities, freed after it
    std::vector<TuioChange> m_changes;                      // the frame's changes, one buffer for all frames

    SourceTable m_sources;
    SourceId m_currentSource = SourceTable::noSource; // of the datagram being read
    Endpoint m_currentSender;
    Arrival m_arrival;
    std::int32_t m_sourceTimeoutMs = 0;
    bool m_frameInDatagram = false; // the datagram being read committed a frame
    // The most datagrams any input said were dropped at its socket before one it handed over.
    std::atomic<std::uint64_t> m_droppedHere{0};
    StatusCounters m_status;
};

} // namespace TUIO
