#include "app/TrackerMeasuring.h"

#include "report/TrackerReport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSaveFile>

#include <chrono>

TrackerMeasuring::TrackerMeasuring(QSizeF surfaceSizeMm, bool flipX, bool flipY)
{
    m_analysis.with([surfaceSizeMm](TrackerAnalysis &analysis) { analysis.setSurfaceSizeMm(surfaceSizeMm); });
    m_builder.setFlip(flipX, flipY);
    m_builder.setLateFrameHandler([this](const TouchFrame &late) {
        m_analysis.with([&late](TrackerAnalysis &analysis) { analysis.noteLateFrame(late); });
    });
}

void TrackerMeasuring::catchUp(TrackerAnalysis &analysis, std::uint64_t malformedDatagrams)
{
    // The clock the client stamps arrivals with.
    using namespace std::chrono;
    analysis.advanceTo(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    analysis.setMalformedDatagrams(malformedDatagrams);
}

TouchDetailsOverlay::Snapshot TrackerMeasuring::snapshot(std::uint64_t malformedDatagrams)
{
    return m_analysis.with([malformedDatagrams](TrackerAnalysis &analysis) {
        catchUp(analysis, malformedDatagrams);
        return TouchDetailsOverlay::Snapshot{analysis.liveTouches(), analysis.figures(), analysis.marks()};
    });
}

TrackerReport TrackerMeasuring::report(std::uint64_t malformedDatagrams)
{
    TrackerReport report = m_analysis.with([malformedDatagrams](TrackerAnalysis &analysis) {
        catchUp(analysis, malformedDatagrams);
        return TrackerReport(analysis.figures(), analysis.series());
    });
    report.setTitle(QStringLiteral("Scrivana, live until %1")
                        .arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    return report;
}

bool TrackerMeasuring::writeJson(const QString &path, std::uint64_t malformedDatagrams, QString &error)
{
    const QJsonObject json = m_analysis.with([malformedDatagrams](TrackerAnalysis &analysis) {
        catchUp(analysis, malformedDatagrams);
        return analysis.toJson();
    });
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
