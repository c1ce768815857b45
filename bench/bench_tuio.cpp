// The TUIO client's cost per received datagram: parse, frame records, commit and listener calls, for frames
// of 1 to 20 moving cursors. No socket: the bytes are built once and handed to onPacket.
#include "bench/CursorFrames.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioListener.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Enough distinct frames that the ring wraps as a restarted source (more than 101), few enough to stay in
// the cache like the one datagram a real receive loop keeps reusing.
constexpr int framesInRing = 256;

// Listens and does nothing, so only the client's own work is timed; it keeps one number so the calls cannot
// be optimised away.
class NullListener : public TUIO::TuioListener
{
public:
    void objectAdded(TUIO::TuioObject *) override {}
    void objectUpdated(TUIO::TuioObject *) override {}
    void objectRemoved(TUIO::TuioObject *) override {}
    void cursorAdded(TUIO::TuioCursor *) override { ++calls; }
    void cursorUpdated(TUIO::TuioCursor *) override { ++calls; }
    void cursorRemoved(TUIO::TuioCursor *) override { ++calls; }
    void frameCommitted(TUIO::TimeStamp) override { ++frames; }

    long long calls = 0;
    long long frames = 0;
};

void BM_TuioFrame(benchmark::State &state)
{
    const int cursors = static_cast<int>(state.range(0));
    const CursorFrames frames(cursors, framesInRing);
    TUIO::TuioClient client;
    NullListener listener;
    client.addListener(&listener);
    // The first frame adds the cursors; the timed ones only move them.
    client.onPacket(frames.data(0), frames.size(0));
    listener.calls = 0;
    listener.frames = 0;

    int next = 1;
    for (auto _ : state) {
        client.onPacket(frames.data(next), frames.size(next));
        next = (next + 1) % framesInRing;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * frames.size(1));
    // A frame the client dropped would make the figure look better than it is.
    if (listener.frames != state.iterations() || listener.calls != state.iterations() * cursors)
        state.SkipWithError("the client did not report every cursor of every frame");
    state.counters["cursor_updates_per_frame"] =
        static_cast<double>(listener.calls) / static_cast<double>(std::max<long long>(1, listener.frames));
}

} // namespace

BENCHMARK(BM_TuioFrame)->ArgName("cursors")->Arg(1)->Arg(5)->Arg(10)->Arg(20);

BENCHMARK_MAIN();
