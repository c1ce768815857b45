#pragma once

// A tracker's misplacement as tests put it in: a projective transform built from a scale, a rotation and a
// shift about the surface's centre, and a little perspective, so the truth is known exactly.

#include "calibration/Homography.h"

#include <QPointF>
#include <QSizeF>

#include <cmath>
#include <numbers>

namespace CalibrationTest {

struct Distortion
{
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotationDegrees = 0.0;
    QPointF shift;               // surface units
    double perspectiveX = 0.0;   // the bottom row's x and y terms, about the centre
    double perspectiveY = 0.0;

    // Where the tracker reports a finger at p.
    Homography homography() const
    {
        const double a = rotationDegrees * std::numbers::pi / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        // Centre to the origin, distort, then back and shift: M = T(centre + shift) * P * R * S * T(-centre).
        const double m00 = c * scaleX, m01 = -s * scaleY, m10 = s * scaleX, m11 = c * scaleY;
        const double cx = 0.5, cy = 0.5;
        const double tx = cx + shift.x(), ty = cy + shift.y();
        // With the perspective row (px, py, 1) acting on centred points, before the shift back.
        const double px = perspectiveX, py = perspectiveY;
        Homography::Matrix inner{m00, m01, 0.0, m10, m11, 0.0, px, py, 1.0}; // on centred points
        // back = [1 0 tx; 0 1 ty; 0 0 1] * inner * [1 0 -cx; 0 1 -cy; 0 0 1]
        Homography::Matrix m{};
        const Homography::Matrix toCentre{1, 0, -cx, 0, 1, -cy, 0, 0, 1};
        const Homography::Matrix back{1, 0, tx, 0, 1, ty, 0, 0, 1};
        const auto times = [](const Homography::Matrix &x, const Homography::Matrix &y) {
            Homography::Matrix r{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        r[i * 3 + j] += x[i * 3 + k] * y[k * 3 + j];
            return r;
        };
        m = times(back, times(inner, toCentre));
        return Homography(m);
    }

    QPointF operator()(QPointF p) const { return *homography().map(p); }
};

inline double pixelDistance(QPointF a, QPointF b, QSizeF surfacePx)
{
    return std::hypot((a.x() - b.x()) * surfacePx.width(), (a.y() - b.y()) * surfacePx.height());
}

} // namespace CalibrationTest
