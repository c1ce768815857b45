/*
 * Turns the figures into two outputs: a JSON object for the whole run, and label and value text
 * lines for one source. Missing figures become JSON null or a dash, and each number is rounded to
 * the step its unit warrants. Rest jitter is given in surface widths and, when the surface size is
 * known, also in millimetres through the surface width. MotionFigures adds its own keys and lines
 * to each source.
 */
#include "analysis/TrackerFigures.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Figures are written with the precision they have, so the JSON stays readable.
double rounded(double value, double step)
{
    // Rounds to the nearest multiple of step: 16.66666 with step 0.001 gives 16.667.
    return std::round(value / step) * step;
}

QJsonValue spreadJson(const std::optional<TrackerFigures::Spread> &spread, bool withMin)
{
    // A source without a spread gets null; min is written only where withMin asks for it, which is
    // for the time tag delay and not for the frame interval.
    if (!spread)
        return QJsonValue::Null;
    constexpr double msStep = 0.001;
    QJsonObject object{{QStringLiteral("median"), rounded(spread->median, msStep)},
                       {QStringLiteral("p95"), rounded(spread->p95, msStep)},
                       {QStringLiteral("max"), rounded(spread->max, msStep)}};
    if (withMin)
        object.insert(QStringLiteral("min"), rounded(spread->min, msStep));
    return object;
}

} // namespace

QJsonObject TrackerFigures::toJson(const RunFigures &run)
{
    constexpr double unitStep = 1e-6;
    constexpr double mmStep = 0.001;
    constexpr double fpsStep = 0.01;
    // A valid surface size is the test for every millimetre figure below.
    const bool withMm = run.surfaceSizeMm.isValid();
    QJsonArray sources;
    for (const SourceFigures &s : run.sources) {
        auto optional = [](const std::optional<double> &value, double step) {
            return value ? QJsonValue(rounded(*value, step)) : QJsonValue(QJsonValue::Null);
        };
        QJsonValue jitter = QJsonValue::Null;
        if (s.restJitter) {
            // Jitter is kept in widths, so millimetres are width times surface width: 0.0005 on a
            // 300 mm surface is 0.15 mm.
            const double mmPerUnit = withMm ? run.surfaceSizeMm.width() : 0.0;
            jitter = QJsonObject{
                {QStringLiteral("rms"), rounded(s.restJitter->rms, unitStep)},
                {QStringLiteral("max"), rounded(s.restJitter->max, unitStep)},
                {QStringLiteral("rms_mm"), withMm ? QJsonValue(rounded(s.restJitter->rms * mmPerUnit, mmStep))
                                                  : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("max_mm"), withMm ? QJsonValue(rounded(s.restJitter->max * mmPerUnit, mmStep))
                                                  : QJsonValue(QJsonValue::Null)},
            };
        }
        // Counts go in as qint64, since QJsonValue has a 64-bit signed constructor but no unsigned
        // one.
        QJsonObject source{
            {QStringLiteral("source"), QString::fromStdString(s.source)},
            {QStringLiteral("frames"), static_cast<qint64>(s.frames)},
            {QStringLiteral("fps_median"), optional(s.fpsMedian, fpsStep)},
            {QStringLiteral("fps_min"), optional(s.fpsMin, fpsStep)},
            {QStringLiteral("interval_ms"), spreadJson(s.intervalMs, false)},
            {QStringLiteral("lost_frames"), static_cast<qint64>(s.lostFrames)},
            {QStringLiteral("dropped_here"), static_cast<qint64>(s.droppedHere)},
            {QStringLiteral("late_frames"), static_cast<qint64>(s.lateFrames)},
            {QStringLiteral("max_contacts"), s.maxContacts},
            {QStringLiteral("touches"), static_cast<qint64>(s.touches)},
            {QStringLiteral("ghost_touches"), static_cast<qint64>(s.ghostTouches)},
            {QStringLiteral("broken_strokes"), static_cast<qint64>(s.brokenStrokes)},
            {QStringLiteral("left_down"), static_cast<qint64>(s.leftDown)},
            {QStringLiteral("rest_jitter"), jitter},
            {QStringLiteral("time_tag_delay_ms"), spreadJson(s.timeTagDelayMs, true)},
        };
        // The motion figures are added to the same object, so they sit beside these keys.
        MotionFigures::addJson(s.motion, run.surfaceSizeMm, source);
        // Only the others row has folded sources, so only it gets this key.
        if (s.folded > 0)
            source.insert(QStringLiteral("folded_sources"), static_cast<qint64>(s.folded));
        sources.append(source);
    }
    constexpr double secondStep = 0.001;
    // Run-wide figures wrap the array of sources.
    return QJsonObject{
        {QStringLiteral("duration_s"), rounded(run.durationS, secondStep)},
        {QStringLiteral("malformed_datagrams"), static_cast<qint64>(run.malformedDatagrams)},
        {QStringLiteral("dropped_here"), static_cast<qint64>(run.droppedHere)},
        {QStringLiteral("max_contacts"), run.maxContacts},
        {QStringLiteral("sources"), sources},
    };
}

