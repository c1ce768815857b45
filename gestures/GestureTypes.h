#pragma once

#include "gestures/GestureVector.h"
#include "touch/TouchFrame.h"

// The number is also the classifier's index and its place in the scoring order.
enum class GestureKind : int {
    None = 0,
    Zoom = 1,
    Rotate = 2,
    TwoFingerDrag = 3,
    ThreeFingerSwipe = 4,
    FourFingerSwipe = 5,
    Drag = 6,
    Tap = 7,
    TwoFingerTap = 8,
    Press = 9,
    PressAndTap = 10,
    HandPinchExpand = 11,
};

constexpr int gestureKindCount = 11;

enum class SwipeDirection : int {
    None = 0,
    Left = 1,
    Right = 2,
    Up = 3,
    Down = 4,
};


// One touch change as the engine takes it, in normalized coordinates (0 to 1 across the screen, y down).
struct TouchInput
{
    TouchInputKind kind;
    int touchId;
    double x;
    double y;
};

// Parameters of a recognized gesture; each classifier writes only its own fields.
struct GestureResult
{
    double zoomDelta = 0.0;          // Zoom, HandPinchExpand: > 0 spread, < 0 pinch
    double rotationDelta = 0.0;      // Rotate: < 0 clockwise on screen, > 0 anti-clockwise
    SwipeDirection swipeDirection = SwipeDirection::None; // swipes, once the direction has settled
    GestureVector swipeVector;       // swipes: unit direction scaled by the screen size
    GestureVector startPosition;     // pixels: Drag, Tap, TwoFingerTap, Press, PressAndTap
    GestureVector secondPosition;    // pixels: PressAndTap's tapping touch
    GestureVector position;          // pixels: TwoFingerDrag (centre), Drag, Press
    GestureVector motion;            // pixels per cycle: TwoFingerDrag, Drag
};

// Receives the timer-driven Press report, outside the engine's lock.
using GestureCallback = void (*)(GestureKind kind, GestureResult result, void *userData);
