#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tuioplay {

// Where a tagged object is and how it is turned: normalized surface coordinates (0..1, y downwards) and
// radians, 0 to 2 pi, clockwise on a y-down surface as TUIO counts them.
struct ObjectPose
{
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;
};

// One tagged object of a played script: on the surface from downMs (inclusive) to upMs (exclusive), at
// path(ms) where ms counts from the start of the script.
struct ObjectTrack
{
    std::int32_t classId = 0; // the fiducial's symbol
    double downMs = 0.0;
    double upMs = 0.0;
    std::function<ObjectPose(double ms)> path;
};

// Tagged objects as a person would put them on a fiducial table, move, turn and take away.
struct ObjectScript
{
    std::string name;
    std::vector<ObjectTrack> objects;

    double durationMs() const;
};

// The built-in object scripts in their listing order.
const std::vector<ObjectScript> &builtInObjectScripts();
const ObjectScript *findObjectScript(const std::string &name);

} // namespace tuioplay
