#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tuioplay {

// Where tuio-play's packets go when they do not go as UDP datagrams: a stream to a receiver that listens, or
// every receiver that connects to tuio-play, as trackers that serve TCP or WebSocket do.
class StreamOutput
{
public:
    enum class Framing { Size, Slip };
    using Say = std::function<void(const std::string &line)>;

    virtual ~StreamOutput() = default;
    // One OSC packet to every connected receiver; one that has gone is dropped from the list.
    virtual void send(const char *data, std::size_t size) = 0;

    // Connects to host:port (IPv4, host order). Null, with the reason, when it cannot.
    static std::unique_ptr<StreamOutput> connectTcp(std::uint32_t address, int port, Framing framing,
                                                    std::string &error);
    // Listens on every interface at port and, before returning, waits for the first receiver, so that a
    // gesture is not sent to nobody; later receivers join as they come. Null, with the reason, when it cannot.
    static std::unique_ptr<StreamOutput> serveTcp(int port, Framing framing, const Say &say, std::string &error);
};

} // namespace tuioplay
