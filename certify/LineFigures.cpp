/*
 * Measures how straight a line stroke is and how far it went backward. Reports are scaled into the
 * figures' units and projected onto the task's direction; the step-by-step backward travel is
 * summed along the way. The projected extent is then trimmed to its middle 80 %, and a total
 * least-squares line is fitted through the reports that remain, giving the largest and rms
 * perpendicular distances. When fewer than three reports survive the trim, the result carries only
 * reports and backwardTravel.
 */
#include "certify/LineFigures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double middleShare = 0.8;
constexpr int fewestReports = 3;

} // namespace

std::optional<LineFigures> LineFigures::measure(const std::vector<CertifySample> &samples, QPointF from, QPointF to, QSizeF scale)
{
    // Each axis is scaled separately, so on a non-square surface the direction is in the figures'
    // units, not in surface units.
    const QPointF direction((to.x() - from.x()) * scale.width(), (to.y() - from.y()) * scale.height());
    const double length = std::hypot(direction.x(), direction.y());
    // Written as !(length > 0.0) so that a NaN length is also refused.
    if (samples.size() < std::size_t(fewestReports) || !(length > 0.0))
        return std::nullopt;
    const QPointF unit = direction / length;

    std::vector<QPointF> points;
    points.reserve(samples.size());
    for (const CertifySample &s : samples)
        points.emplace_back(s.x * scale.width(), s.y * scale.height());

    LineFigures f;
    f.reports = int(points.size());
    double lo = INFINITY;
    double hi = -INFINITY;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double along = QPointF::dotProduct(points[i], unit);
        lo = std::min(lo, along);
        hi = std::max(hi, along);
        if (i > 0)
            f.backwardTravel += std::max(0.0, -QPointF::dotProduct(points[i] - points[i - 1], unit));
    }

    // Example: projections from 0 to 100 give a trim of 10, keeping the reports from 10 to 90.
    const double trim = 0.5 * (1.0 - middleShare) * (hi - lo);
    std::vector<QPointF> middle;
    for (const QPointF &p : points) {
        const double along = QPointF::dotProduct(p, unit);
        if (along >= lo + trim && along <= hi - trim)
            middle.push_back(p);
    }
    if (middle.size() < std::size_t(fewestReports))
        return f;

    // The total least-squares line: through the mean, along the covariance's major axis, so that a vertical
    // stroke fits as well as a horizontal one.
    QPointF mean;
    for (const QPointF &p : middle)
        mean += p;
    mean /= double(middle.size());
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const QPointF &p : middle) {
        const QPointF d = p - mean;
        sxx += d.x() * d.x();
        syy += d.y() * d.y();
        sxy += d.x() * d.y();
    }
    // The major axis of the covariance. For a vertical stroke, sxx is near 0 and sxy near 0, so
    // atan2(0, -syy) = pi and the angle is pi/2; the normal is then (-1, 0), measuring sideways
    // deviation.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    const QPointF normal(-std::sin(angle), std::cos(angle));
    double sumSquares = 0.0;
    for (const QPointF &p : middle) {
        const double off = std::abs(QPointF::dotProduct(p - mean, normal));
        f.largestDeviation = std::max(f.largestDeviation, off);
        sumSquares += off * off;
    }
    f.rmsDeviation = std::sqrt(sumSquares / double(middle.size()));
    return f;
}
