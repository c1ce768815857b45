#include "app/TrackerMeasuring.h"

#include "datagram/Datagram.h"
#include "report/TrackerReport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSaveFile>


TrackerMeasuring::TrackerMeasuring(QSizeF surfaceSizeMm, bool flipX, bool flipY)
{
    m_analysis.with([surfaceSizeMm](TrackerAnalysis &analysis) { analysis.setSurfaceSizeMm(surfaceSizeMm); });
    m_builder.setFlip(flipX, flipY);
    m_builder.setLateFrameHandler([this](const std::string &source, std::int64_t frameNumber, std::int64_t arrivalUs) {
        m_analysis.with([&](TrackerAnalysis &analysis) { analysis.noteLateFrame(source, frameNumber, arrivalUs); });
    });
}

void TrackerMeasuring::catchUp(TrackerAnalysis &analysis, std::uint64_t malformedDatagrams)
{
    // The clock the socket stamps arrivals with.
    analysis.advanceTo(datagram::ArrivalClock::steadyUs());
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
