/*
 * Gives a source's MotionFigures two forms: keys added to a JSON object, each figure rounded to a
 * step, and label/value lines with fixed decimals. A missing figure becomes JSON null, or a dash
 * or a short note in the lines. The first step is also given in millimetres when the surface's
 * size is valid, as widths times its width. Findings appear in the JSON once per kind, but in the
 * lines only where counted.
 */
#include "analysis/MotionFigures.h"

#include <cmath>

namespace {

double rounded(double value, double step)
{
    // Rounds to the nearest multiple of step: 12.3456 at 0.01 is round(1234.56) = 1235, times
    // 0.01, about 12.35.
    return std::round(value / step) * step;
}

QJsonValue optional(const std::optional<double> &value, double step)
{
    // An empty optional becomes JSON null, not zero.
    return value ? QJsonValue(rounded(*value, step)) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::uint64_t MotionFigures::findingCount() const
{
    std::uint64_t total = 0;
    for (const StreamFindings::Finding &finding : findings)
        total += finding.count;
    return total;
}

void MotionFigures::addJson(const MotionFigures &f, QSizeF surfaceSizeMm, QJsonObject &source)
{
    constexpr double hzStep = 0.01;
    constexpr double ratioStep = 0.001;
    constexpr double unitStep = 1e-6;
    constexpr double mmStep = 0.001;
    const TouchMotion::Figures &m = f.motion;

    // The rate is an object only when a minimum was measured; its median still goes through
    // optional, so a missing one would be null inside that object.
    source.insert(QStringLiteral("contact_rate_hz"),
                  m.contactRateMinHz ? QJsonValue(QJsonObject{{QStringLiteral("min"), optional(m.contactRateMinHz, hzStep)},
                                                              {QStringLiteral("median"), optional(m.contactRateMedianHz, hzStep)}})
                                     : QJsonValue(QJsonValue::Null));
    // A percentage, rounded like the rates to hundredths.
    source.insert(QStringLiteral("slow_intervals_pct"), optional(m.slowIntervalsPct, hzStep));
    // Counts go in as qint64, the widest integer QJsonValue takes.
    source.insert(QStringLiteral("duplicate_reports"), static_cast<qint64>(f.duplicateReports));
    source.insert(QStringLiteral("gaps"), static_cast<qint64>(m.gaps));
    source.insert(QStringLiteral("gap_ratio_max"), optional(m.gapRatioMax, ratioStep));
    source.insert(QStringLiteral("teleports"), static_cast<qint64>(m.teleports));
    QJsonValue start = QJsonValue::Null;
    // The object is built only when there is a median, and within it firstStep is dereferenced for
    // the millimetres, so a median is taken to come with a first step. Example: a first step of
    // 0.0123 widths on a surface 300 mm wide is 3.69 mm.
    if (m.startJumpMedian) {
        const bool withMm = surfaceSizeMm.isValid();
        start = QJsonObject{
            {QStringLiteral("median"), optional(m.startJumpMedian, ratioStep)},
            {QStringLiteral("max"), optional(m.startJumpMax, ratioStep)},
            {QStringLiteral("first_step"), optional(m.firstStep, unitStep)},
            {QStringLiteral("first_step_mm"),
             withMm ? QJsonValue(rounded(*m.firstStep * surfaceSizeMm.width(), mmStep)) : QJsonValue(QJsonValue::Null)},
        };
    }
    source.insert(QStringLiteral("start_jump"), start);
    source.insert(QStringLiteral("id_swaps"), static_cast<qint64>(f.idSwaps));
    QJsonObject findings;
    for (std::size_t kind = 0; kind < StreamFindings::kinds; ++kind) {
        const StreamFindings::Finding &finding = f.findings[kind];
        // The name is built from its data and size, so it needs no terminating null.
        findings.insert(QString::fromUtf8(StreamFindings::names[kind].data(),
                                          static_cast<qsizetype>(StreamFindings::names[kind].size())),
                        QJsonObject{{QStringLiteral("count"), static_cast<qint64>(finding.count)},
                                    {QStringLiteral("first_frame"),
                                     finding.firstFrame ? QJsonValue(static_cast<qint64>(*finding.firstFrame))
                                                        : QJsonValue(QJsonValue::Null)}});
    }
    source.insert(QStringLiteral("stream_findings"), findings);
}

void MotionFigures::describe(const MotionFigures &f, QSizeF surfaceSizeMm,
                             std::vector<std::pair<QString, QString>> &lines)
{
    // Fixed-point with the given decimals: 59.94 at 1 decimal is 59.9.
    const auto number = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    const TouchMotion::Figures &m = f.motion;
    // When a minimum exists, the median is read as well; a missing slow share reads as 0.
    lines.emplace_back(QStringLiteral("contact rate"),
                       m.contactRateMinHz
                           ? QStringLiteral("%1 Hz slowest, %2 median; %3 % of intervals slow")
                                 .arg(number(*m.contactRateMinHz, 1), number(*m.contactRateMedianHz, 1),
                                      number(m.slowIntervalsPct.value_or(0.0), 1))
                           : QStringLiteral("- (no contact moved long enough)"));
    QString gaps = QString::number(f.motion.gaps);
    if (m.gapRatioMax)
        gaps += QStringLiteral(" (ratio up to %1)").arg(number(*m.gapRatioMax, 2));
    lines.emplace_back(QStringLiteral("gaps / teleports"), QStringLiteral("%1 / %2").arg(gaps).arg(m.teleports));
    QString start = QStringLiteral("-");
    if (m.startJumpMedian) {
        start = QStringLiteral("%1 median, %2 max, first step %3")
                    .arg(number(*m.startJumpMedian, 2), number(*m.startJumpMax, 2), number(*m.firstStep, 4));
        if (surfaceSizeMm.isValid())
            start += QStringLiteral(" (%1 mm)").arg(number(*m.firstStep * surfaceSizeMm.width(), 2));
    }
    lines.emplace_back(QStringLiteral("start jump"), start);
    lines.emplace_back(QStringLiteral("duplicates / swaps"),
                       QStringLiteral("%1 / %2").arg(f.duplicateReports).arg(f.idSwaps));
    QString findings;
    for (std::size_t kind = 0; kind < StreamFindings::kinds; ++kind) {
        const StreamFindings::Finding &finding = f.findings[kind];
        // Kinds never seen are left out; "none" stands for all of them being zero.
        if (finding.count == 0)
            continue;
        if (!findings.isEmpty())
            findings += QStringLiteral(", ");
        // Each finding reads as its count and then its name, with the first frame it was seen in
        // when that is known.
        findings += QStringLiteral("%1 %2").arg(finding.count).arg(QString::fromUtf8(
            StreamFindings::names[kind].data(), static_cast<qsizetype>(StreamFindings::names[kind].size())));
        if (finding.firstFrame)
            findings += QStringLiteral(" (from frame %1)").arg(*finding.firstFrame);
    }
    lines.emplace_back(QStringLiteral("stream findings"), findings.isEmpty() ? QStringLiteral("none") : findings);
}
