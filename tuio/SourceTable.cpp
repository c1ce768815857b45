/*
 * Maps each received datagram's sender to a source slot and keeps both the sender table and the
 * source table bounded. sourceFor advances the admission clock from arrival times and marks
 * entries heard; nameSource reads that clock. Both fall back to newSource, which on an open table
 * asks sourceToGiveWay which source to drop, and under an allow list reuses an idle slot.
 * makeRoomForSender does the same job for the sender map. forget and forgetIfUnused free a slot
 * together with every name or sender that points to it, and forget first calls the release
 * callback when entities are listed.
 */
#include "tuio/SourceTable.h"

#include <algorithm>
#include <array>

namespace TUIO {

namespace {

// A port fits in 16 bits, so shifting the address past them gives each address and port pair its
// own key.
constexpr int endpointPortBits = 16;

} // namespace

SourceTable::SourceTable(Release release)
    : m_release(std::move(release))
{
}

bool SourceTable::setAllowedSenders(const std::vector<std::string> &addresses)
{
    // binary_search in allows depends on the sorted order that parseSortedAddresses leaves.
    return Endpoint::parseSortedAddresses(addresses, m_allowedSenders);
}

bool SourceTable::allows(std::uint32_t address) const
{
    return m_allowedSenders.empty() || std::binary_search(m_allowedSenders.begin(), m_allowedSenders.end(), address);
}

std::uint64_t SourceTable::endpointKey(const Endpoint &sender)
{
    return (std::uint64_t{sender.address} << endpointPortBits) | sender.port;
}

Endpoint SourceTable::endpointOf(std::uint64_t key)
{
    return Endpoint{static_cast<std::uint32_t>(key >> endpointPortBits),
                    static_cast<std::uint16_t>(key & ((1U << endpointPortBits) - 1))};
}

bool SourceTable::isIdle(SourceId id) const
{
    // Only listed entities count, so a source that holds nothing but unfinished frames is idle.
    return std::all_of(m_sources[id].frames.begin(), m_sources[id].frames.end(),
                       [](const FrameAssembly &frame) { return frame.listedCount() == 0; });
}

void SourceTable::clearFrames()
{
    // Slots and serials stay as they are, so source ids held elsewhere remain valid.
    for (Source &source : m_sources) {
        for (FrameAssembly &frame : source.frames)
            frame.clear();
    }
}

bool SourceTable::isEstablished(SourceId id) const
{
    const Source &source = m_sources[id];
    return source.inUse && established(source.sinceUs, source.heardUs);
}

template<typename Entry>
void SourceTable::hear(Entry &entry) const
{
    // A gap of longSilenceUs or more restarts the run at this datagram. heardOrder stores the
    // datagram count, so entries heard in the same microsecond are still ordered by arrival.
    if (silentForLong(entry.heardUs))
        entry.sinceUs = m_nowUs;
    entry.heardUs = m_nowUs;
    entry.heardOrder = m_datagrams;
}

bool SourceTable::established(std::int64_t sinceUs, std::int64_t heardUs) const
{
    // Example: an entry heard from 5.0 s to 6.0 s is established with the clock at 6.0 s, but not
    // with the clock at 16.0 s.
    return heardUs - sinceUs >= establishedAfterUs && !silentForLong(heardUs);
}

SourceTable::SourceId SourceTable::sourceFor(const Endpoint &sender, std::int64_t arrivalUs)
{
    // A capture's times may step back; the admission's clock does not.
    m_nowUs = std::max(m_nowUs, arrivalUs);
    // Every datagram is counted, admitted or not, so heardOrder strictly grows.
    ++m_datagrams;
    const std::uint64_t key = endpointKey(sender);
    // A known sender refreshes both its own run and its source's; the two runs differ when a named
    // source gathers several senders.
    if (const auto it = m_senders.find(key); it != m_senders.end()) {
        hear(it->second);
        hear(m_sources[it->second.source]);
        return it->second.source;
    }
    if (isOpen()) {
        if (!makeRoomForSender())
            return noSource;
    } else if (m_senders.size() >= maxSenders) {
        // Forget the senders whose sources hold nothing: a sender that sends from ever new ports must not
        // make the table grow.
        std::vector<SourceId> forgotten;
        // After this pass, forgetIfUnused frees each collected source's slot unless it is named or
        // another sender still points to it. A slot listed twice is skipped the second time
        // because it is no longer in use.
        std::erase_if(m_senders, [&](const auto &entry) {
            const bool idle = isIdle(entry.second.source);
            if (idle)
                forgotten.push_back(entry.second.source);
            return idle;
        });
        for (SourceId id : forgotten)
            forgetIfUnused(id);
        if (m_senders.size() >= maxSenders)
            return noSource;
    }
    // The source is labelled with the sender's address and port and may push out another source.
    // The sender is recorded only when a slot was found.
    const SourceId id = newSource(sender.toString(), false, sender.address, noSource);
    if (id != noSource)
        m_senders.emplace(key, Sender{id, m_nowUs, m_nowUs, m_datagrams});
    return id;
}

SourceTable::SourceId SourceTable::nameSource(const std::string &name, const Endpoint &sender, SourceId current)
{
    SourceId id = noSource;
    if (const auto it = m_namedSources.find(name); it != m_namedSources.end()) {
        id = it->second;
        hear(m_sources[id]);
    } else {
        // current is passed as keep, so the source this datagram was read for is never the one
        // that gives way to its own name.
        id = newSource(name, true, sender.address, current);
        if (id == noSource)
            return noSource;
        m_namedSources.emplace(name, id);
    }
    // The sender's later datagrams belong to this source too, also when they leave the name out. The sender
    // keeps its own run: naming itself does not make it a newcomer.
    Sender &entry = m_senders[endpointKey(sender)];
    if (entry.source == noSource) {
        entry.sinceUs = m_nowUs;
        hear(entry);
    }
    entry.source = id;
    // forgetIfUnused ignores noSource and named sources, and frees current only when no sender
    // points to it.
    if (current != id)
        forgetIfUnused(current);
    return id;
}

bool SourceTable::makeRoomForSender()
{
    if (m_senders.size() < maxSenders)
        return true;
    // The least recently heard sender that is not established gives way.
    auto givesWay = m_senders.end();
    for (auto it = m_senders.begin(); it != m_senders.end(); ++it) {
        if (established(it->second.sinceUs, it->second.heardUs))
            continue;
        if (givesWay == m_senders.end() || it->second.heardOrder < givesWay->second.heardOrder)
            givesWay = it;
    }
    if (givesWay == m_senders.end())
        return false;
    const SourceId source = givesWay->second.source;
    m_senders.erase(givesWay);
    // A sender's own source goes with it; a named one stays while it has room.
    if (!m_sources[source].named) {
        // The source stays while another sender still points to it.
        for (const auto &entry : m_senders) {
            if (entry.second.source == source)
                return true;
        }
        forget(source);
    }
    return true;
}

SourceTable::SourceId SourceTable::sourceToGiveWay(SourceId keep, bool &full) const
{
    full = false;
    std::size_t inUse = 0;
    for (const Source &source : m_sources)
        inUse += source.inUse ? 1 : 0;
    if (inUse < maxSources)
        return noSource;
    // The longest silent first: it has stopped. Then a newcomer of the address that holds the most newcomers,
    // so that a stranger's many ports push out its own before anyone else's. At most maxSources addresses: a
    // short list, not a map to allocate at every new source of a flood.
    SourceId silent = noSource;
    // At most maxSources sources are in use, and each adds at most one address, so the array
    // cannot overflow.
    std::array<std::pair<std::uint32_t, std::size_t>, maxSources> newcomersOf{};
    std::size_t addresses = 0;
    const auto countOf = [&](std::uint32_t address) -> std::size_t & {
        for (std::size_t i = 0; i < addresses; ++i) {
            if (newcomersOf[i].first == address)
                return newcomersOf[i].second;
        }
        newcomersOf[addresses] = {address, 0};
        return newcomersOf[addresses++].second;
    };
    for (SourceId slot = 0; slot < m_sources.size(); ++slot) {
        const Source &source = m_sources[slot];
        if (!source.inUse || slot == keep)
            continue;
        // A long-silent source counts as silent even if it was established, and the earliest heard
        // of these goes first.
        if (silentForLong(source.heardUs)) {
            if (silent == noSource || source.heardOrder < m_sources[silent].heardOrder)
                silent = slot;
        } else if (!established(source.sinceUs, source.heardUs)) {
            ++countOf(source.address);
        }
    }
    if (silent != noSource)
        return silent;
    SourceId newcomer = noSource;
    std::size_t most = 0;
    for (SourceId slot = 0; slot < m_sources.size(); ++slot) {
        const Source &source = m_sources[slot];
        // This is the same filter as the first pass, so countOf here only finds addresses already
        // counted and never adds one.
        if (!source.inUse || slot == keep || silentForLong(source.heardUs) || established(source.sinceUs, source.heardUs))
            continue;
        const std::size_t count = countOf(source.address);
        // Example: address A holds three newcomers and B holds one. One of A's sources gives way,
        // namely the least recently heard of them.
        if (newcomer == noSource || count > most || (count == most && source.heardOrder < m_sources[newcomer].heardOrder)) {
            newcomer = slot;
            most = count;
        }
    }
    full = newcomer == noSource;
    return newcomer;
}

SourceTable::SourceId SourceTable::newSource(std::string label, bool named, std::uint32_t address, SourceId keep)
{
    SourceId id = noSource;
    if (isOpen()) {
        bool full = false;
        // An open table makes room first. full means every other source is established, and the
        // new source is refused.
        if (const SourceId givesWay = sourceToGiveWay(keep, full); givesWay != noSource)
            forget(givesWay);
        else if (full)
            return noSource;
    }
    // The lowest free slot is reused; after that, the vector grows up to maxSources.
    for (SourceId slot = 0; slot < m_sources.size() && id == noSource; ++slot) {
        if (!m_sources[slot].inUse)
            id = slot;
    }
    if (id == noSource && m_sources.size() < maxSources) {
        id = static_cast<SourceId>(m_sources.size());
        m_sources.emplace_back();
    }
    if (id == noSource) {
        // Full of trusted senders' sources: forget one without entities, with everything that points to it.
        for (SourceId slot = 0; slot < m_sources.size() && id == noSource; ++slot) {
            if (isIdle(slot))
                id = slot;
        }
        if (id == noSource)
            return noSource;
        forget(id);
    }
    // Resetting to Source{} also clears the frames the slot's previous source left, and the new
    // serial tells the two sources apart.
    m_sources[id] = Source{};
    m_sources[id].inUse = true;
    m_sources[id].named = named;
    m_sources[id].serial = m_nextSerial++;
    m_sources[id].label = std::move(label);
    m_sources[id].address = address;
    m_sources[id].sinceUs = m_nowUs;
    m_sources[id].heardUs = m_nowUs;
    m_sources[id].heardOrder = m_datagrams;
    return id;
}

void SourceTable::forget(SourceId id)
{
    // The callback runs while the source and its entries are still intact, and only when entities
    // are listed and a callback was given.
    if (!isIdle(id) && m_release)
        m_release(id);
    if (m_sources[id].named)
        m_namedSources.erase(m_sources[id].label);
    // Every sender that pointed here is dropped, so its next datagram starts a new source.
    std::erase_if(m_senders, [id](const auto &entry) { return entry.second.source == id; });
    m_sources[id] = Source{};
}

void SourceTable::forgetIfUnused(SourceId id)
{
    // Only idle, unnamed sources are freed here, so no release is needed.
    if (id >= m_sources.size() || !m_sources[id].inUse || m_sources[id].named || !isIdle(id))
        return;
    for (const auto &entry : m_senders) {
        if (entry.second.source == id)
            return;
    }
    m_sources[id] = Source{};
}

} // namespace TUIO
