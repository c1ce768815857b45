/*
 * Plays a byte script on a GestureEngine whose clock reads m_nowMs. After each input frame it
 * checks that getCurrentGesture's bool agrees with the kind it reports, that the kind and swipe
 * direction lie in their ranges, and that the peak touch count stays within 0..maxTouches. The
 * press callback's reports go through the same check. ScriptReader turns the bytes into steps, ids
 * and coordinates and pads with zeros at the end. fail keeps only the first fault, and the loop
 * stops as soon as one is kept.
 */
#include "fuzz/GestureEngineHarness.h"

#include "gestures/GestureEngine.h"

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int screenWidthPx = 1920;
constexpr int screenHeightPx = 1080;
constexpr int stepKinds = 6;
constexpr double clockStepMs = 8.0;
constexpr std::uint8_t firstSpecialCoordinate = 240;
// Codes 0 to 239 are spread evenly over 0..1 by dividing by 239: code 0 gives 0, 239 gives exactly
// 1, and 120 gives about 0.502.
constexpr double gridSteps = firstSpecialCoordinate - 1;
constexpr double hugeCoordinate = 1e9;
// The next double above 1, just outside the grid's range.
constexpr double justOverOne = 1.0 + std::numeric_limits<double>::epsilon();
// 2^31, one past the largest 32-bit int.
constexpr double intRangeEdge = 2147483648.0;
// Fourteen special values take codes 240 to 253, so rawDoubleCode is 254, and 255 reads a float.
constexpr std::array specialCoordinates{
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
    -0.0, hugeCoordinate, -hugeCoordinate, justOverOne, intRangeEdge, -intRangeEdge,
};
// The last two codes read the coordinate's bits from the script: a double, then a float.
constexpr std::uint8_t rawDoubleCode = firstSpecialCoordinate + specialCoordinates.size();

// The order must match the script's op codes: op % 6 picks Down, Up, Move, Frame, Clock and
// PressTimer in turn, so stepKinds equals the number of enumerators.
enum class Step { Down, Up, Move, Frame, Clock, PressTimer };
constexpr int maxFrameInputs = 8;

// In a Frame step, each input's kind byte modulo 3 picks down, up or move from this array.
constexpr std::array inputKinds{TouchInputKind::TouchDown, TouchInputKind::TouchUp, TouchInputKind::TouchMove};

// The next bytes of the script; zeros once they run out, so every step is complete.
class ScriptReader
{
public:
    ScriptReader(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool atEnd() const { return m_offset >= m_size; }

    // Past the end every read yields 0, so a step cut short still gets an id, its coordinates and
    // its counts.
    std::uint8_t byte() { return m_offset < m_size ? m_data[m_offset++] : 0; }

    // Fills a T from the next sizeof(T) bytes through memcpy, so any bit pattern, NaNs and
    // denormals included, becomes a value.
    template<typename T>
    T raw()
    {
        std::uint8_t bytes[sizeof(T)] = {};
        for (std::uint8_t &b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    double coordinate()
    {
        const std::uint8_t code = byte();
        if (code < firstSpecialCoordinate)
            return code / gridSteps;
        const std::size_t special = code - firstSpecialCoordinate;
        if (special < specialCoordinates.size())
            return specialCoordinates[special];
        if (code == rawDoubleCode)
            return raw<double>();
        // The one code left, 255, reads four bytes as a float and widens it to double.
        return static_cast<double>(raw<float>());
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
};

} // namespace

std::string GestureEngineHarness::run(const std::uint8_t *data, std::size_t size)
{
    // Resets the clock and the fault, so repeated runs on one harness share no state.
    m_nowMs = 0.0;
    m_fault.clear();
    GestureEngine engine(&GestureEngineHarness::onGestureCallback, this, 0, 0, screenWidthPx, screenHeightPx);
    // m_nowMs moves only in Clock steps, so within the script time stands still between them.
    engine.setClock([this] { return m_nowMs; });

    ScriptReader script(data, size);
    const auto readInput = [&script](TouchInputKind kind) {
        // Read as signed, so bytes 128..255 give ids -128..-1.
        const int touchId = static_cast<std::int8_t>(script.byte());
        const double x = script.coordinate();
        const double y = script.coordinate();
        return TouchInput{kind, touchId, x, y};
    };
    std::vector<TouchInput> frame;
    while (!script.atEnd() && m_fault.empty()) {
        const auto step = static_cast<Step>(script.byte() % stepKinds);
        frame.clear();
        switch (step) {
        case Step::Down:
            frame.push_back(readInput(TouchInputKind::TouchDown));
            break;
        case Step::Up:
            frame.push_back(readInput(TouchInputKind::TouchUp));
            break;
        case Step::Move:
            frame.push_back(readInput(TouchInputKind::TouchMove));
            break;
        case Step::Frame: {
            // From one to eight inputs: a count byte of 0 gives 1, 7 gives 8, and 8 gives 1 again.
            const int count = script.byte() % maxFrameInputs + 1;
            for (int i = 0; i < count; ++i)
                frame.push_back(readInput(inputKinds[script.byte() % inputKinds.size()]));
            break;
        }
        case Step::Clock:
            // Moves the fake clock on by up to 255 * 8 = 2040 ms. continue skips processFrame and
            // the checks, as no frame was built.
            m_nowMs += script.byte() * clockStepMs;
            continue;
        case Step::PressTimer:
            // Calls the expiry directly rather than waiting on the QTimer; continue skips the
            // frame checks, as with Clock.
            engine.onPressTimer();
            continue;
        }
        engine.processFrame(frame);

        GestureKind reported = GestureKind::None;
        GestureResult result;
        const bool any = engine.getCurrentGesture(reported, result);
        // The bool must be true exactly when the reported kind is not None.
        if (any != (reported != GestureKind::None))
            fail("getCurrentGesture's answer disagrees with the kind it reported");
        checkReport(reported, result, "getCurrentGesture");
        if (engine.peakTouchCount() < 0 || engine.peakTouchCount() > GestureEngine::maxTouches)
            fail("peak touch count " + std::to_string(engine.peakTouchCount()));
    }
    return m_fault;
}

void GestureEngineHarness::onGestureCallback(GestureKind kind, GestureResult result, void *userData)
{
    auto *harness = static_cast<GestureEngineHarness *>(userData);
    // Only the press timer reports through the callback, and only Press.
    if (kind != GestureKind::Press)
        harness->fail("the press timer reported kind " + std::to_string(static_cast<int>(kind)));
    harness->checkReport(kind, result, "the callback");
}

void GestureEngineHarness::checkReport(GestureKind kind, const GestureResult &result, const char *source)
{
    const int k = static_cast<int>(kind);
    if (k < 0 || k > gestureKindCount)
        fail(std::string(source) + " reported kind " + std::to_string(k));
    const int direction = static_cast<int>(result.swipeDirection);
    if (direction < static_cast<int>(SwipeDirection::None) || direction > static_cast<int>(SwipeDirection::Down))
        fail(std::string(source) + " reported swipe direction " + std::to_string(direction));
}

// Later faults are ignored, so the returned message names the first invariant that broke.
void GestureEngineHarness::fail(const std::string &what)
{
    if (m_fault.empty())
        m_fault = what;
}
