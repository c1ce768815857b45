#include "app/TrackerStatusSource.h"

#include "tuio/DatagramForwarder.h"
#include "tuio/TuioClient.h"

TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client,
                                                 const TUIO::DatagramForwarder *forwarder)
{
    return [&client, forwarder] {
        TrackerStatus status = client.status();
        if (forwarder) {
            status.forwarding = true;
            status.droppedForwards = forwarder->droppedCount();
            status.failedForwards = forwarder->failedCount();
        }
        return status;
    };
}
