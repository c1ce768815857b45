#include "app/TrackerStatusSource.h"

#include "datagram/DatagramForwarder.h"
#include "tuio/TuioClient.h"

TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client, const std::string &correction,
                                                 const datagram::DatagramForwarder *forwarder)
{
    return [&client, correction, forwarder] {
        TrackerStatus status = client.status();
        status.correction = correction;
        if (forwarder) {
            status.forwarding = true;
            status.droppedForwards = forwarder->droppedCount();
            status.failedForwards = forwarder->failedCount();
        }
        return status;
    };
}
