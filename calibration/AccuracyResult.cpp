/*
 * Evaluates an accuracy test from its targets and the positions the tracker reported for them, and
 * reports or saves the outcome. evaluate turns each taken target into an error in pixels (and in
 * millimetres when the physical size is known), reduces those errors to mean, 95th-percentile and
 * largest figures, finds the worst region, fits a homography over all taken pairs and measures the
 * errors again through it. summary and toJson read only what evaluate stored, so a result must
 * come from evaluate before it is printed or written.
 */
#include "calibration/AccuracyResult.h"

#include "calibration/CorrectionFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

const QString formatName = QStringLiteral("scrivana-accuracy");
constexpr int formatVersion = 1;
// Used by rankOf in figuresOf to pick the 95th-percentile error.
constexpr double percentile = 0.95;
constexpr int figureDecimals = 2;
// Target positions and errors in the JSON are rounded to six decimals; the figures on screen show
// two.
constexpr int positionDecimals = 6;

double length(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

// Nearest rank: the smallest error that at least 95 % of the errors do not exceed.
ErrorFigures figuresOf(QList<double> px, QList<double> mm)
{
    ErrorFigures f;
    f.count = static_cast<int>(px.size());
    // With nothing taken, count is 0 and every figure stays at zero; mm is not looked at.
    if (px.isEmpty())
        return f;
    // Worked ranks: n = 20 gives ceil(19) - 1 = 18, the 19th smallest; n = 10 gives 9, the
    // largest; n = 1 gives 0.
    const auto rankOf = [](qsizetype n) {
        return static_cast<qsizetype>(std::ceil(percentile * static_cast<double>(n))) - 1;
    };
    std::sort(px.begin(), px.end());
    f.meanPx = std::accumulate(px.begin(), px.end(), 0.0) / static_cast<double>(px.size());
    f.p95Px = px[rankOf(px.size())];
    f.maxPx = px.last();
    // mm is filled alongside px only when a surface size is known, so it is either as long as px
    // or empty.
    if (mm.isEmpty()) {
        f.meanMm = f.p95Mm = f.maxMm = std::numeric_limits<double>::quiet_NaN();
        return f;
    }
    std::sort(mm.begin(), mm.end());
    f.meanMm = std::accumulate(mm.begin(), mm.end(), 0.0) / static_cast<double>(mm.size());
    f.p95Mm = mm[rankOf(mm.size())];
    f.maxMm = mm.last();
    return f;
}

QString figureLine(const QString &what, const ErrorFigures &f, bool withMm)
{
    const auto n = [](double v) { return QString::number(v, 'f', figureDecimals); };
    QString line = QStringLiteral("%1: mean %2 px, 95%% %3 px, largest %4 px")
                       .arg(what, n(f.meanPx), n(f.p95Px), n(f.maxPx));
    // arg leaves "%%" untouched, since no digit follows it; it is collapsed here, so the line
    // reads "95% 1.23 px".
    line.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (withMm)
        line += QStringLiteral(" (%1 / %2 / %3 mm)").arg(n(f.meanMm), n(f.p95Mm), n(f.maxMm));
    return line;
}

QJsonArray pair(QPointF p)
{
    const auto rounded = [](double v) {
        // Going through a fixed six-decimal string keeps the JSON from carrying every digit of the
        // double.
        return QString::number(v, 'f', positionDecimals).toDouble();
    };
    return QJsonArray{rounded(p.x()), rounded(p.y())};
}

QJsonObject figuresJson(const ErrorFigures &f, bool withMm)
{
    QJsonObject o{{QStringLiteral("count"), f.count},
                  {QStringLiteral("meanPx"), f.meanPx},
                  {QStringLiteral("p95Px"), f.p95Px},
                  {QStringLiteral("maxPx"), f.maxPx}};
    if (withMm) {
        o.insert(QStringLiteral("meanMm"), f.meanMm);
        o.insert(QStringLiteral("p95Mm"), f.p95Mm);
        o.insert(QStringLiteral("maxMm"), f.maxMm);
    }
    return o;
}

} // namespace

