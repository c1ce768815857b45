#pragma once

#include "tuio/FrameAssembly.h"
#include "tuio/TuioProfile.h"
#include "tuio/UdpReceiver.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace TUIO {

// The trackers sending to one port and who may send. A source is the name in a TUIO 1.1 "source" message (it
// holds for the rest of that datagram and for the sender's later datagrams), or else the sender's address and
// port; each source assembles its frames of each profile on its own. Both tables are bounded, so that a sender
// that makes up a new name or port for every datagram cannot make the client hold ever more. Used on the
// receiving thread alone.
class SourceTable
{
public:
    // An index into the table; slots are reused once their source is forgotten.
    using SourceId = std::uint32_t;
    static constexpr SourceId noSource = ~SourceId{0};

    // Sources and senders kept apart at once: far above any real set of trackers. A source with touches down
    // is never forgotten; one without is, when room is needed.
    static constexpr std::size_t maxSources = 64;
    static constexpr std::size_t maxSenders = 1024;

    struct Source
    {
        bool inUse = false;
        bool named = false;
        std::uint64_t serial = 0; // new for every source a slot holds
        std::string label;        // the "source" name, or the sender's address:port
        std::array<FrameAssembly, tuioProfileCount> frames;

        FrameAssembly &frame(TuioProfile profile) { return frames[static_cast<std::size_t>(profile)]; }
    };

    // Dotted IPv4 addresses allowed to send, any port; empty for everyone. False, changing nothing, when one
    // is not an address.
    bool setAllowedSenders(const std::vector<std::string> &addresses);
    bool allows(std::uint32_t address) const;

    // The source of a datagram from sender: noSource when the table is full of sources with touches down.
    SourceId sourceFor(const Endpoint &sender);
    // The source named name, which sender's later datagrams belong to from now on; current, the source the
    // datagram was read for until now, is forgotten if nothing holds it any more. noSource when full.
    SourceId nameSource(const std::string &name, const Endpoint &sender, SourceId current);

    Source &operator[](SourceId id) { return m_sources[id]; }
    const Source &operator[](SourceId id) const { return m_sources[id]; }
    SourceId size() const { return static_cast<SourceId>(m_sources.size()); }
    // No entities of any profile listed.
    bool isIdle(SourceId id) const;
    // Forgets every source's unfinished frames; the numbering stays.
    void clearFrames();

    static std::uint64_t endpointKey(const Endpoint &sender);
    static Endpoint endpointOf(std::uint64_t key);

private:
    SourceId newSource(std::string label, bool named);
    void forgetIfUnused(SourceId id);

    std::vector<Source> m_sources;
    std::unordered_map<std::string, SourceId> m_namedSources;
    std::unordered_map<std::uint64_t, SourceId> m_endpointSources; // where a sender's messages go
    std::vector<std::uint32_t> m_allowedSenders;                   // sorted; empty for everyone
    std::uint64_t m_nextSerial = 1;
};

} // namespace TUIO
