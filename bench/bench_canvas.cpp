// The canvas's cost per touch event on the GUI thread, without recognition (the window adds that): the
// segments batched for the image, the labels and outlines carried along, and the paints that show them.
// Offscreen, at the main window's size. The canvas paints at most once per refresh of its screen, at once when
// the last paint is a refresh or more ago: frames sent faster share paints, whose cost is spread over them.
#include "canvas/QCustomTouchEvent.h"
#include "canvas/QPaintWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int canvasWidthPx = 575;
constexpr int canvasHeightPx = 454;

constexpr int circleSteps = 256;        // positions per turn
constexpr double circleRadius = 0.05;   // normalized
constexpr double firstCentreX = 0.1;    // normalized
constexpr double centreSpacingX = 0.08; // normalized
constexpr double centreY = 0.5;         // normalized

// Touches 0..count-1 on their circles, sent to the canvas as the bridge would post them.
class TouchDriver
{
public:
    TouchDriver(QPaintWidget &canvas, int count)
        : m_canvas(canvas)
        , m_steps(static_cast<std::size_t>(count), 0)
    {
    }

    void pressAll() { sendFrame(TouchInputKind::TouchDown); }

    void releaseAll() { sendFrame(TouchInputKind::TouchUp); }

    // One frame, one event: every touch moves one step.
    void moveAll()
    {
        for (int &step : m_steps)
            step = (step + 1) % circleSteps;
        sendFrame(TouchInputKind::TouchMove);
    }

    // A frame in which one touch moves.
    void moveOne(int id)
    {
        int &step = m_steps[static_cast<std::size_t>(id)];
        step = (step + 1) % circleSteps;
        QCustomTouchEvent frame;
        frame.frame.changes.push_back(touch(TouchInputKind::TouchMove, id));
        QCoreApplication::sendEvent(&m_canvas, &frame);
    }

    int count() const { return static_cast<int>(m_steps.size()); }

private:
    void sendFrame(TouchInputKind state)
    {
        QCustomTouchEvent frame;
        for (int id = 0; id < count(); ++id)
            frame.frame.changes.push_back(touch(state, id));
        QCoreApplication::sendEvent(&m_canvas, &frame);
    }

    TouchChange touch(TouchInputKind state, int id) const
    {
        const double angle = 2.0 * std::numbers::pi * m_steps[static_cast<std::size_t>(id)] / circleSteps;
        TouchChange touch;
        touch.phase = state;
        touch.id = id;
        touch.x = firstCentreX + centreSpacingX * id + circleRadius * std::cos(angle);
        touch.y = centreY + circleRadius * std::sin(angle);
        return touch;
    }

    QPaintWidget &m_canvas;
    std::vector<int> m_steps;
};

std::unique_ptr<QPaintWidget> shownCanvas()
{
    auto canvas = std::make_unique<QPaintWidget>();
    canvas->resize(canvasWidthPx, canvasHeightPx);
    canvas->show();
    QCoreApplication::processEvents();
    return canvas;
}

// One touch event handled, with its share of the paints; repaints a paint asks for run between frames,
// untimed. Timed by hand around the event alone: pausing the benchmark's own timer costs more than the event.
void BM_CanvasTouchEvent(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    auto canvas = shownCanvas();
    TouchDriver touches(*canvas, static_cast<int>(state.range(0)));
    touches.pressAll();
    QCoreApplication::processEvents();
    int id = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        touches.moveOne(id);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (++id == touches.count()) {
            id = 0;
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations());
    touches.releaseAll();
}

// One frame: every touch moves once, then the event loop turns and paints what is due.
void BM_CanvasFrameWithRepaint(benchmark::State &state)
{
    auto canvas = shownCanvas();
    TouchDriver touches(*canvas, static_cast<int>(state.range(0)));
    touches.pressAll();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        touches.moveAll();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    touches.releaseAll();
}

} // namespace

BENCHMARK(BM_CanvasTouchEvent)->UseManualTime()->ArgName("touches")->Arg(1)->Arg(10);
BENCHMARK(BM_CanvasFrameWithRepaint)->ArgName("touches")->Arg(1)->Arg(10);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Measured offscreen unless a platform is named: a real display adds its own, unrelated costs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
