#pragma once

#include "canvas/TrackerStatusOverlay.h"

#include <string>

namespace datagram {
class DatagramForwarder;
} // namespace datagram

namespace TUIO {
class TuioClient;
} // namespace TUIO

// Reads the client's status snapshot as the canvas shows it, with the forwarder's counts when there is one.
// Both must outlive the source; they are safe to read on the GUI thread while the client receives.
// correction names the correction the touches go through, empty for none.
TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client, const std::string &correction = {},
                                                 const datagram::DatagramForwarder *forwarder = nullptr);
