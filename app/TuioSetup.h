#pragma once

#include "app/CommandLine.h"

#include <QString>

#include <memory>
#include <vector>

namespace datagram {
class DatagramForwarder;
class DatagramSource;
class TuioRecording;
} // namespace datagram

namespace TUIO {
class TuioClient;
} // namespace TUIO

// The TUIO client as the command line asks for it (port, listen address, allowed senders, source timeout,
// TCP and WebSocket inputs),
// with the recording it feeds when --record is given and the forwarder it feeds when --forward is. Keep it
// alive for as long as the client runs: the client's tap writes into both from the receiving thread.
struct TuioSetup
{
    std::unique_ptr<datagram::TuioRecording> recording;
    std::unique_ptr<datagram::DatagramForwarder> forwarder;
    // The inputs beside the UDP socket (--tcp, --connect), fed into the client; they outlive it.
    std::vector<std::unique_ptr<datagram::DatagramSource>> inputs;
    std::unique_ptr<TUIO::TuioClient> client;
    QString error; // one line for standard error; then there is no client

    TuioSetup();
    TuioSetup(TuioSetup &&) noexcept;
    ~TuioSetup();

    static TuioSetup create(const LaunchOptions &options);
    // What create would refuse, found without touching a file or a socket: asked before the application
    // object, which ends a run without a display in an abort rather than with this line. Empty: nothing.
    static QString refusal(const LaunchOptions &options);
};
