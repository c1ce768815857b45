#pragma once

#include "gestures/GestureTypes.h"
#include "gestures/GestureVector.h"

#include <span>

// Geometry of the three- and four-finger swipes and the whole-hand pinch and spread. The classifiers themselves
// are members of GestureEngine (defined in MultiFingerClassifiers.cpp); these helpers are free so tests can call
// them. A count larger than the span is cut to the span's size, so a wrong count cannot read past the slots.

// The screen direction whose axis lies strictly within 45 degrees of direction (y grows down the screen); None
// for an exact diagonal or the zero vector. Only the direction of the vector matters, not its length.
SwipeDirection swipeDirectionOf(const GestureVector &direction);

// The direction of a swipe result's swipeVector, which is scaled by the screen's sides: the way a swipe went
// when it ended before its direction settled (a flick), by the same rule as a settled one. None for an empty
// screen.
SwipeDirection flickDirection(const GestureVector &swipeVector, double screenWidth, double screenHeight);

// True when any of the first count vectors has length exactly 0, that is belongs to a touch that did not move.
bool anyTouchStill(std::span<const GestureVector> vectors, int count);

// The largest angleTo, in degrees, over all pairs among the first count vectors; 0 with fewer than two.
double widestMotionAngle(std::span<const GestureVector> vectors, int count);

// Area spanned by the first four points A, B, C, D: half the sum of the triangles ABC, ABD, ACD and BCD, which
// is the quadrilateral's area when the four are in convex position, whatever their order. Further points are
// ignored; fewer than four points span nothing and give 0.
double handArea(std::span<const GestureVector> points);
