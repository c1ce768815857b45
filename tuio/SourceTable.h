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
// make the client hold ever more. Nobody can use that bound to shut out a tracker at work: a source (and a
// sender) heard steadily for a while is established and keeps its place while it goes on sending; a newcomer
// takes the place of one that has been silent for long, or else of another newcomer (one of the address that
// holds the most, least recently heard), or is dropped when every place is established. So a tracker that has
// been sending for a second cannot be lifted or pushed out by a stranger with any number of addresses and
// ports, and many trackers on one host fit without an allow list. A source that gives way has its entities
// released first. With an allow list the senders are trusted: only sources without entities give way, and
// what does not fit is dropped. Times are the datagrams' arrival times, never the clock, so a recording is
// admitted as it was live. Used on the receiving thread alone.
class SourceTable
{
public:
    // An index into the table; slots are reused once their source is forgotten.
    using SourceId = std::uint32_t;
    static constexpr SourceId noSource = ~SourceId{0};

    // Sources and senders kept apart at once: far above any real set of trackers.
    static constexpr std::size_t maxSources = 64;
    static constexpr std::size_t maxSenders = 1024;
    // A source or sender heard for this long, never silent for longSilenceUs, is established. A second: a
    // tracker at work is established long before a gesture ends, a stranger's throwaway ports never are.
    static constexpr std::int64_t establishedAfterUs = 1'000'000;
    // Silent this long, an established source has stopped; its place may go to a newcomer. Far above the
    // keep-alive gap of a tracker with nothing to send.
    static constexpr std::int64_t longSilenceUs = 10'000'000;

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
        std::uint32_t address = 0; // of the sender that made it
        std::int64_t sinceUs = 0;  // arrival of the first datagram of its steady run
        std::int64_t heardUs = 0;  // arrival of the newest datagram read for it
        std::uint64_t heardOrder = 0; // which datagram that was: orders those of one arrival time
        std::array<FrameAssembly, tuioProfileCount> frames;

        FrameAssembly &frame(TuioProfile profile) { return frames[static_cast<std::size_t>(profile)]; }
    };

    // Dotted IPv4 addresses allowed to send, any port; empty for everyone. False, changing nothing, when one
    // is not an address.
    bool setAllowedSenders(const std::vector<std::string> &addresses);
    bool allows(std::uint32_t address) const;

    // The source of a datagram from sender that arrived at arrivalUs (microseconds on a monotonic clock; an
    // earlier time than the last one counts as the last). noSource when the table has no place for a new one:
    // with an allow list when it is full of sources with entities listed, without when every source is
    // established.
    SourceId sourceFor(const Endpoint &sender, std::int64_t arrivalUs);
    // The source named name, which sender's later datagrams belong to from now on; current, the source the
    // datagram was read for until now, is forgotten if nothing holds it any more. noSource as sourceFor.
    SourceId nameSource(const std::string &name, const Endpoint &sender, SourceId current);

    Source &operator[](SourceId id) { return m_sources[id]; }
    const Source &operator[](SourceId id) const { return m_sources[id]; }
    SourceId size() const { return static_cast<SourceId>(m_sources.size()); }
    // No entities of any profile listed.
    bool isIdle(SourceId id) const;
    // Heard steadily for establishedAfterUs and not silent for long, as of the newest datagram.
    bool isEstablished(SourceId id) const;
    // Forgets every source's unfinished frames; the numbering stays.
    void clearFrames();

    static std::uint64_t endpointKey(const Endpoint &sender);
    static Endpoint endpointOf(std::uint64_t key);

private:
    struct Sender
    {
        SourceId source = noSource; // where its messages go
        std::int64_t sinceUs = 0;
        std::int64_t heardUs = 0;
        std::uint64_t heardOrder = 0;
    };

    bool isOpen() const { return m_allowedSenders.empty(); }
    // The run of datagrams that makes a source or sender established: a long silence starts it again.
    template<typename Entry>
    void hear(Entry &entry) const;
    bool established(std::int64_t sinceUs, std::int64_t heardUs) const;
    bool silentForLong(std::int64_t heardUs) const { return m_nowUs - heardUs >= longSilenceUs; }
    SourceId newSource(std::string label, bool named, std::uint32_t address, SourceId keep);
    // Open table: makes room for one more sender; false when every sender is established.
    bool makeRoomForSender();
    // Open table: the source that gives way to a new one; keep never does. noSource when there is room, and
    // also when every other source is established (see full).
    SourceId sourceToGiveWay(SourceId keep, bool &full) const;
    // Releases the source's entities, then forgets it with everything that points to it.
    void forget(SourceId id);
    void forgetIfUnused(SourceId id);

    Release m_release;
    std::int64_t m_nowUs = 0; // the newest arrival: the clock of every heard
    std::uint64_t m_datagrams = 0;
    std::vector<Source> m_sources;
    std::unordered_map<std::string, SourceId> m_namedSources;
    std::unordered_map<std::uint64_t, Sender> m_senders;
    std::vector<std::uint32_t> m_allowedSenders;                   // sorted; empty for everyone
    std::uint64_t m_nextSerial = 1;
};

} // namespace TUIO
