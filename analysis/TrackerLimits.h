#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A set of limits a tracker's figures are held to: a limits file (JSON), one of the shipped ones
// ("windows-like", "chromeos-like") or one of someone else's, read as untrusted: at most maxFileBytes, every
// field checked, a fault named in one line. Each limit holds one figure to at most or at least a value, with a
// margin: full marks within the limit, falling evenly to none at the limit plus the margin; a figure passes
// with a score of at least the file's pass score. A limit with a task belongs to the guided test run; those
// without are the passive figures of a tracker's run, which tuio-inspect compares.
class TrackerLimits
{
public:
    static constexpr qint64 maxFileBytes = 64 * 1024;
    static constexpr int maxLimits = 256;
    static constexpr int maxTextLength = 200;

    struct Limit
    {
        QString task;   // empty for a passive figure
        QString figure; // for a passive one, a key of a source's JSON, a dot before an inner key
        bool atMost = true; // else at least
        double value = 0.0;
        double margin = 0.0;
        QString what; // for people, may be empty
    };

    // One limit held against one source's figure.
    struct Result
    {
        const Limit *limit = nullptr;
        QString source;
        std::optional<double> value; // none: not measured
        double score = 0.0;
        bool passed = false;
    };

    // The passive figures a limit may name.
    static const QStringList &passiveFigures();
    static QStringList shippedNames();

    // A shipped name or a file's path; none with error set to one line.
    static std::optional<TrackerLimits> load(const QString &nameOrPath, QString &error);
    static std::optional<TrackerLimits> parse(const QByteArray &bytes, QString &error);

    const QString &name() const { return m_name; }
    double passScore() const { return m_passScore; }
    const std::vector<Limit> &limits() const { return m_limits; }

    // 1 within the limit, 0 at the limit plus the margin and beyond.
    static double score(const Limit &limit, double value);
    // The passive limits against every source of a run's JSON (TrackerFigures::toJson), source by source.
    std::vector<Result> check(const QJsonObject &run) const;
    // "127.0.0.1:50001: contact_rate_hz.min 30 is below 60 (score 0.00)"
    static QString describe(const Result &result);

private:
    QString m_name;
    double m_passScore = 1.0;
    std::vector<Limit> m_limits;
};
