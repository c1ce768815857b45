#include "tuio/SourceTable.h"

#include <algorithm>

namespace TUIO {

namespace {

constexpr int endpointPortBits = 16;

} // namespace

SourceTable::SourceTable(Release release)
    : m_release(std::move(release))
{
}

bool SourceTable::setAllowedSenders(const std::vector<std::string> &addresses)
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
    return std::all_of(m_sources[id].frames.begin(), m_sources[id].frames.end(),
                       [](const FrameAssembly &frame) { return frame.listedCount() == 0; });
}

void SourceTable::clearFrames()
{
    for (Source &source : m_sources) {
        for (FrameAssembly &frame : source.frames)
            frame.clear();
    }
}

SourceTable::SourceId SourceTable::sourceFor(const Endpoint &sender)
{
    ++m_now;
    const std::uint64_t key = endpointKey(sender);
    if (const auto it = m_senders.find(key); it != m_senders.end()) {
        it->second.heard = m_now;
        m_sources[it->second.source].heard = m_now;
        return it->second.source;
    }
    if (isOpen()) {
        makeRoomForSender(sender.address);
    } else if (m_senders.size() >= maxSenders) {
        // Forget the senders whose sources hold nothing: a sender that sends from ever new ports must not
        // make the table grow.
        std::vector<SourceId> forgotten;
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
    const SourceId id = newSource(sender.toString(), false, sender.address, noSource);
    if (id != noSource)
        m_senders.emplace(key, Sender{id, m_now});
    return id;
}

SourceTable::SourceId SourceTable::nameSource(const std::string &name, const Endpoint &sender, SourceId current)
{
    SourceId id = noSource;
    if (const auto it = m_namedSources.find(name); it != m_namedSources.end()) {
        id = it->second;
    } else {
        id = newSource(name, true, sender.address, current);
        if (id == noSource)
            return noSource;
        m_namedSources.emplace(name, id);
    }
    m_sources[id].heard = m_now;
    // The sender's later datagrams belong to this source too, also when they leave the name out.
    m_senders[endpointKey(sender)] = Sender{id, m_now};
    if (current != id)
        forgetIfUnused(current);
    return id;
}

void SourceTable::makeRoomForSender(std::uint32_t address)
{
    std::size_t ofAddress = 0;
    auto oldest = m_senders.end();
    auto oldestOfAddress = m_senders.end();
    for (auto it = m_senders.begin(); it != m_senders.end(); ++it) {
        if (oldest == m_senders.end() || it->second.heard < oldest->second.heard)
            oldest = it;
        if (endpointOf(it->first).address != address)
            continue;
        ++ofAddress;
        if (oldestOfAddress == m_senders.end() || it->second.heard < oldestOfAddress->second.heard)
            oldestOfAddress = it;
    }
    auto givesWay = m_senders.end();
    if (ofAddress >= maxSendersPerAddress)
        givesWay = oldestOfAddress;
    else if (m_senders.size() >= maxSenders)
        givesWay = oldest;
    if (givesWay == m_senders.end())
        return;
    const SourceId source = givesWay->second.source;
    m_senders.erase(givesWay);
    // A sender's own source goes with it; a named one stays while it has room.
    if (!m_sources[source].named) {
        for (const auto &entry : m_senders) {
            if (entry.second.source == source)
                return;
        }
        forget(source);
    }
}

SourceTable::SourceId SourceTable::sourceToGiveWay(std::uint32_t address, SourceId keep) const
{
    std::size_t inUse = 0;
    std::size_t ofAddress = 0;
    SourceId oldest = noSource;
    SourceId oldestOfAddress = noSource;
    for (SourceId slot = 0; slot < m_sources.size(); ++slot) {
        const Source &source = m_sources[slot];
        if (!source.inUse)
            continue;
        ++inUse;
        const bool ofThisAddress = source.address == address;
        ofAddress += ofThisAddress ? 1 : 0;
        if (slot == keep)
            continue;
        if (oldest == noSource || source.heard < m_sources[oldest].heard)
            oldest = slot;
        if (ofThisAddress && (oldestOfAddress == noSource || source.heard < m_sources[oldestOfAddress].heard))
            oldestOfAddress = slot;
    }
    if (ofAddress >= maxSourcesPerAddress && oldestOfAddress != noSource)
        return oldestOfAddress;
    if (inUse >= maxSources)
        return oldest;
    return noSource;
}

SourceTable::SourceId SourceTable::newSource(std::string label, bool named, std::uint32_t address, SourceId keep)
{
    SourceId id = noSource;
    if (isOpen()) {
        if (const SourceId givesWay = sourceToGiveWay(address, keep); givesWay != noSource)
            forget(givesWay);
    }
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
    m_sources[id] = Source{};
    m_sources[id].inUse = true;
    m_sources[id].named = named;
    m_sources[id].serial = m_nextSerial++;
    m_sources[id].label = std::move(label);
    m_sources[id].address = address;
    m_sources[id].heard = m_now;
    return id;
}

void SourceTable::forget(SourceId id)
{
    if (!isIdle(id) && m_release)
        m_release(id);
    if (m_sources[id].named)
        m_namedSources.erase(m_sources[id].label);
    std::erase_if(m_senders, [id](const auto &entry) { return entry.second.source == id; });
    m_sources[id] = Source{};
}

void SourceTable::forgetIfUnused(SourceId id)
{
    if (id >= m_sources.size() || !m_sources[id].inUse || m_sources[id].named || !isIdle(id))
        return;
    for (const auto &entry : m_senders) {
        if (entry.second.source == id)
            return;
    }
    m_sources[id] = Source{};
}

} // namespace TUIO
