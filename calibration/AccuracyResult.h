#pragma once

#include "calibration/Homography.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// Which part of the surface a target tests.
enum class SurfaceRegion {
    Corner,
    Edge,
    Centre,
};

// One target of the accuracy test and what the tracker said of it.
struct AccuracyTarget
{
    QPointF target; // surface units
    SurfaceRegion region = SurfaceRegion::Centre;
    std::optional<QPointF> taken; // the mean resting position reported, surface units; none if not taken
};

// Mean, 95th percentile and largest of a set of errors. The millimetre figures are NaN without a surface size.
struct ErrorFigures
{
    int count = 0;
    double meanPx = 0.0;
    double p95Px = 0.0;
    double maxPx = 0.0;
    double meanMm = 0.0;
    double p95Mm = 0.0;
    double maxMm = 0.0;
};

// What an accuracy test found: every target's error before and after the correction fitted over all of
// them, the figures, and the region where the tracker is worst.
struct AccuracyResult
{
    QList<AccuracyTarget> targets;
    QSizeF surfacePx; // the surface's size on screen
    QSizeF surfaceMm; // its physical size; invalid or empty when unknown
    bool endedEarly = false;

    // Per target, taken minus target; none for a target not taken.
    QList<std::optional<QPointF>> errorsPx;
    QList<std::optional<QPointF>> correctedErrorsPx; // empty when no correction was fitted
    ErrorFigures before;
    ErrorFigures after; // count 0 when no correction was fitted
    std::optional<Homography> correction;
    QString correctionFailure; // why none was fitted
    std::optional<SurfaceRegion> worstRegion; // by mean error before the correction
    double worstRegionMeanPx = 0.0;

    static AccuracyResult evaluate(const QList<AccuracyTarget> &targets, QSizeF surfacePx, QSizeF surfaceMm,
                                   bool endedEarly);
    static QString regionName(SurfaceRegion region);
    bool hasSurfaceMm() const;
    // The figures as a few short lines for the screen and the console.
    QStringList summary() const;
    // targets, positions taken, errors, figures and the correction (as the correction file holds it), with
    // the given correction composed in front: the one that was already applied while measuring.
    QJsonObject toJson(const QDateTime &made, const Homography &appliedWhileMeasuring = {}) const;
    bool write(const QString &path, const QDateTime &made, const Homography &appliedWhileMeasuring,
               QString &error) const;
};
