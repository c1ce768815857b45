#pragma once

#include "tuio/FrameAssembly.h"
#include "tuio/TuioProfile.h"
#include "datagram/Datagram.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace TUIO {

// Senders are the datagram layer's endpoints.
using Endpoint = datagram::Endpoint;

// The trackers sending to one port and who may send. A source is the name in a TUIO 1.1 "source" message (it
// holds for the rest of that datagram and for the sender's later datagrams), or else the sender's address and
// port; each source assembles its frames of each profile on its own. Both tables, of sources and of senders
// (address and port), are bounded, so that a sender that makes up a new name or port for every datagram cannot
// make the client hold ever more; and nobody can fill them to shut others out: one address holds at most a
// share of each table, beyond which its own least recently heard entry gives way, and when a table is full the
// least recently heard entry of anyone gives way. A source that gives way has its entities released first.
// With an allow list the senders are trusted: only sources without entities give way, and what does not fit is
// dropped. Used on the receiving thread alone.
class SourceTable
{
public:
    // An index into the table; slots are reused once their source is forgotten.
    using SourceId = std::uint32_t;
    static constexpr SourceId noSource = ~SourceId{0};

    // Sources and senders kept apart at once: far above any real set of trackers.
    static constexpr std::size_t maxSources = 64;
    static constexpr std::size_t maxSenders = 1024;
    // What one sender address may hold of each without an allow list: a few trackers on one machine fit many
    // times over, and a stranger on one address leaves three quarters of each table to everyone else.
    static constexpr std::size_t maxSourcesPerAddress = maxSources / 4;
    static constexpr std::size_t maxSendersPerAddress = maxSenders / 4;

    // Called before a source with entities listed gives way, to release them as if the source had sent an
    // empty alive list.
    using Release = std::function<void(SourceId)>;
    explicit SourceTable(Release release = {});

    struct Source
    {
        bool inUse = false;
        bool named = false;
        std::uint64_t serial = 0; // new for every source a slot holds
        std::string label;        // the "source" name, or the sender's address:port
        std::uint32_t address = 0; // of the sender that made it: whose share it counts against
        std::uint64_t heard = 0;   // the datagram count when one was last read for it
        std::array<FrameAssembly, tuioProfileCount> frames;

        FrameAssembly &frame(TuioProfile profile) { return frames[static_cast<std::size_t>(profile)]; }
    };

    // Dotted IPv4 addresses allowed to send, any port; empty for everyone. False, changing nothing, when one
    // is not an address.
    bool setAllowedSenders(const std::vector<std::string> &addresses);
    bool allows(std::uint32_t address) const;

    // The source of a datagram from sender, heard now. noSource only with an allow list, when the table is full
    // of sources with entities listed.
    SourceId sourceFor(const Endpoint &sender);
    // The source named name, which sender's later datagrams belong to from now on; current, the source the
    // datagram was read for until now, is forgotten if nothing holds it any more. noSource as sourceFor.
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
    struct Sender
    {
        SourceId source = noSource; // where its messages go
        std::uint64_t heard = 0;
    };

    bool isOpen() const { return m_allowedSenders.empty(); }
    SourceId newSource(std::string label, bool named, std::uint32_t address, SourceId keep);
    // Open table: makes room for one more sender from address.
    void makeRoomForSender(std::uint32_t address);
    // Open table: the source that gives way to a new one from address; keep never does. noSource when there is
    // room.
    SourceId sourceToGiveWay(std::uint32_t address, SourceId keep) const;
    // Releases the source's entities, then forgets it with everything that points to it.
    void forget(SourceId id);
    void forgetIfUnused(SourceId id);

    Release m_release;
    std::uint64_t m_now = 0; // datagrams seen: the clock of heard
    std::vector<Source> m_sources;
    std::unordered_map<std::string, SourceId> m_namedSources;
    std::unordered_map<std::uint64_t, Sender> m_senders;
    std::vector<std::uint32_t> m_allowedSenders;                   // sorted; empty for everyone
    std::uint64_t m_nextSerial = 1;
};

} // namespace TUIO
