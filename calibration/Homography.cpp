#include "calibration/Homography.h"

#include <Eigen/Dense>

#include <cmath>
#include <numeric>

namespace {

using Matrix3 = Eigen::Matrix3d;

// Positions whose spread across their best line is below this share of the spread along it count as one
// line: on a metre-wide surface, a millimetre off the line.
constexpr double collinearSpreadRatio = 1e-6;
// The second-smallest singular value of the fitting system against the largest: below it, a family of
// transforms fits equally well (three of four positions on one line, say) and none can be chosen.
constexpr double rankRatio = 1e-9;
// A determinant this small against the matrix's size means the transform squashes the plane onto a line.
constexpr double singularDeterminantRatio = 1e-12;
// How far from zero the homogeneous weight must stay, against the size of its row, for a point to count as
// on the near side of the line the transform sends to infinity.
constexpr double horizonRatio = 1e-12;
// The fitted matrix is scaled so its corner is 1 when that corner is at least this large against the whole.
constexpr double readableCornerRatio = 1e-6;
const double meanDistanceAfterNormalizing = std::sqrt(2.0);

Matrix3 toEigen(const Homography::Matrix &m)
{
    Matrix3 e;
    e << m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8];
    return e;
}

Homography::Matrix fromEigen(const Matrix3 &e)
{
    return {e(0, 0), e(0, 1), e(0, 2), e(1, 0), e(1, 1), e(1, 2), e(2, 0), e(2, 1), e(2, 2)};
}

// Moves the points' centroid to the origin and scales them to a mean distance of sqrt(2) from it, which keeps
// the fitting system well conditioned whatever units the points come in. None when all points coincide.
std::optional<Matrix3> normalizing(const std::vector<Eigen::Vector2d> &points)
{
    Eigen::Vector2d centroid = Eigen::Vector2d::Zero();
    for (const auto &p : points)
        centroid += p;
    centroid /= static_cast<double>(points.size());
    double meanDistance = 0.0;
    for (const auto &p : points)
        meanDistance += (p - centroid).norm();
    meanDistance /= static_cast<double>(points.size());
    if (!(meanDistance > 0.0))
        return std::nullopt;
    const double s = meanDistanceAfterNormalizing / meanDistance;
    Matrix3 t;
    t << s, 0.0, -s * centroid.x(), 0.0, s, -s * centroid.y(), 0.0, 0.0, 1.0;
    return t;
}

bool onOneLine(const std::vector<Eigen::Vector2d> &points)
{
    Eigen::Vector2d centroid = Eigen::Vector2d::Zero();
    for (const auto &p : points)
        centroid += p;
    centroid /= static_cast<double>(points.size());
    Eigen::Matrix2d scatter = Eigen::Matrix2d::Zero();
    for (const auto &p : points)
        scatter += (p - centroid) * (p - centroid).transpose();
    const Eigen::Vector2d spread = Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d>(scatter).eigenvalues(); // ascending
    return !(spread(1) > 0.0) || spread(0) <= collinearSpreadRatio * spread(1);
}

Eigen::Vector2d applied(const Matrix3 &t, const Eigen::Vector2d &p)
{
    const Eigen::Vector3d h = t * p.homogeneous();
    return h.hnormalized();
}

double weight(const Homography::Matrix &m, double x, double y)
{
    return m[6] * x + m[7] * y + m[8];
}

bool onNearSide(const Homography::Matrix &m, double x, double y)
{
    const double size = std::abs(m[6] * x) + std::abs(m[7] * y) + std::abs(m[8]);
    return weight(m, x, y) > horizonRatio * size;
}

HomographyFit failed(const QString &why)
{
    return {std::nullopt, why};
}

} // namespace

Homography::Homography(const Matrix &matrix)
    : m_matrix(matrix)
{
}

