/*
 * Reads a limits file, checks every field, and scores a run's per-source JSON against the limits
 * that have no task. load resolves a built-in name to a Qt resource or else takes a path, bounds
 * the bytes it reads and hands them to parse. parse checks the format, version, name, pass score
 * and each limit in turn, stopping at the first fault with one line of error. check pairs every
 * source of a run's JSON with every passive limit, looks the figure up with figureOf and scores it
 * with score; describe turns one Result into a line. A Result points into this object's limit
 * list, so it stays usable only while that TrackerLimits lives unchanged.
 */
#include "analysis/TrackerLimits.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// A file's root must carry exactly this format name and this version; any other version is refused
// rather than read.
const QString formatName = QStringLiteral("scrivana-limits");
constexpr int formatVersion = 1;
// Stands for the count of every stream finding together.
const QString allFindings = QStringLiteral("stream_findings");

// A figure of a source's JSON by its dotted path; none when absent or null.
std::optional<double> figureOf(const QJsonObject &source, const QString &figure)
{
    // The stream_findings figure is the sum of the "count" of every entry in the source's
    // stream_findings object, so {"a":{"count":2},"b":{"count":3}} gives 5. An absent or
    // non-object value reads as an empty object and gives 0, so this figure is always measured.
    if (figure == allFindings) {
        const QJsonObject findings = source.value(allFindings).toObject();
        double total = 0.0;
        for (auto kind = findings.begin(); kind != findings.end(); ++kind)
            total += kind.value().toObject().value(QStringLiteral("count")).toDouble();
        return total;
    }
    // Walks the dotted path one key at a time: "interval_ms.p95" reads
    // source["interval_ms"]["p95"]. A missing key, a non-object on the way, a null or a non-number
    // ends as a non-double, and the figure counts as not measured.
    QJsonValue value = source;
    for (const QString &key : figure.split(QLatin1Char('.')))
        value = value.toObject().value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// Six significant digits with trailing zeros dropped: 30.0 gives "30", and 0.123456789 gives
// "0.123457".
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

const QStringList &TrackerLimits::passiveFigures()
{
    // Built once on first use; parse refuses a limit without a task whose figure is not in this
    // list.
    static const QStringList figures{
        QStringLiteral("fps_min"),
        QStringLiteral("interval_ms.p95"),
        QStringLiteral("lost_frames"),
        QStringLiteral("late_frames"),
        QStringLiteral("ghost_touches"),
        QStringLiteral("broken_strokes"),
        QStringLiteral("left_down"),
        QStringLiteral("rest_jitter.max"),
        QStringLiteral("rest_jitter.max_mm"),
        QStringLiteral("rest_jitter.rms_mm"),
        QStringLiteral("contact_rate_hz.min"),
        QStringLiteral("contact_rate_hz.median"),
        QStringLiteral("slow_intervals_pct"),
        QStringLiteral("duplicate_reports"),
        QStringLiteral("gaps"),
        QStringLiteral("gap_ratio_max"),
        QStringLiteral("teleports"),
        QStringLiteral("start_jump.median"),
        QStringLiteral("start_jump.max"),
        QStringLiteral("start_jump.first_step_mm"),
        QStringLiteral("id_swaps"),
        allFindings,
    };
    return figures;
}

QStringList TrackerLimits::shippedNames()
{
    return {QStringLiteral("windows-like"), QStringLiteral("chromeos-like")};
}

std::optional<TrackerLimits> TrackerLimits::load(const QString &nameOrPath, QString &error)
{
    // A built-in name is read from the ":/limits/NAME.json" resource, so a file in the working
    // directory with exactly that name is never read; anything else is opened as a path.
    const bool shipped = shippedNames().contains(nameOrPath);
    QFile file(shipped ? QStringLiteral(":/limits/%1.json").arg(nameOrPath) : nameOrPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the limits file %1: %2").arg(nameOrPath, file.errorString());
        return std::nullopt;
    }
    // Read one byte past the bound, so that a longer file is told from one of exactly the bound.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // A file over maxFileBytes is refused without reading the rest of it.
    if (bytes.size() > maxFileBytes) {
        error = QStringLiteral("the limits file %1 is larger than %2 bytes").arg(nameOrPath).arg(maxFileBytes);
        return std::nullopt;
    }
    QString fault;
    std::optional<TrackerLimits> limits = parse(bytes, fault);
    if (!limits)
        error = QStringLiteral("the limits file %1 %2").arg(nameOrPath, fault);
    return limits;
}

std::optional<TrackerLimits> TrackerLimits::parse(const QByteArray &bytes, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("is not JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = QStringLiteral("is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != formatName ||
        root.value(QStringLiteral("version")).toInt(-1) != formatVersion) {
        error = QStringLiteral("is not a limits file (format \"%1\", version %2)").arg(formatName).arg(formatVersion);
        return std::nullopt;
    }
    // An optional field that is absent leaves into empty and passes. A field that is present must
    // be a non-empty string of at most maxTextLength characters, so an empty string or null in an
    // optional field is refused rather than taken as absent.
    const auto text = [&error](const QJsonObject &object, const QString &key, bool required, QString &into) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() && !required)
            return true;
        if (!value.isString() || value.toString().isEmpty() || value.toString().size() > maxTextLength) {
            error = QStringLiteral("has a bad \"%1\" (a text of 1 to %2 characters)").arg(key).arg(maxTextLength);
            return false;
        }
        into = value.toString();
        return true;
    };
    // Only JSON numbers count, so a number written as a string such as "1" is refused.
    const auto finite = [](const QJsonValue &value) { return value.isDouble() && std::isfinite(value.toDouble()); };

    TrackerLimits limits;
    if (!text(root, QStringLiteral("name"), true, limits.m_name))
        return std::nullopt;
    const QJsonValue pass = root.value(QStringLiteral("pass_score"));
    // pass_score must lie in 0..1, both ends included.
    if (!finite(pass) || pass.toDouble() < 0.0 || pass.toDouble() > 1.0) {
        error = QStringLiteral("has a bad \"pass_score\" (0 to 1)");
        return std::nullopt;
    }
    limits.m_passScore = pass.toDouble();
    const QJsonValue list = root.value(QStringLiteral("limits"));
    if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > maxLimits) {
        error = QStringLiteral("has no \"limits\" list of 1 to %1 limits").arg(maxLimits);
        return std::nullopt;
    }
    int index = 0;
    for (const QJsonValue &entry : list.toArray()) {
        ++index;
        const QString where = QStringLiteral(" in limit %1").arg(index);
        if (!entry.isObject()) {
            error = QStringLiteral("has a limit that is not an object") + where;
            return std::nullopt;
        }
        const QJsonObject object = entry.toObject();
        Limit limit;
        if (!text(object, QStringLiteral("figure"), true, limit.figure) ||
            !text(object, QStringLiteral("task"), false, limit.task) ||
            !text(object, QStringLiteral("what"), false, limit.what)) {
            // text has already written what was wrong, so only the limit's place is added.
            error += where;
            return std::nullopt;
        }
        // Only limits without a task are checked against the passive list; a task's figure is not
        // checked here.
        if (limit.task.isEmpty() && !passiveFigures().contains(limit.figure)) {
            error = QStringLiteral("names an unknown figure \"%1\"").arg(limit.figure) + where;
            return std::nullopt;
        }
        const QJsonValue atMost = object.value(QStringLiteral("at_most"));
        const QJsonValue atLeast = object.value(QStringLiteral("at_least"));
        // Exactly one bound is allowed: with both bounds or with neither, the two isUndefined
        // results are equal. The bound that is present must be a finite number.
        if (atMost.isUndefined() == atLeast.isUndefined() || !finite(atMost.isUndefined() ? atLeast : atMost)) {
            error = QStringLiteral("needs one number \"at_most\" or \"at_least\"") + where;
            return std::nullopt;
        }
        limit.atMost = !atMost.isUndefined();
        limit.value = (limit.atMost ? atMost : atLeast).toDouble();
        const QJsonValue margin = object.value(QStringLiteral("margin"));
        // The margin is required even when it is 0; a margin of 0 makes the limit pass or fail
        // with nothing in between.
        if (!finite(margin) || margin.toDouble() < 0.0) {
            error = QStringLiteral("needs a \"margin\" of 0 or more") + where;
            return std::nullopt;
        }
        limit.margin = margin.toDouble();
        // The same figure may appear under different tasks, but not twice under one task, nor
        // twice among the passive limits. The scan is quadratic but bounded by maxLimits.
        for (const Limit &other : limits.m_limits) {
            if (other.task == limit.task && other.figure == limit.figure) {
                error = QStringLiteral("holds \"%1\" twice").arg(limit.figure) + where;
                return std::nullopt;
            }
        }
        limits.m_limits.push_back(limit);
    }
    return limits;
}

