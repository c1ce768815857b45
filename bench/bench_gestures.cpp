// The gesture engine's cost per touch event: processTouch with 1 to 10 moving touches, once with short
// histories and once with touches that have already moved 100,000 times each in the same configuration. The
// two should cost the same: a cycle reads only the newest points of each history.
#include "gestures/GestureEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int screenWidthPx = 1920;
constexpr int screenHeightPx = 1080;

// Every touch runs round its own circle, all in step, like fingers of one hand.
constexpr int circleSteps = 256;          // positions per turn
constexpr double circleRadius = 0.05;     // normalized; one step is about 2.4 screen pixels
constexpr double firstCentreX = 0.1;      // normalized
constexpr double centreSpacingX = 0.08;   // normalized, between neighbouring touches
constexpr double centreY = 0.5;           // normalized

// Every touch reports once a frame, as a 60 fps tracker does, so every report completes a step of the touch's
// motion and runs every classifier: the dearest kind of report.
constexpr double frameIntervalMs = 1000.0 / 60.0;

// The short-history runs lift and put down every touch after this many moves, outside the timing.
constexpr int freshConfigurationMoves = 1024;
constexpr int longHistoryMoves = 100000;

// Touches 0..count-1 moving round their circles; each move advances the next touch in turn by one step.
class MovingTouches
{
public:
    explicit MovingTouches(int count)
        : m_steps(static_cast<std::size_t>(count), 0)
    {
        for (int s = 0; s < circleSteps; ++s) {
            const double angle = 2.0 * std::numbers::pi * s / circleSteps;
            m_circle[static_cast<std::size_t>(s)] = {circleRadius * std::cos(angle), circleRadius * std::sin(angle)};
        }
    }

    void pressAll(GestureEngine &engine)
    {
        for (int id = 0; id < count(); ++id) {
            const GestureVector p = position(id);
            engine.processTouch(TouchInputKind::TouchDown, id, p.x, p.y);
        }
    }

    void releaseAll(GestureEngine &engine)
    {
        for (int id = 0; id < count(); ++id)
            engine.processTouch(TouchInputKind::TouchUp, id, 0.0, 0.0);
    }

    void move(GestureEngine &engine, int id)
    {
        int &step = m_steps[static_cast<std::size_t>(id)];
        step = (step + 1) % circleSteps;
        const GestureVector p = position(id);
        engine.processTouch(TouchInputKind::TouchMove, id, p.x, p.y);
    }

    void moveNext(GestureEngine &engine)
    {
        if (m_next == 0)
            m_nowMs += frameIntervalMs;
        move(engine, m_next);
        m_next = (m_next + 1) % count();
    }

    // The engine's clock: the time of the frame being played.
    GestureEngine::Clock clock()
    {
        return [this] { return m_nowMs; };
    }

private:
    int count() const { return static_cast<int>(m_steps.size()); }

    GestureVector position(int id) const
    {
        const GestureVector centre{firstCentreX + centreSpacingX * id, centreY};
        return centre.plus(m_circle[static_cast<std::size_t>(m_steps[static_cast<std::size_t>(id)])]);
    }

    std::array<GestureVector, circleSteps> m_circle{};
    std::vector<int> m_steps;
    int m_next = 0;
    double m_nowMs = 0.0;
};

void reportKind(benchmark::State &state, GestureEngine &engine)
{
    // Which classifiers ran at the end: all eleven while nothing is latched, one once something is.
    GestureKind kind = GestureKind::None;
    GestureResult result;
    engine.getCurrentGesture(kind, result);
    state.counters["latched_kind"] = static_cast<double>(kind);
}

void BM_ProcessTouch(benchmark::State &state)
{
    const int touches = static_cast<int>(state.range(0));
    GestureEngine engine(nullptr, nullptr, 0, 0, screenWidthPx, screenHeightPx);
    MovingTouches moving(touches);
    engine.setClock(moving.clock());
    moving.pressAll(engine);
    int sinceRestart = 0;
    for (auto _ : state) {
        moving.moveNext(engine);
        if (++sinceRestart == freshConfigurationMoves) {
            state.PauseTiming();
            moving.releaseAll(engine);
            moving.pressAll(engine);
            sinceRestart = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    reportKind(state, engine);
}

void BM_ProcessTouchLongHistory(benchmark::State &state)
{
    const int touches = static_cast<int>(state.range(0));
    GestureEngine engine(nullptr, nullptr, 0, 0, screenWidthPx, screenHeightPx);
    MovingTouches moving(touches);
    engine.setClock(moving.clock());
    moving.pressAll(engine);
    // Every touch moves 100,000 times in the same pattern as the timed moves, so that the same gesture is
    // latched as in the short-history runs and only the length of the histories differs.
    for (int i = 0; i < longHistoryMoves * touches; ++i)
        moving.moveNext(engine);
    for (auto _ : state)
        moving.moveNext(engine);
    state.SetItemsProcessed(state.iterations());
    reportKind(state, engine);
}

} // namespace

BENCHMARK(BM_ProcessTouch)->ArgName("touches")->Arg(1)->Arg(2)->Arg(5)->Arg(10);
BENCHMARK(BM_ProcessTouchLongHistory)->ArgName("touches")->Arg(1)->Arg(2)->Arg(5)->Arg(10);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The engine's press timer is a QTimer, which wants an application object on its thread.
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
