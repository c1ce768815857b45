#pragma once

#include "gestures/GestureTypes.h"
#include "gestures/GestureVector.h"
#include "gestures/PointHistory.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class GestureSync;

// Multi-touch gesture recognizer. The canvas feeds it each tracker frame's touch changes in normalized
// coordinates and asks after each frame which gesture is current. Each analysis cycle scores eleven
// classifiers; the first whose running score reaches scoreThreshold is latched until the set of touches
// changes. Motion is measured over steps of time and the classifiers that score it run once a step, so the
// tracker's report rate does not change what is recognized. Press is latched by a 500 ms timer instead, and
// pushed to the owner through the callback.
//
// All entry points take the engine's lock; the callback runs after it is released, so it may call back in.
class GestureEngine
{
public:
    static constexpr int maxTouches = 20;
    static constexpr double scoreThreshold = 10.0;
    static constexpr double scoreFloor = 0.0;
    static constexpr double pressDelayMs = 500.0;
    // A touch counts as resting, and its motion as none, until it has gone further than this from where it lay
    // when the touch set last changed. Camera trackers move a resting fingertip by 1 to 2 px around where it
    // lies, so two of its reports are up to about 3 px apart; a finger that means to move leaves this circle
    // within a report or two, long before it could drag (15 px).
    static constexpr double noiseFloorPx = 3.5;
    // A touch slower than the motion threshold still moves once it has gone further than noiseFloorPx within
    // this long without a faster step; the same circle that tells a resting finger from a moving one tells
    // slow travel from jitter, which goes nowhere. Slow travel counts from about 6 px/s on.
    static constexpr double slowTravelWindowMs = 600.0;
    static constexpr int motionHistorySize = 8;

    // One analysis cycle's motion data, slot i holding the i-th active touch in ascending touch-id order.
    using Slots = std::array<GestureVector, maxTouches>;
    // What every classifier reads in one cycle: newest point, reference point and motion of each active touch
    // (motion already zeroed below the threshold, but for slow travel), and how many touches are active.
    struct CycleInput
    {
        Slots current{};
        Slots reference{};
        Slots motion{};
        int touchCount = 0;
    };
    // Milliseconds on a monotonic clock; replaceable so tests can drive time-dependent gestures.
    using Clock = std::function<double()>;
    // Stands in for all eleven classifiers (kinds 1..11) whatever the touch count, so the scoring and latching
    // rules can be checked apart from what any classifier recognises. Returns the cycle's score increment. Like
    // the classifiers it stands in for, it is asked about the motion kinds only in cycles that complete a step.
    using ClassifierOverride = std::function<double(GestureKind kind, const CycleInput &cycle, GestureResult &result)>;

    GestureEngine(GestureCallback callback, void *userData,
                  int screenLeft, int screenTop, int screenWidth, int screenHeight);
    ~GestureEngine();
    GestureEngine(const GestureEngine &) = delete;
    GestureEngine &operator=(const GestureEngine &) = delete;

    // The changes of one tracker frame, in order. Touches that go down or up in the same frame are one change of
    // the touch set, made where the first of them stands: two fingers lifted together are not one lifted after
    // the other.
    void processFrame(std::span<const TouchInput> inputs);
    // A frame of one input.
    void processTouch(TouchInputKind kind, int touchId, double x, double y);
    // True when kind is not None. result is only written while a gesture is latched.
    bool getCurrentGesture(GestureKind &kind, GestureResult &result);
    GestureVector toScreen(double x, double y) const;
    GestureVector toScreen(const GestureVector &p) const { return toScreen(p.x, p.y); }

    // Expiry of the press timer; GestureSync calls it on the GUI thread.
    void onPressTimer();

    // Calls the classifier of kind when it takes the cycle's touch count; returns its score increment, 0 when
    // it does not take that count (or for None or a number outside the enumeration), leaving result untouched.
    double runClassifier(GestureKind kind, const CycleInput &cycle, GestureResult &result);
    // Whether kind scores motion, so that it is scored only once a touch has moved for a step.
    static bool scoresMotion(GestureKind kind);
    // Newest point, reference point and motion of every active touch, and their number. A resting touch has its
    // newest point as reference; a moving one the point a step (PointHistory::stepMs) back. A motion below the
    // threshold for its step is none, unless the touch has travelled slowly but plainly (slowTravel): then it
    // is that travel's way at its mean speed over the step.
    void extractMotion(CycleInput &cycle) const;

