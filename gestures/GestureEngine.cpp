#include "gestures/GestureEngine.h"

#include "gestures/GestureCatalog.h"
#include "gestures/GestureSync.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// Motions shorter than about this many screen pixels in a 60 fps report interval count as no motion; normalized
// lengths are turned into pixels with the mean of the screen's two sides. Over a longer or shorter step the
// threshold grows or shrinks with it, so that it is a speed (about 21 px/s) at any tracker rate.
constexpr double motionThresholdPixels = 0.35;
constexpr double halfOfSum = 0.5;
constexpr double sixtyFpsIntervalMs = 1000.0 / 60.0;
// A 60 fps report on the engine's whole-millisecond clock is 16 or 17 ms after the one before: one interval.
constexpr double clockGranularityMs = 1.0;

static_assert(PointHistory::stepCapacity * PointHistory::stepMs >= GestureEngine::slowTravelWindowMs,
              "a touch keeps the step points of its whole slow-travel window");

// Kinds reported by only the first result fetch after they latch.
constexpr std::array reportOnceKinds{GestureKind::PressAndTap};

// A NaN or infinite position would make every score it enters NaN until the touch set changes; a lift needs no
// position, so it always counts.
bool isUsable(const TouchInput &input)
{
    return input.kind == TouchInputKind::TouchUp || (std::isfinite(input.x) && std::isfinite(input.y));
}

bool isReportedOnce(GestureKind kind)
{
    return std::find(reportOnceKinds.begin(), reportOnceKinds.end(), kind) != reportOnceKinds.end();
}

// One monotonic clock for the whole process, started at its first use, in whole milliseconds.
double processElapsedMs()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(timer.elapsed());
}

} // namespace

bool GestureEngine::scoresMotion(GestureKind kind)
{
    const GestureCatalog::Row *row = GestureCatalog::find(kind);
    return row != nullptr && row->scoresMotion;
}

GestureEngine::GestureEngine(GestureCallback callback, void *userData,
                             int screenLeft, int screenTop, int screenWidth, int screenHeight)
    : m_screenLeft(screenLeft)
    , m_screenTop(screenTop)
    , m_screenWidth(screenWidth)
    , m_screenHeight(screenHeight)
    , m_callback(callback)
    , m_userData(userData)
    , m_clock(processElapsedMs)
{
    m_motionThreshold = motionThresholdPixels / ((m_screenHeight + m_screenWidth) * halfOfSum);
    m_interactionStartTime = elapsedMs();
    m_sync = std::make_unique<GestureSync>(this);
    resetRecognition();
}

// Deletes the lock and the timer without taking the lock: nobody may use the engine any more.
GestureEngine::~GestureEngine() = default;

void GestureEngine::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(processElapsedMs);
}

void GestureEngine::setClassifierOverride(ClassifierOverride classifier)
{
    m_classifierOverride = std::move(classifier);
}

bool GestureEngine::isPressTimerActive() const
{
    return m_sync->isPressTimerActive();
}

void GestureEngine::processFrame(std::span<const TouchInput> inputs)
{
    QMutexLocker locker(m_sync.get());
    bool touchSetChanged = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const TouchInput &input = inputs[i];
        if (!isUsable(input))
            continue;
        switch (input.kind) {
        case TouchInputKind::TouchMove:
            analyse(storePoint(input.kind, input.touchId, input.x, input.y));
            break;
        case TouchInputKind::TouchDown:
        case TouchInputKind::TouchUp:
            if (!touchSetChanged)
                changeTouchSet(inputs.subspan(i));
            touchSetChanged = true;
            break;
        }
    }
}

void GestureEngine::changeTouchSet(std::span<const TouchInput> rest)
{
    for (const TouchInput &change : rest) {
        if (change.kind != TouchInputKind::TouchMove && isUsable(change))
            storePoint(change.kind, change.touchId, change.x, change.y);
    }
    restartHistories();
    analyse();
}

void GestureEngine::processTouch(TouchInputKind kind, int touchId, double x, double y)
{
    const TouchInput input{kind, touchId, x, y};
    processFrame({&input, 1});
}

bool GestureEngine::getCurrentGesture(GestureKind &kind, GestureResult &result)
{
    QMutexLocker locker(m_sync.get());
    readResult(kind, result);
    return kind != GestureKind::None;
}

GestureVector GestureEngine::toScreen(double x, double y) const
{
    return {m_screenLeft + m_screenWidth * x, m_screenTop + m_screenHeight * y};
}

void GestureEngine::onPressTimer()
{
    GestureKind kind = GestureKind::None;
    GestureResult result;
    bool pressed = false;
    {
        QMutexLocker locker(m_sync.get());
        pressed = checkPress();
        if (pressed)
            readResult(kind, result);
    }
    // Outside the lock, so the receiver may call straight back into the engine. An engine built without a
    // callback still latches Press rather than calling through a null pointer.
    if (pressed && m_callback)
        m_callback(kind, result, m_userData);
}

double GestureEngine::runClassifier(GestureKind kind, const CycleInput &cycle, GestureResult &result)
{
    const GestureCatalog::Row *row = GestureCatalog::find(kind);
    if (row == nullptr)
        return 0.0;
    if (m_classifierOverride)
        return m_classifierOverride(kind, cycle, result);
    if (!GestureCatalog::takesTouchCount(*row, cycle.touchCount))
        return 0.0;
    return (this->*row->classify)(cycle, result);
}

