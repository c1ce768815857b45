#pragma once

#include "tuio/TimeStamp.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace TUIO {

// The listed entities of one profile, of all sources, with an index by source and session id, so that neither
// a set nor a removal walks a list of thousands: listed keys are unique (a set for a listed session changes it,
// and a frame's repeated sets for a new session make one record), and a list node is taken out where it
// stands. Changed under mutex() by the receiving thread alone, which also reads without it; other threads read
// with it.
template<typename Entity>
class EntityTable
{
public:
    using EntityType = Entity;
    using SourceId = std::uint32_t;

    std::mutex &mutex() const { return m_mutex; }

    Entity *find(SourceId source, std::int32_t sessionId) const
    {
        const auto it = m_index.find(key(source, sessionId));
        return it == m_index.end() ? nullptr : it->second->entity.get();
    }

    Entity *append(SourceId source, std::unique_ptr<Entity> entity)
    {
        Entity *added = entity.get();
        m_list.push_back({source, std::move(entity)});
        m_index.emplace(key(source, added->sessionId()), std::prev(m_list.end()));
        return added;
    }

    // The listed entity, taken out of the table; nullptr when it is not listed.
    std::unique_ptr<Entity> take(SourceId source, const Entity *entity)
    {
        const auto it = m_index.find(key(source, entity->sessionId()));
        if (it == m_index.end() || it->second->entity.get() != entity)
            return nullptr;
        std::unique_ptr<Entity> owned = std::move(it->second->entity);
        m_list.erase(it->second);
        m_index.erase(it);
        return owned;
    }

    // Marks removed every entity of source that aliveIds does not name, and hands each to removed.
    template<typename Removed>
    void markUnlisted(SourceId source, std::vector<std::int32_t> &aliveIds, TimeStamp frameTime, Removed &&removed)
    {
        // Sorted in place (their order means nothing) and searched: thousands of listed entities against
        // thousands of alive ids stay cheap, and no frame allocates.
        std::sort(aliveIds.begin(), aliveIds.end());
        for (const Listed &listed : m_list) {
            if (listed.source == source
                && !std::binary_search(aliveIds.begin(), aliveIds.end(), listed.entity->sessionId())) {
                listed.entity->markRemoved(frameTime);
                removed(listed.entity.get());
            }
        }
    }

    std::size_t size() const { return m_list.size(); }
    void clear()
    {
        m_list.clear();
        m_index.clear();
    }
    std::vector<Entity> copies() const
    {
        std::vector<Entity> copied;
        copied.reserve(m_list.size());
        for (const Listed &listed : m_list)
            copied.push_back(*listed.entity);
        return copied;
    }

private:
    struct Listed
    {
        SourceId source = 0;
        std::unique_ptr<Entity> entity;
    };
    using List = std::list<Listed>;

    static constexpr int sourceIdBits = 32;
    static std::uint64_t key(SourceId source, std::int32_t sessionId)
    {
        return (std::uint64_t{source} << sourceIdBits) | static_cast<std::uint32_t>(sessionId);
    }

    List m_list;
    std::unordered_map<std::uint64_t, typename List::iterator> m_index;
    mutable std::mutex m_mutex;
};

} // namespace TUIO
