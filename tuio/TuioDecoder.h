#pragma once

#include "datagram/Datagram.h"
#include "datagram/FaultReporter.h"
#include "tuio/ProfileRules.h"

#include <array>
#include <cstddef>

namespace osc {
class ReceivedMessage;
} // namespace osc

namespace TUIO {

class TuioSession;

// The OSC walk: a datagram's bundles (nested ones too, each with its time tag) and messages, checked for sound
// structure, each TUIO message found in a table from its address to its profile and read into the session.
// What is not sound OSC or sound TUIO is dropped and said on the fault lines, one per datagram at most.
class TuioDecoder
{
public:
    TuioDecoder(TuioSession &session, datagram::FaultReporter &faults);

    // The whole datagram, as the session's current one.
    void decode(const datagram::Datagram &datagram);

private:
    using Handler = void (*)(TuioDecoder &decoder, const osc::ReceivedMessage &message);
    struct Row
    {
        const char *address;
        Handler handle;
    };
    // The address table: a row per profile of the list.
    template<typename... Entities>
    static constexpr std::array<Row, sizeof...(Entities)> rowsOf(EntityList<Entities...> profiles);

    // false when the bundle itself is malformed.
    bool handleBundle(const char *data, std::size_t size, int depth);
    void handleElementMessage(const char *data, std::size_t size);
    void handleMessage(const osc::ReceivedMessage &message);
    template<typename Entity>
    static void handleProfile(TuioDecoder &decoder, const osc::ReceivedMessage &message);

    TuioSession &m_session;
    datagram::FaultReporter &m_faults;
};

} // namespace TUIO