HomographyFit Homography::fit(const QList<PointPair> &pairs)
{
    if (pairs.size() < fewestPairs)
        return failed(QStringLiteral("needs at least %1 positions, has %2").arg(fewestPairs).arg(pairs.size()));
    std::vector<Eigen::Vector2d> from;
    std::vector<Eigen::Vector2d> to;
    from.reserve(static_cast<std::size_t>(pairs.size()));
    to.reserve(static_cast<std::size_t>(pairs.size()));
    for (const PointPair &pair : pairs) {
        if (!std::isfinite(pair.from.x()) || !std::isfinite(pair.from.y()) || !std::isfinite(pair.to.x())
            || !std::isfinite(pair.to.y()))
            return failed(QStringLiteral("a position is not a finite number"));
        from.emplace_back(pair.from.x(), pair.from.y());
        to.emplace_back(pair.to.x(), pair.to.y());
    }
    if (onOneLine(from) || onOneLine(to))
        return failed(QStringLiteral("the positions lie on one line"));
    const std::optional<Matrix3> fromNormalizing = normalizing(from);
    const std::optional<Matrix3> toNormalizing = normalizing(to);
    if (!fromNormalizing || !toNormalizing)
        return failed(QStringLiteral("the positions lie on one line"));

    // Two rows per pair of the linear system A h = 0 for the nine entries h of the matrix, from
    // to x (row 3 . p) = row 1 . p and to y (row 3 . p) = row 2 . p.
    const Eigen::Index rows = 2 * static_cast<Eigen::Index>(from.size());
    Eigen::MatrixXd a(rows, 9);
    for (std::size_t i = 0; i < from.size(); ++i) {
        const Eigen::Vector2d p = applied(*fromNormalizing, from[i]);
        const Eigen::Vector2d q = applied(*toNormalizing, to[i]);
        const auto r = static_cast<Eigen::Index>(2 * i);
        a.row(r) << p.x(), p.y(), 1.0, 0.0, 0.0, 0.0, -q.x() * p.x(), -q.x() * p.y(), -q.x();
        a.row(r + 1) << 0.0, 0.0, 0.0, p.x(), p.y(), 1.0, -q.y() * p.x(), -q.y() * p.y(), -q.y();
    }
    // The unit h with the least |A h|: the right singular vector of the smallest singular value (the null
    // space when four pairs give only eight rows).
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullV);
    const Eigen::VectorXd &singular = svd.singularValues(); // descending
    if (!(singular(7) > rankRatio * singular(0)))
        return failed(QStringLiteral("the positions fix no single correction (three of four on one line)"));
    const Eigen::VectorXd h = svd.matrixV().col(8);
    Matrix3 normalized;
    normalized << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), h(8);
    Matrix3 result = toNormalizing->inverse() * normalized * *fromNormalizing;

    // Scale for a readable file: the corner 1 where it can be, and the homogeneous weight positive at the
    // positions, so that map() can tell the near side of the horizon from the far.
    if (std::abs(result(2, 2)) > readableCornerRatio * result.norm())
        result /= result(2, 2);
    else
        result /= result.norm();
    const Eigen::Vector2d centroid = std::accumulate(from.begin(), from.end(), Eigen::Vector2d(Eigen::Vector2d::Zero()))
                                     / static_cast<double>(from.size());
    if ((result.row(2) * centroid.homogeneous())(0) < 0.0)
        result = -result;
    if (!result.allFinite())
        return failed(QStringLiteral("the fit gave no finite correction"));
    if (!(std::abs(result.determinant()) > singularDeterminantRatio * std::pow(result.norm(), 3)))
        return failed(QStringLiteral("the fitted correction squashes the surface onto a line"));
    const Matrix matrix = fromEigen(result);
    for (const auto &p : from) {
        if (!onNearSide(matrix, p.x(), p.y()))
            return failed(QStringLiteral("the fitted correction folds the surface over"));
    }
    return {Homography(matrix), QString()};
}

bool Homography::isIdentity() const
{
    return m_matrix == Homography().m_matrix;
}

std::optional<QPointF> Homography::map(QPointF p) const
{
    const Matrix &m = m_matrix;
    if (!onNearSide(m, p.x(), p.y()))
        return std::nullopt;
    const double w = weight(m, p.x(), p.y());
    const QPointF mapped((m[0] * p.x() + m[1] * p.y() + m[2]) / w, (m[3] * p.x() + m[4] * p.y() + m[5]) / w);
    if (!std::isfinite(mapped.x()) || !std::isfinite(mapped.y()))
        return std::nullopt;
    return mapped;
}

Homography Homography::after(const Homography &other) const
{
    Matrix3 product = toEigen(m_matrix) * toEigen(other.m_matrix);
    // By the corner's size only: its sign tells the near side of the horizon.
    if (std::abs(product(2, 2)) > readableCornerRatio * product.norm())
        product /= std::abs(product(2, 2));
    return Homography(fromEigen(product));
}
