#pragma once

#include <cstdint>

// One receiver of the measured UDP stream. Its receiving thread counts the frames it has finished with and
// captures its own CPU clock on its first datagram.
class PipelineReceiver
{
public:
    virtual ~PipelineReceiver() = default;

    virtual const char *name() const = 0;
    virtual int port() const = 0;
    // Frames the receiving thread has finished with, counted at each frame's "fseq".
    virtual std::int64_t framesReceived() const = 0;
    virtual std::int64_t receivingThreadCpuNs() const = 0;
    // Whether its frames end on the GUI thread, where their latency is measured.
    virtual bool reachesGuiThread() const = 0;
};