void GestureEngine::extractMotion(CycleInput &cycle) const
{
    int k = 0;
    for (const auto &history : m_touchHistories) {
        if (history.empty())
            continue;
        cycle.current[k] = history.newest();
        // A resting finger is where it is: its jitter turns no line and travels nowhere.
        cycle.reference[k] = history.hasLeftRest() ? history.reference() : history.newest();
        cycle.motion[k] = cycle.current[k].minus(cycle.reference[k]);
        if (cycle.motion[k].length() < motionThresholdOver(history.timeFromNewest(0) - history.referenceTime()))
            cycle.motion[k] = history.hasLeftRest() ? slowTravel(history) : GestureVector{};
        ++k;
    }
    cycle.touchCount = k;
}

GestureVector GestureEngine::slowTravel(const PointHistory &history) const
{
    const GestureVector &newest = history.newest();
    const double newestMs = history.timeFromNewest(0);
    const double stepSpanMs = newestMs - history.referenceTime();
    if (stepSpanMs <= 0.0)
        return {};
    const GestureVector newestOnScreen = toScreen(newest);
    GestureVector later = newest;
    double laterMs = newestMs;
    for (std::size_t back = 0; back < history.stepCount(); ++back) {
        const GestureVector &point = history.stepPoint(back);
        const double pointMs = history.stepTime(back);
        const double spanMs = newestMs - pointMs;
        if (spanMs > slowTravelWindowMs)
            break;
        // A faster step before the slow stretch was motion of its own, not part of this travel.
        if (back > 0 && later.distanceTo(point) >= motionThresholdOver(laterMs - pointMs))
            break;
        if (spanMs > 0.0 && newestOnScreen.distanceTo(toScreen(point)) > noiseFloorPx)
            return newest.minus(point).scaled(stepSpanMs / spanMs);
        later = point;
        laterMs = pointMs;
    }
    return {};
}

double GestureEngine::motionThresholdOver(double spanMs) const
{
    if (std::abs(spanMs - sixtyFpsIntervalMs) <= clockGranularityMs)
        return m_motionThreshold;
    return m_motionThreshold * spanMs / sixtyFpsIntervalMs;
}

bool GestureEngine::storePoint(TouchInputKind kind, int touchId, double x, double y)
{
    if (touchId < 0 || touchId >= maxTouches)
        return false;
    auto &history = m_touchHistories[touchId];
    bool step = false;
    if (kind == TouchInputKind::TouchUp) {
        history.clear();
    } else {
        step = history.append({x, y}, elapsedMs());
        if (history.size() > 1 && !history.hasLeftRest()) {
            if (toScreen(x, y).distanceTo(toScreen(history.restPoint())) > noiseFloorPx)
                history.leaveRest();
            else
                history.stayAtRest();
        }
    }

    const int active = activeTouchCount();
    if (active != 0 && m_previousActiveTouches == 0)
        m_interactionStartTime = elapsedMs();
    m_previousActiveTouches = active;
    return step;
}

int GestureEngine::activeTouchCount() const
{
    return static_cast<int>(std::count_if(m_touchHistories.begin(), m_touchHistories.end(),
                                          [](const auto &history) { return !history.empty(); }));
}

void GestureEngine::restartHistories()
{
    for (auto &history : m_touchHistories)
        history.keepNewestOnly();
    resetRecognition();
}

void GestureEngine::resetRecognition()
{
    m_latchedKind = GestureKind::None;
    m_swipeRepeatCount = 0;
    m_anchorSet = false;
    m_motionHistory.fill({});
    m_scores.fill(0.0);
}

void GestureEngine::analyse(bool motionStep)
{
    CycleInput cycle;
    extractMotion(cycle);
    const int n = cycle.touchCount;

    GestureResult result;

    if (m_latchedKind != GestureKind::None || n != 1)
        m_sync->stopPressTimer();

    if (m_latchedKind != GestureKind::None) {
        // Only the latched classifier runs; its increment no longer matters, its result does. A motion result
        // waits for the next step.
        if (motionStep || !scoresMotion(m_latchedKind)) {
            runClassifier(m_latchedKind, cycle, result);
            m_latchedResult = result;
        }
    } else {
        // The first cycle of an interaction with a single touch: a press may follow.
        if (pressDelayMs > 0.0 && n == 1 && m_peakTouchCount == 0)
            m_sync->startPressTimer(pressDelayMs);

        for (int k = 1; k <= gestureKindCount; ++k) {
            const auto kind = static_cast<GestureKind>(k);
            if (!motionStep && scoresMotion(kind))
                continue;
            double &score = m_scores[k];
            score += runClassifier(kind, cycle, result);
            if (score < scoreFloor)
                score = scoreFloor;
            if (score >= scoreThreshold) {
                m_latchedKind = kind;
                m_latchedResult = result;
                break;
            }
        }
    }

    // After the classifiers, so they see the interaction as it stood at the end of the previous cycle.
    if (n == 0) {
        m_peakTouchCount = 0;
        m_lastLatchedKind = GestureKind::None;
        return;
    }
    m_peakTouchCount = std::max(m_peakTouchCount, n);
    if (m_latchedKind != GestureKind::None)
        m_lastLatchedKind = m_latchedKind;
}

bool GestureEngine::checkPress()
{
    if (activeTouchCount() != 1 || m_latchedKind != GestureKind::None || m_peakTouchCount > 1)
        return false;
    m_latchedKind = GestureKind::Press;
    m_tapArmed = false;
    analyse(); // now latched: runs the Press classifier alone, which fills the result
    return true;
}

void GestureEngine::readResult(GestureKind &kind, GestureResult &result)
{
    const bool suppress = isReportedOnce(m_latchedKind) && m_latchedKind == m_lastReportedKind;
    m_lastReportedKind = m_latchedKind;
    kind = suppress ? GestureKind::None : m_latchedKind;
    if (m_latchedKind != GestureKind::None)
        result = m_latchedResult;
}
