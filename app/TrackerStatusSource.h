#pragma once

#include "canvas/TrackerStatusOverlay.h"

#include <string>

namespace TUIO {
class TuioClient;
} // namespace TUIO

// Reads the client's status snapshot as the canvas shows it. The client must outlive the source; the
// snapshot is safe to take on the GUI thread while the client receives.
// correction names the correction the touches go through, empty for none.
TrackerStatusOverlay::Source trackerStatusSource(const TUIO::TuioClient &client, const std::string &correction = {});
