#include "fuzz/TuioPacketHarness.h"

#include "fuzz/GuardedBuffer.h"
#include "fuzz/TuioInvariantListener.h"
#include "tuio/TuioClient.h"

#include <limits>

std::string TuioPacketHarness::run(const std::uint8_t *data, std::size_t size)
{
    // A datagram is never larger than an int can count; oscpack takes the size as an int.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    static GuardedBuffer buffer;
    TuioInvariantListener listener;
    TUIO::TuioClient client;
    client.addListener(&listener);
    client.onPacket(buffer.place(data, size), static_cast<int>(size));
    listener.checkClient(client);
    return listener.fault();
}