    // The motion threshold (normalized length per 60 fps report interval) scaled to a step of spanMs.
    double motionThresholdOver(double spanMs) const;
    double elapsedMs() const { return m_clock(); }
    // An empty clock restores the process-wide one. Tests and benchmarks drive time-dependent gestures with it.
    void setClock(Clock clock);
    // An empty override restores the eleven classifiers. The scoring and latching rules are checked with it
    // apart from what any classifier recognises.
    void setClassifierOverride(ClassifierOverride classifier);

    // The largest number of touches down together in the current interaction, as of the previous cycle.
    int peakTouchCount() const { return m_peakTouchCount; }
    // Whether the press timer runs: a press is due unless something else happens first.
    bool isPressTimerActive() const;

private:
    // The motion over the newest step of a touch whose step is below the threshold: its displacement from the
    // newest step point further than noiseFloorPx back, within slowTravelWindowMs and with no step at or above
    // the threshold in between, scaled to the step's span. Zero when there is none.
    GestureVector slowTravel(const PointHistory &history) const;
    // True when a move completes a step of its touch's motion.
    bool storePoint(TouchInputKind kind, int touchId, double x, double y);
    // Makes the downs and ups among rest (the frame from its first change on) one change of the touch set.
    void changeTouchSet(std::span<const TouchInput> rest);
    int activeTouchCount() const;
    void restartHistories();
    void resetRecognition();
    // A cycle that completes no step of any touch's motion runs only the classifiers that do not score motion.
    void analyse(bool motionStep = true);
    bool checkPress();
    void readResult(GestureKind &kind, GestureResult &result);
    void captureAnchor(const GestureVector &screenPoint);

    // The classifier of kind, one specialization per GestureKind, defined in its family's source file and listed
    // with the kind's touch counts in GestureCatalog. Returns the cycle's score increment.
    template <GestureKind kind>
    double classify(const CycleInput &cycle, GestureResult &result);
    // The two swipes, each with its own number of fingers.
    double classifySwipe(int fingers, const Slots &motion, GestureResult &result);

    friend struct GestureCatalog;

    GestureKind m_latchedKind = GestureKind::None;
    GestureResult m_latchedResult;
    // Index = touch id; empty while the touch is up. Fixed size, so a long history is never moved as a whole.
    std::array<PointHistory, maxTouches> m_touchHistories;
    std::array<double, gestureKindCount + 1> m_scores{};      // index = kind; 0 unused
    int m_peakTouchCount = 0;
    GestureKind m_lastLatchedKind = GestureKind::None;
    double m_interactionStartTime = 0.0;
    std::array<GestureVector, motionHistorySize> m_motionHistory{}; // TwoFingerDrag smoothing, entry 0 newest
    SwipeDirection m_previousSwipeDirection = SwipeDirection::None;
    int m_swipeRepeatCount = 0;
    bool m_anchorSet = false;
    bool m_tapArmed = false;
    GestureVector m_anchorPosition; // pixels
    double m_motionThreshold = 0.0;
    double m_screenLeft = 0.0;
    double m_screenTop = 0.0;
    double m_screenWidth = 0.0;
    double m_screenHeight = 0.0;
    GestureCallback m_callback = nullptr;
    void *m_userData = nullptr;
    std::unique_ptr<GestureSync> m_sync;
    Clock m_clock;
    ClassifierOverride m_classifierOverride;

    // Kept per engine rather than process-wide: the program builds one engine, and tests build many.
    int m_previousActiveTouches = 0;
    GestureKind m_lastReportedKind = GestureKind::None;

    // State of the tap classifiers.
    std::array<GestureVector, 2> m_twoFingerTapPair{};
    std::array<GestureVector, 2> m_pressAndTapPair{};
    bool m_pressAndTapPairSeen = false;
};
