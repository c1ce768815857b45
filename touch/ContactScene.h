#pragma once

#include <vector>

// A tagged object as the canvas shows it: surface units (0..1 across the touch surface, y downwards) and
// radians, clockwise on the y-down surface as TUIO counts them.
struct ObjectMarker
{
    int classId = 0;
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;

    friend bool operator==(const ObjectMarker &, const ObjectMarker &) = default;
};

// A contact that is no finger's (a blob of its own): its outline, an ellipse in surface units turned by
// angle, and the number it is labelled with.
struct BlobOutline
{
    int number = 0;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double angle = 0.0;

    friend bool operator==(const BlobOutline &, const BlobOutline &) = default;
};

// What the tracker sees besides fingers, at one moment.
struct ContactScene
{
    std::vector<ObjectMarker> objects;
    std::vector<BlobOutline> blobs;

    friend bool operator==(const ContactScene &, const ContactScene &) = default;
};
