/*
 * Builds a reader that takes the client's status on each call. It adds the correction label, the
 * active trackers when a reader for them is given, and the forwarder's counts when there is a
 * forwarder.
 */
#include "app/TrackerStatusSource.h"

#include "datagram/DatagramForwarder.h"
#include "tuio/TuioClient.h"

TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client, const std::string &correction,
                                                 const datagram::DatagramForwarder *forwarder, ActiveTrackers trackers)
{
    // The client is captured by reference, so it must outlive the reader.
    return [&client, correction, forwarder, trackers = std::move(trackers)] {
        TrackerStatus status = client.status();
        status.correction = correction;
        if (trackers)
            status.trackers = trackers();
        if (forwarder) {
            status.forwarding = true;
            status.droppedForwards = forwarder->droppedCount();
            status.failedForwards = forwarder->failedCount();
        }
        return status;
    };
}