double TrackerLimits::score(const Limit &limit, double value)
{
    // beyond is how far the value lies past the limit on its bad side. For example, with at_least
    // 60 and margin 20, a value of 50 gives beyond 10 and a score of 0.5, while a value of 30
    // gives beyond 30 and a score of 0.
    const double beyond = limit.atMost ? value - limit.value : limit.value - value;
    if (beyond <= 0.0)
        return 1.0;
    // A margin of 0 scores any excess at all as 0.
    if (limit.margin <= 0.0 || beyond >= limit.margin)
        return 0.0;
    return 1.0 - beyond / limit.margin;
}

std::vector<TrackerLimits::Result> TrackerLimits::check(const QJsonObject &run) const
{
    // There is one Result per source and passive limit, sources in the JSON's order and limits in
    // the file's order. An unmeasured figure keeps score 0 and passed false.
    std::vector<Result> results;
    for (const QJsonValue &entry : run.value(QStringLiteral("sources")).toArray()) {
        const QJsonObject source = entry.toObject();
        for (const Limit &limit : m_limits) {
            if (!limit.task.isEmpty())
                continue;
            Result result;
            result.limit = &limit;
            // A source without a "source" string is reported under an empty name.
            result.source = source.value(QStringLiteral("source")).toString();
            result.value = figureOf(source, limit.figure);
            if (result.value) {
                result.score = score(limit, *result.value);
                // Scores lie in 0..1, so a pass score of 0 passes every measured figure, and a
                // pass score of 1 fails any figure past its limit.
                result.passed = result.score >= m_passScore;
            }
            results.push_back(result);
        }
    }
    return results;
}

QString TrackerLimits::describe(const Result &result)
{
    // Needs a Result made by check, whose limit is set. Measured, it reads like "S: fps_min 30,
    // limit at least 60 (score 0.00)".
    const Limit &limit = *result.limit;
    if (!result.value)
        return QStringLiteral("%1: %2 not measured").arg(result.source, limit.figure);
    const QString side = limit.atMost ? QStringLiteral("at most") : QStringLiteral("at least");
    return QStringLiteral("%1: %2 %3, limit %4 %5 (score %6)")
        .arg(result.source, limit.figure, number(*result.value), side, number(limit.value))
        .arg(result.score, 0, 'f', 2);
}
