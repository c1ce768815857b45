// The TUIO client's cost per received datagram: parse, frame records, commit and listener calls, for frames
// of 1 to 20 moving cursors, and for one frame that names or lifts ten thousand. No socket: the bytes are
// built once and handed to onPacket.
#include "bench/CursorFrames.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioFrameWriter.h"
#include "tuio/TuioListener.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// Enough distinct frames that the ring wraps as a restarted source (more than 101), few enough to stay in
// the cache like the one datagram a real receive loop keeps reusing.
constexpr int framesInRing = 256;

// A sender gone wild: ten thousand cursors, added a thousand a frame, then one frame naming them all. The
// client must not walk its cursor list per set or per removal, or such a frame takes seconds.
constexpr int manyCursors = 10000;
constexpr int newCursorsPerFrame = 1000;
constexpr std::size_t manyCursorFrameBytes = 1024 * 1024; // ten thousand sets need about 400 kB
constexpr float startX = 0.5F;                            // normalized
constexpr float namedX = 0.6F;                            // normalized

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
    void cursorRemoved(TUIO::TuioCursor *) override
    {
        ++calls;
        ++removals;
    }
    void frameCommitted(TUIO::TimeStamp) override { ++frames; }

    long long calls = 0;
    long long frames = 0;
    long long removals = 0;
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

// The datagrams of the many-cursor case, built once.
struct ManyCursorFrames
{
    std::vector<std::vector<char>> adding; // a thousand new cursors each
    std::vector<char> naming;              // a set for every cursor
    std::vector<char> lifting;             // an empty alive list

    ManyCursorFrames()
    {
        using TUIO::TuioProfile;
        TUIO::TuioFrameWriter w(manyCursorFrameBytes);
        std::vector<std::int32_t> alive;
        std::int32_t frame = 1;
        for (std::int32_t first = 0; first < manyCursors; first += newCursorsPerFrame, ++frame) {
            w.clear();
            w.beginBundle();
            for (std::int32_t id = first; id < first + newCursorsPerFrame; ++id) {
                alive.push_back(id);
                w.cursorSet(id, startX, startX);
            }
            w.alive(TuioProfile::Cursor2D, alive).fseq(TuioProfile::Cursor2D, frame).endBundle();
            adding.push_back(w.bytes());
        }
        w.clear();
        w.beginBundle();
        for (std::int32_t id : alive)
            w.cursorSet(id, namedX, startX);
        w.alive(TuioProfile::Cursor2D, alive).fseq(TuioProfile::Cursor2D, frame++).endBundle();
        naming = w.bytes();
        w.clear();
        w.beginBundle().alive(TuioProfile::Cursor2D, {}).fseq(TuioProfile::Cursor2D, frame).endBundle();
        lifting = w.bytes();
    }
};

void feed(TUIO::TuioClient &client, const std::vector<char> &datagram)
{
    client.onPacket(datagram.data(), static_cast<int>(datagram.size()));
}

// Times either the frame naming all ten thousand cursors or, after it, the one lifting them all. Each round
// starts from a new client, set up with the timer paused.
void manyCursorFrame(benchmark::State &state, bool timeLifting)
{
    const ManyCursorFrames frames;
    // The client reports the capped frame on standard error each round; that is not what is measured.
    std::ostringstream swallowed;
    std::streambuf *const errors = std::cerr.rdbuf(swallowed.rdbuf());
    std::optional<TUIO::TuioClient> client;
    NullListener listener;
    bool allLifted = true;
    for (auto _ : state) {
        state.PauseTiming();
        client.emplace();
        client->addListener(&listener);
        for (const std::vector<char> &datagram : frames.adding)
            feed(*client, datagram);
        if (timeLifting)
            feed(*client, frames.naming);
        listener.removals = 0;
        swallowed.str({});
        state.ResumeTiming();

        feed(*client, timeLifting ? frames.lifting : frames.naming);

        state.PauseTiming();
        if (!timeLifting)
            feed(*client, frames.lifting);
        allLifted = allLifted && listener.removals == manyCursors && client->cursors().empty();
        state.ResumeTiming();
    }
    std::cerr.rdbuf(errors);
    if (!allLifted)
        state.SkipWithError("the client did not lift every cursor");
}

void BM_NameTenThousandCursors(benchmark::State &state)
{
    manyCursorFrame(state, false);
}

void BM_LiftTenThousandCursors(benchmark::State &state)
{
    manyCursorFrame(state, true);
}

} // namespace

BENCHMARK(BM_TuioFrame)->ArgName("cursors")->Arg(1)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_NameTenThousandCursors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiftTenThousandCursors)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
