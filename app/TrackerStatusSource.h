#pragma once

#include "canvas/TrackerStatusOverlay.h"

#include <functional>
#include <string>
#include <vector>

namespace datagram {
class DatagramForwarder;
} // namespace datagram

namespace TUIO {
class TuioClient;
} // namespace TUIO

// Reads the client's status snapshot as the canvas shows it, with the forwarder's counts when there is one.
// Both must outlive the source; they are safe to read on the GUI thread while the client receives.
// correction names the correction the touches go through, empty for none. trackers, where given, names the
// trackers active now, each with its own rate and sender.
using ActiveTrackers = std::function<std::vector<TrackerStatus::Tracker>()>;
TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client, const std::string &correction = {},
                                                 const datagram::DatagramForwarder *forwarder = nullptr,
                                                 ActiveTrackers trackers = {});