std::vector<std::pair<QString, QString>> TrackerFigures::describe(const SourceFigures &s, QSizeF surfaceSizeMm)
{
    // Fixed decimals, so every value of a figure shows the same number of digits.
    const auto number = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    const auto count = [](std::uint64_t value) { return QString::number(value); };
    const QString none = QStringLiteral("-");
    std::vector<std::pair<QString, QString>> lines;
    // This line leads, and only the others row has it.
    if (s.folded > 0)
        lines.emplace_back(QStringLiteral("sources"), QStringLiteral("%1 no longer followed").arg(count(s.folded)));
    lines.emplace_back(QStringLiteral("frames"), count(s.frames));
    lines.emplace_back(QStringLiteral("frames per second"),
                       s.fpsMedian ? QStringLiteral("%1 median, %2 lowest").arg(number(*s.fpsMedian, 1),
                                                                                 number(*s.fpsMin, 1))
                                   : QStringLiteral("- (under a second)"));
    lines.emplace_back(QStringLiteral("frame interval"),
                       s.intervalMs ? QStringLiteral("%1 ms median, %2 p95, %3 max")
                                          .arg(number(s.intervalMs->median, 1), number(s.intervalMs->p95, 1),
                                               number(s.intervalMs->max, 1))
                                    : none);
    // Said only when there were some: most runs drop nothing here.
    lines.emplace_back(QStringLiteral("lost / late frames"),
                       QStringLiteral("%1 / %2").arg(count(s.lostFrames), count(s.lateFrames))
                           + (s.droppedHere > 0 ? QStringLiteral(", %1 dropped here").arg(count(s.droppedHere)) : QString()));
    // Current and peak contacts are ints, so they take arg directly.
    lines.emplace_back(QStringLiteral("contacts"),
                       QStringLiteral("%1 now, %2 most at once").arg(s.contacts).arg(s.maxContacts));
    lines.emplace_back(QStringLiteral("touches"),
                       QStringLiteral("%1: %2 ghost, %3 broken, %4 left down")
                           .arg(count(s.touches), count(s.ghostTouches), count(s.brokenStrokes), count(s.leftDown)));
    QString jitter = none;
    if (s.restJitter) {
        jitter = QStringLiteral("%1 rms, %2 max").arg(number(s.restJitter->rms, 4), number(s.restJitter->max, 4));
        // Millimetres follow in parentheses only with a valid surface size, at two decimals
        // against four for widths.
        if (surfaceSizeMm.isValid())
            jitter += QStringLiteral(" (%1 / %2 mm)")
                          .arg(number(s.restJitter->rms * surfaceSizeMm.width(), 2),
                               number(s.restJitter->max * surfaceSizeMm.width(), 2));
    }
    lines.emplace_back(QStringLiteral("rest jitter"), jitter);
    lines.emplace_back(QStringLiteral("time tag delay"),
                       s.timeTagDelayMs ? QStringLiteral("%1 ms median, %2 p95, %3 min, %4 max")
                                              .arg(number(s.timeTagDelayMs->median, 1),
                                                   number(s.timeTagDelayMs->p95, 1),
                                                   number(s.timeTagDelayMs->min, 1), number(s.timeTagDelayMs->max, 1))
                                        : QStringLiteral("- (no time tags)"));
    // The motion lines go after all the frame lines.
    MotionFigures::describe(s.motion, surfaceSizeMm, lines);
    return lines;
}
