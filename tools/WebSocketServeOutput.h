#pragma once

#include "tools/StreamOutput.h"

#include <memory>
#include <string>

namespace tuioplay {

// Serves WebSocket as trackers do for receivers that connect (web pages among them): each packet goes as one
// binary message to every receiver connected. Qt WebSockets runs on a thread of its own; the program must
// have a QCoreApplication.
std::unique_ptr<StreamOutput> serveWebSocket(int port, const StreamOutput::Say &say, std::string &error);

} // namespace tuioplay