bool AccuracyResult::hasSurfaceMm() const
{
    // QSizeF is valid and non-empty only when both width and height are positive.
    return surfaceMm.isValid() && !surfaceMm.isEmpty();
}

AccuracyResult AccuracyResult::evaluate(const QList<AccuracyTarget> &targets, QSizeF surfacePx, QSizeF surfaceMm,
                                        bool endedEarly)
{
    AccuracyResult r;
    r.targets = targets;
    r.surfacePx = surfacePx;
    r.surfaceMm = surfaceMm;
    r.endedEarly = endedEarly;
    const bool withMm = r.hasSurfaceMm();
    // Worked example: a difference of (0.01, -0.02) on a 1920 x 1080 surface becomes (19.2, -21.6)
    // px, of length about 28.9.
    const auto inPx = [&](QPointF d) { return QPointF(d.x() * surfacePx.width(), d.y() * surfacePx.height()); };
    const auto inMm = [&](QPointF d) { return QPointF(d.x() * surfaceMm.width(), d.y() * surfaceMm.height()); };

    QList<Homography::PointPair> pairs;
    QList<double> px;
    QList<double> mm;
    struct RegionSum
    {
        double sum = 0.0;
        int count = 0;
    };
    // Indexed by the enum's value, so the three entries follow Corner, Edge, Centre.
    RegionSum regions[3];
    for (const AccuracyTarget &t : targets) {
        if (!t.taken) {
            r.errorsPx.append(std::nullopt);
            continue;
        }
        const QPointF d = *t.taken - t.target;
        r.errorsPx.append(inPx(d));
        px.append(length(inPx(d)));
        if (withMm)
            mm.append(length(inMm(d)));
        RegionSum &region = regions[static_cast<int>(t.region)];
        region.sum += px.last();
        ++region.count;
        // Taken comes first and target second, because the fitted homography is later applied to
        // taken positions and its results are compared with the targets.
        pairs.append({*t.taken, t.target});
    }
    r.before = figuresOf(px, mm);
    for (SurfaceRegion region : {SurfaceRegion::Corner, SurfaceRegion::Edge, SurfaceRegion::Centre}) {
        const RegionSum &s = regions[static_cast<int>(region)];
        // Only regions with a taken target compete; on equal means the earlier of Corner, Edge,
        // Centre is kept, because the comparison is strict.
        if (s.count > 0 && (!r.worstRegion || s.sum / s.count > r.worstRegionMeanPx)) {
            r.worstRegion = region;
            r.worstRegionMeanPx = s.sum / s.count;
        }
    }

    const HomographyFit fit = Homography::fit(pairs);
    r.correctionFailure = fit.failure;
    // Without a homography, correctedErrorsPx stays empty and after keeps count 0; the fit's
    // reason is already in correctionFailure.
    if (!fit.homography)
        return r;
    r.correction = fit.homography;
    px.clear();
    mm.clear();
    for (const AccuracyTarget &t : targets) {
        // A taken point that the homography cannot map is recorded as none, like an untaken
        // target, so after may count fewer errors than before.
        const std::optional<QPointF> corrected = t.taken ? fit.homography->map(*t.taken) : std::nullopt;
        if (!corrected) {
            r.correctedErrorsPx.append(std::nullopt);
            continue;
        }
        const QPointF d = *corrected - t.target;
        r.correctedErrorsPx.append(inPx(d));
        px.append(length(inPx(d)));
        if (withMm)
            mm.append(length(inMm(d)));
    }
    r.after = figuresOf(px, mm);
    return r;
}

QString AccuracyResult::regionName(SurfaceRegion region)
{
    switch (region) {
    case SurfaceRegion::Corner:
        return QStringLiteral("corner");
    case SurfaceRegion::Edge:
        return QStringLiteral("edge");
    case SurfaceRegion::Centre:
        return QStringLiteral("centre");
    }
    return {};
}

