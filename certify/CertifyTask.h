#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <string>

// One step of the guided test of a surface: what the tester (or a robot) is asked to do. Positions are surface
// units from the top left; a radius is a share of the surface's width.
struct CertifyTask
{
    enum class Kind {
        Line,     // from a to b in seconds
        Hold,     // rest on a for seconds
        HoldTap,  // rest on a for seconds while tapping b count times
        Tap,      // tap a count times
        Drum,     // alternate two fingers on a and b for seconds
        Fingers,  // count fingers around a at radius for seconds
        Close,    // two fingers from a and b towards each other until they merge, in seconds
        Follow,   // follow a target round a circle about a at radius, period seconds, count turns
        Accuracy, // the accuracy grid: columns x rows within edgeMargin of the edges
    };

    Kind kind = Kind::Line;
    QPointF a;
    QPointF b;
    double seconds = 0.0;
    int count = 0;
    double radius = 0.0;
    bool offEdge = false; // a line that runs off the surface's edge
    int columns = 0;      // accuracy grid
    int rows = 0;
    double edgeMargin = 0.0;
    // The follow: from its announcement to its target's start, to get the finger onto the circle.
    double leadSeconds = 0.0;
    // How long the task may take from its announcement before it is ended as timed out.
    double timeoutSeconds = 0.0;

    // The line announcing it; wallStartUs is the follow's time (microseconds since the Unix epoch) at which its
    // target is at angle 0, unused by the others.
    std::string announcement(int number, int total, std::int64_t wallStartUs = 0) const;
};

// The standard task list. surfaceMm, when valid, puts the accuracy grid's outer row and column inside 3.5 mm of
// the edges. timeScale shortens every duration alike (tests, a quick look), 1 for the real run.
QList<CertifyTask> standardCertifyTasks(QSizeF surfaceMm = {}, double timeScale = 1.0);
