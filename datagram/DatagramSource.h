#pragma once

#include "datagram/Datagram.h"

#include <cstdint>
#include <string>

namespace datagram {

// What a source hands its datagrams to, on the source's thread.
class DatagramSink
{
public:
    virtual ~DatagramSink() = default;

    virtual void datagram(const Datagram &datagram) = 0;
    // Nothing arrived for a while: the time now on the steady clock the source stamps with, so that rules
    // about silence run on the source's time, not the machine's.
    virtual void tick(std::int64_t steadyUs) { (void)steadyUs; }
};

// Any input of datagrams: a socket, a recording, a packet capture. Each hands every datagram it has to a sink
// in the order they came, stamped with their arrival, so that every consumer reads every input the same way.
class DatagramSource
{
public:
    virtual ~DatagramSource() = default;

    // Hands out datagrams until the input ends (a file) or is stopped (a socket). False when it ended on a
    // fault, with error() one line naming it; what came before the fault was handed out.
    virtual bool run(DatagramSink &sink) = 0;
    virtual const std::string &error() const = 0;
    // From another thread: makes a running run() return soon. A file ends by itself and need not.
    virtual void stop() {}
    // What a person watching is told of this input, in one line ("TCP port 3334: 2 connections, SLIP");
    // empty where there is nothing to tell. Safe from any thread.
    virtual std::string describe() const { return {}; }
};

} // namespace datagram
