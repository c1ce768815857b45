/*
 * Walks one datagram's OSC structure and turns each TUIO message into calls on the session. decode
 * brackets the walk with the fault reporter's and the session's begin and end calls. It then hands
 * a bundle to handleBundle, which recurses into nested bundles while saving and restoring the
 * session's time tag, or hands a bare message to handleElementMessage. OscStructure checks each
 * element before oscpack parses it, and parse errors become fault lines instead of escaping. A
 * compile-time table built from TuioEntities maps each message's address to the handleProfile
 * instantiation that reads it.
 */
#include "tuio/TuioDecoder.h"

#include "tuio/OscStructure.h"
#include "tuio/OscTimeTag.h"
#include "tuio/TuioSession.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <cstring>

namespace TUIO {

namespace {

// Console lines, word for word.
constexpr const char *malformedBundleLine = "malformed OSC bundle: ";
constexpr const char *malformedMessageLine = "malformed OSC message: ";
constexpr const char *argumentErrorLine = "error parsing TUIO message: ";
constexpr const char *argumentErrorSeparator = " - ";

constexpr const char *setCommand = "set";
constexpr const char *aliveCommand = "alive";
constexpr const char *frameCommand = "fseq";
constexpr const char *sourceCommand = "source";

// TUIO sources do not nest bundles at all; the limit bounds the recursion on hostile input.
constexpr int maxBundleDepth = 16;
// The datagram's own bundle counts as depth 1, so nesting is accepted down to depth 16 and refused
// at depth 17.
constexpr int datagramBundleDepth = 1;

void readAlive(osc::ReceivedMessageArgumentStream &arguments, std::vector<std::int32_t> &ids)
{
    // The list is cleared first, so the session's alive ids are only this message's. An "alive"
    // with no ids leaves the list empty.
    ids.clear();
    while (!arguments.Eos()) {
        std::int32_t id = 0;
        arguments >> id;
        ids.push_back(id);
    }
}

} // namespace

template<typename... Entities>
constexpr std::array<TuioDecoder::Row, sizeof...(Entities)> TuioDecoder::rowsOf(EntityList<Entities...> /*profiles*/)
{
    // One row per entity type, in the pack's order: the profile's address, paired with the
    // handleProfile instantiation for that type.
    return {Row{ProfileRules<Entities>::address, &TuioDecoder::handleProfile<Entities>}...};
}

TuioDecoder::TuioDecoder(TuioSession &session, datagram::FaultReporter &faults)
    : m_session(session)
    , m_faults(faults)
{
}

void TuioDecoder::decode(const datagram::Datagram &datagram)
{
    m_faults.beginDatagram();
    if (!m_session.beginDatagram(datagram)) {
        // When the session refuses the datagram, the fault reporter is still closed so its begin
        // and end stay paired. The session's endDatagram is not called, because its begin did not
        // succeed.
        m_faults.endDatagram();
        return;
    }
    const char *data = datagram.data;
    const std::size_t length = datagram.size;
    // OSC bundles start with "#bundle", so the first byte tells them apart from messages. An empty
    // datagram goes the message way.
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
    m_session.endDatagram();
}

bool TuioDecoder::handleBundle(const char *data, std::size_t size, int depth)
{
    const char *fault = OscStructure::bundleFault(data, size);
    // The depth is checked only for a structurally sound bundle, so a structural fault is the one
    // reported.
    if (!fault && depth > maxBundleDepth)
        fault = "bundles nested too deeply";
    if (fault) {
        m_faults.fault({malformedBundleLine, fault});
        return false;
    }
    // A message's time is its innermost bundle's; an enclosing bundle's applies again after this one.
    std::optional<std::int64_t> &timeTag = m_session.timeTag();
    const std::optional<std::int64_t> enclosingTimeTag = timeTag;
    bool sound = true;
    try {
        const osc::ReceivedBundle bundle{osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size))};
        timeTag = unixMicrosecondsOf(bundle.TimeTag());
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            const auto elementSize = static_cast<std::size_t>(element->Size());
            // A bad nested bundle ends the walk of this bundle only; an enclosing one goes on.
            if (elementSize > 0 && element->Contents()[0] == '#') {
                // A bad nested bundle breaks this loop but leaves sound true, so the enclosing
                // bundle keeps walking its own elements.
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
    timeTag = enclosingTimeTag;
    return sound;
}

void TuioDecoder::handleElementMessage(const char *data, std::size_t size)
{
    // The structure is checked before oscpack parses the bytes, so most malformed messages are
    // reported without relying on oscpack's exceptions.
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

void TuioDecoder::handleMessage(const osc::ReceivedMessage &message)
{
    // The table is built once, at compile time. Lookup is a linear strcmp over it, and an address
    // with no row is ignored without a fault line.
    static constexpr auto rows = rowsOf(TuioEntities{});
    const char *address = message.AddressPattern();
    for (const Row &row : rows) {
        if (std::strcmp(address, row.address) == 0) {
            row.handle(*this, message);
            return;
        }
    }
}

template<typename Entity>
void TuioDecoder::handleProfile(TuioDecoder &decoder, const osc::ReceivedMessage &message)
{
    constexpr TuioProfile profile = ProfileRules<Entity>::profile;
    TuioSession &session = decoder.m_session;
    enum class Command { Set, Alive, Frame, Source, Other };
    Command command = Command::Other;
    std::int32_t frameNumber = 0;
    const char *sourceName = nullptr;
    // Every argument is read before anything changes, so a faulty message changes nothing (but an "alive"
    // keeps the ids read before the fault).
    try {
        osc::ReceivedMessageArgumentStream arguments = message.ArgumentStream();
        const char *name = nullptr;
        arguments >> name;
        if (std::strcmp(name, setCommand) == 0) {
            command = Command::Set;
            // read consumes every argument before set is called, so an argument error throws
            // before the session changes.
            session.set(profile, ProfileRules<Entity>::read(arguments));
        } else if (std::strcmp(name, aliveCommand) == 0) {
            command = Command::Alive;
            readAlive(arguments, session.aliveIds(profile));
            session.alive(profile);
        } else if (std::strcmp(name, frameCommand) == 0) {
            command = Command::Frame;
            arguments >> frameNumber;
        } else if (std::strcmp(name, sourceCommand) == 0) {
            command = Command::Source;
            arguments >> sourceName;
        }
    } catch (const osc::Exception &error) {
        decoder.m_faults.fault({argumentErrorLine, ProfileRules<Entity>::address, argumentErrorSeparator, error.what()});
        return;
    }
    // Frame and Source are applied only after the try block ends cleanly. A faulty "fseq" or
    // "source" therefore changes nothing, and an unknown command name does nothing.
    if (command == Command::Source)
        session.source(profile, sourceName);
    else if (command == Command::Frame)
        session.frame(profile, frameNumber);
}

} // namespace TUIO
