#pragma once

#include "calibration/Homography.h"

#include <QPointF>

#include <optional>

// Where a tracker's position is drawn: mirrored for a tracker mounted mirrored (x becomes 1 - x, y becomes
// 1 - y), then moved by the correction the accuracy test fitted, which was fitted on positions as they were
// after the flips. Everything drawn of a touch (its stroke, its outline, the inspector and the marks) goes
// through the same placement; the tracker figures measure the positions before it.
struct TouchPlacement
{
    bool flipX = false;
    bool flipY = false;
    std::optional<Homography> correction;

    bool isIdentity() const { return !flipX && !flipY && (!correction || correction->isIdentity()); }
    // A point the correction cannot place (beyond the line it sends to infinity, far off the surface) keeps
    // its flipped position.
    QPointF place(QPointF tracker) const;
    // Mirrored, a direction turns the other way: across x an angle a points to pi - a, across y to -a. In
    // [0, 2 pi); the correction leaves angles alone.
    double placeAngle(double radians) const;
};
