#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tuioplay {

struct Point
{
    double x = 0.0;
    double y = 0.0;
};

// One finger of a played gesture: on the surface from downMs (inclusive) to upMs (exclusive), at path(ms) where
// ms counts from the start of the gesture.
struct FingerTrack
{
    double downMs = 0.0;
    double upMs = 0.0;
    std::function<Point(double ms)> path;
};

// A built-in gesture as a person would perform it, in normalized surface coordinates (0..1, y downwards).
struct GestureScript
{
    std::string name;
    std::vector<FingerTrack> fingers;

    double durationMs() const;
};

// The built-in gestures in their listing order.
const std::vector<GestureScript> &builtInGestures();
const GestureScript *findGesture(const std::string &name);

} // namespace tuioplay
