#pragma once

#include <cstdint>
#include <charconv>
#include <string>
#include <vector>

// What arrives from the trackers and how it fares, for a person watching them: filled by the TUIO client,
// shown by the canvas's status box and written to the trace, line by line as lines() gives them. A new figure
// is a field here, its place in lines(), and the code that counts it.
struct TrackerStatus
{
    std::string sender;                       // address:port of the last datagram's sender; empty before the first
    std::string source;                       // the TUIO 1.1 source name of the last datagram; empty when none
    double framesPerSecond = 0.0;             // datagrams with an accepted frame, over the last second
    int cursors = 0;                          // down now
    int objects = 0;                          // present now
    std::uint64_t lateFrames = 0;             // dropped as late, since start
    std::uint64_t malformedDatagrams = 0;     // with any fault, since start
    std::uint64_t droppedSenderDatagrams = 0; // from senders not allowed, since start
    std::int64_t msSinceLastFrame = -1;       // -1 before the first accepted frame
    std::string correction;                   // the correction every TUIO touch goes through, named; empty: none
    bool forwarding = false;                  // datagrams are forwarded (--forward)
    std::uint64_t droppedForwards = 0;        // not forwarded because the send would have waited, since start
    std::uint64_t failedForwards = 0;         // refused by a target or failed otherwise, since start
    std::uint64_t relayEchoes = 0;            // came back round a loop of relays and dropped, since start
    std::uint64_t droppedHere = 0;            // dropped by this machine's socket (its buffer was full), since start
    std::vector<std::string> inputs;          // each input beside the UDP socket (TCP, WebSocket), one line each

    // Each tracker active now, as the measuring knows them: with two or more, each gets its own sender and
    // frames lines, since one sender and the sum of their rates describe none of them.
    struct Tracker
    {
        std::string sender;  // address:port of its newest datagram; empty where unknown
        std::string source;  // its TUIO 1.1 source name; empty when it sends none
        double framesPerSecond = 0.0;
        std::int64_t msSinceLastFrame = 0;
    };
    std::vector<Tracker> trackers;

    // The status as lines of text.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        if (trackers.size() >= 2) {
            for (const Tracker &tracker : trackers) {
                all.push_back(senderLine(tracker.sender, tracker.source));
                all.push_back(framesLine(tracker.framesPerSecond, tracker.msSinceLastFrame));
            }
        } else {
            all.push_back(senderLine(sender, source));
            all.push_back(framesLine(framesPerSecond, msSinceLastFrame));
        }
        all.insert(all.end(), {
                "cursors down: " + std::to_string(cursors) + ", objects: " + std::to_string(objects),
                // Two lines: as one it ran past the right edge of the window at its size at start.
                "since start: " + std::to_string(lateFrames) + " late frames dropped, "
                    + std::to_string(malformedDatagrams) + " malformed datagrams,",
                "    " + std::to_string(droppedSenderDatagrams) + " datagrams from senders not allowed, "
                    + std::to_string(droppedHere) + " dropped here"});
        all.insert(all.end(), inputs.begin(), inputs.end());
        if (!correction.empty())
            all.push_back("correction in use: " + correction);
        if (forwarding)
            all.push_back("forward dropped: " + std::to_string(droppedForwards) + " (buffer full), "
                          + std::to_string(failedForwards) + " refused or failed");
        if (forwarding && relayEchoes > 0)
            all.push_back("relay loop: " + std::to_string(relayEchoes) + " datagrams came back and were dropped");
        return all;
    }

    static std::string senderLine(const std::string &sender, const std::string &source)
    {
        std::string line = sender.empty() ? "sender: none yet" : "sender: " + sender;
        if (!source.empty())
            line += ", source \"" + source + "\"";
        return line;
    }

    static std::string framesLine(double framesPerSecond, std::int64_t msSinceLastFrame)
    {
        if (msSinceLastFrame < 0)
            return "frames: none yet";
        // to_chars: the same text under any locale.
        char rate[512]; // room for any double
        const auto written = std::to_chars(rate, rate + sizeof rate, framesPerSecond, std::chars_format::fixed, 1);
        return "frames: " + std::string(rate, written.ptr) + " per second, last " + std::to_string(msSinceLastFrame) +
               " ms ago";
    }
};