QStringList AccuracyResult::summary() const
{
    QStringList lines;
    const auto taken = std::count_if(targets.begin(), targets.end(), [](const AccuracyTarget &t) { return t.taken.has_value(); });
    lines << QStringLiteral("%1 of %2 targets taken%3")
                 .arg(taken)
                 .arg(targets.size())
                 .arg(endedEarly ? QStringLiteral(" (ended early)") : QString());
    // With no target taken, only the count line is shown.
    if (before.count == 0)
        return lines;
    lines << figureLine(QStringLiteral("before correction"), before, hasSurfaceMm());
    if (correction)
        lines << figureLine(QStringLiteral("after correction"), after, hasSurfaceMm());
    else
        lines << QStringLiteral("no correction: ") + correctionFailure;
    if (worstRegion)
        lines << QStringLiteral("worst at the %1 (mean %2 px)")
                     .arg(regionName(*worstRegion), QString::number(worstRegionMeanPx, 'f', figureDecimals));
    return lines;
}

QJsonObject AccuracyResult::toJson(const QDateTime &made, const Homography &appliedWhileMeasuring) const
{
    const bool withMm = hasSurfaceMm();
    QJsonArray list;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const AccuracyTarget &t = targets[i];
        QJsonObject o{{QStringLiteral("target"), pair(t.target)},
                      {QStringLiteral("region"), regionName(t.region)},
                      {QStringLiteral("taken"), t.taken ? QJsonValue(pair(*t.taken)) : QJsonValue()}};
        // evaluate appends one entry per target, so errorsPx lines up with targets;
        // correctedErrorsPx is empty without a correction, hence the size check below.
        if (const std::optional<QPointF> &e = errorsPx[i]) {
            o.insert(QStringLiteral("errorPx"), pair(*e));
            o.insert(QStringLiteral("errorLengthPx"), length(*e));
            if (withMm) {
                // Worked again from the raw difference in surface units, because errorsPx already
                // holds pixels.
                const QPointF d = *t.taken - t.target;
                o.insert(QStringLiteral("errorLengthMm"),
                         std::hypot(d.x() * surfaceMm.width(), d.y() * surfaceMm.height()));
            }
        }
        if (i < correctedErrorsPx.size() && correctedErrorsPx[i])
            o.insert(QStringLiteral("correctedErrorPx"), pair(*correctedErrorsPx[i]));
        list.append(o);
    }
    QJsonObject object{{QStringLiteral("format"), formatName},
                       {QStringLiteral("version"), formatVersion},
                       {QStringLiteral("made"), made.toUTC().toString(Qt::ISODate)},
                       {QStringLiteral("endedEarly"), endedEarly},
                       {QStringLiteral("surfacePx"), QJsonObject{{QStringLiteral("width"), surfacePx.width()},
                                                                 {QStringLiteral("height"), surfacePx.height()}}},
                       {QStringLiteral("targets"), list},
                       {QStringLiteral("before"), figuresJson(before, withMm)}};
    if (withMm)
        object.insert(QStringLiteral("surfaceMm"), QJsonObject{{QStringLiteral("width"), surfaceMm.width()},
                                                               {QStringLiteral("height"), surfaceMm.height()}});
    if (worstRegion) {
        object.insert(QStringLiteral("worstRegion"), regionName(*worstRegion));
        object.insert(QStringLiteral("worstRegionMeanPx"), worstRegionMeanPx);
    }
    if (correction) {
        object.insert(QStringLiteral("after"), figuresJson(after, withMm));
        // The saved correction is the fitted one composed after the one in force while measuring;
        // it carries the physical size only when that size is known.
        const Correction saved{correction->after(appliedWhileMeasuring), withMm ? surfaceMm : QSizeF(), made};
        object.insert(QStringLiteral("correction"), CorrectionFile::toJson(saved));
    } else {
        // A null correction with its reason, so the key is present either way.
        object.insert(QStringLiteral("correction"), QJsonValue());
        object.insert(QStringLiteral("correctionFailure"), correctionFailure);
    }
    return object;
}

bool AccuracyResult::write(const QString &path, const QDateTime &made, const Homography &appliedWhileMeasuring,
                           QString &error) const
{
    // QSaveFile replaces the file at path only when commit succeeds, and commit fails if any write
    // failed; either failure fills error and leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(toJson(made, appliedWhileMeasuring)).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
