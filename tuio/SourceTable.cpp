#include "tuio/SourceTable.h"

#include <algorithm>

namespace TUIO {

namespace {

constexpr int endpointPortBits = 16;

} // namespace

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
            forgetIfUnused(id);
        if (m_endpointSources.size() >= maxSenders)
            return noSource;
    }
    const SourceId id = newSource(sender.toString(), false);
    if (id != noSource)
        m_endpointSources.emplace(key, id);
    return id;
}

SourceTable::SourceId SourceTable::nameSource(const std::string &name, const Endpoint &sender, SourceId current)
{
    SourceId id = noSource;
    if (const auto it = m_namedSources.find(name); it != m_namedSources.end()) {
        id = it->second;
    } else {
        id = newSource(name, true);
        if (id == noSource)
            return noSource;
        m_namedSources.emplace(name, id);
    }
    // The sender's later datagrams belong to this source too, also when they leave the name out.
    m_endpointSources[endpointKey(sender)] = id;
    if (current != id)
        forgetIfUnused(current);
    return id;
}

SourceTable::SourceId SourceTable::newSource(std::string label, bool named)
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
    m_sources[id] = Source{};
    m_sources[id].inUse = true;
    m_sources[id].named = named;
    m_sources[id].serial = m_nextSerial++;
    m_sources[id].label = std::move(label);
    return id;
}

void SourceTable::forgetIfUnused(SourceId id)
{
    if (id >= m_sources.size() || !m_sources[id].inUse || m_sources[id].named || !isIdle(id))
        return;
    for (const auto &entry : m_endpointSources) {
        if (entry.second == id)
            return;
    }
    m_sources[id] = Source{};
}

} // namespace TUIO
