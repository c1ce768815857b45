#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

// A projective transform of the plane (a 3x3 matrix up to scale), here one that moves where a tracker reports
// a touch onto where the touch was. Works in surface units.
struct HomographyFit;

class Homography
{
public:
    using Matrix = std::array<double, 9>; // row by row

    // One reported position and where it should have been.
    struct PointPair
    {
        QPointF from;
        QPointF to;
    };

    static constexpr int fewestPairs = 4;

    Homography() = default; // the identity
    explicit Homography(const Matrix &matrix);

    // The transform that takes every from onto its to with the least squared (algebraic) error, by the
    // normalized direct linear transform. Fails with fewer than four pairs, with non-finite positions, with
    // positions all on one line and with pairs that fix no single transform.
    static HomographyFit fit(const QList<PointPair> &pairs);

    const Matrix &matrix() const { return m_matrix; }
    bool isIdentity() const;

    // Where p goes; none where p lies on or beyond the line the transform sends to infinity, or where the
    // result is not finite.
    std::optional<QPointF> map(QPointF p) const;

    // First other, then this.
    Homography after(const Homography &other) const;

private:
    Matrix m_matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

struct HomographyFit
{
    std::optional<Homography> homography; // none when it cannot be fitted
    QString failure;                      // why not, one line; empty when fitted
};
