/*
 * Wraps a touch pipeline whose analysis is read on the GUI thread. Each reader runs inside
 * withAnalysis and first advances the analysis to the arrival clock's current time. The snapshot,
 * report and writeJson readers also set the client's count of malformed datagrams. Snapshots are
 * then moved by the pipeline's placement so that they match the drawn strokes.
 */
#include "app/TrackerMeasuring.h"

#include "datagram/Datagram.h"
#include "report/TrackerReport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSaveFile>


TrackerMeasuring::TrackerMeasuring(TUIO::TuioClient &client, TouchFrameMaker &maker, QSizeF surfaceSizeMm)
    : m_pipeline(client, maker, surfaceSizeMm)
{
}

void TrackerMeasuring::place(TouchDetailsOverlay::Snapshot &snapshot, const TouchPlacement &placement)
{
    // An identity placement leaves every position where it was measured, so both loops are
    // skipped.
    if (placement.isIdentity())
        return;
    for (TrackerAnalysis::LiveTouch &touch : snapshot.touches) {
        // The movement's arrow turns with the placement: both its ends are placed.
        const QPointF at = placement.place({touch.x, touch.y});
        // Example: if the placement were the x flip (x becomes 1 - x), a touch at (0.3, 0.5) with
        // dx 0.1 came from 0.2. After placing, at is 0.7 and from is 0.8, so dx becomes -0.1.
        const QPointF from = placement.place({touch.x - touch.dx, touch.y - touch.dy});
        touch.x = at.x();
        touch.y = at.y();
        touch.dx = at.x() - from.x();
        touch.dy = at.y() - from.y();
    }
    // Marks are single points, so only their position moves.
    for (TrackerAnalysis::Mark &mark : snapshot.marks) {
        const QPointF at = placement.place({mark.x, mark.y});
        mark.x = at.x();
        mark.y = at.y();
    }
}

void TrackerMeasuring::catchUp(TrackerAnalysis &analysis, std::uint64_t malformedDatagrams)
{
    // The clock the socket stamps arrivals with.
    analysis.advanceTo(datagram::ArrivalClock::steadyUs());
    analysis.setMalformedDatagrams(malformedDatagrams);
}

TouchDetailsOverlay::Snapshot TrackerMeasuring::snapshot(std::uint64_t malformedDatagrams)
{
    TouchDetailsOverlay::Snapshot snapshot = m_pipeline.withAnalysis([malformedDatagrams](TrackerAnalysis &analysis) {
        catchUp(analysis, malformedDatagrams);
        return TouchDetailsOverlay::Snapshot{analysis.liveTouches(), analysis.liveFigures(), analysis.marks()};
    });
    // Placement is applied to the returned snapshot after withAnalysis, so the analysis itself
    // keeps the measured positions.
    place(snapshot, m_pipeline.placement());
    return snapshot;
}

std::vector<TrackerStatus::Tracker> TrackerMeasuring::activeTrackers()
{
    const auto active = m_pipeline.withAnalysis([](TrackerAnalysis &analysis) {
        // Only the clock is advanced here, because the status box has no use for the malformed
        // count.
        analysis.advanceTo(datagram::ArrivalClock::steadyUs());
        return analysis.activeSources();
    });
    std::vector<TrackerStatus::Tracker> trackers;
    for (const TrackerFigures::ActiveSource &source : active) {
        // An unnamed tracker is labelled by its sender: that says it once.
        trackers.push_back({source.sender, source.source == source.sender ? std::string() : source.source,
                            source.framesPerSecond, source.msSinceLastFrame});
    }
    return trackers;
}

TrackerReport TrackerMeasuring::report(std::uint64_t malformedDatagrams)
{
    TrackerReport report = m_pipeline.withAnalysis([malformedDatagrams](TrackerAnalysis &analysis) {
        catchUp(analysis, malformedDatagrams);
        return TrackerReport(analysis.figures(), analysis.series());
    });
    report.setTitle(QStringLiteral("Scrivana, live until %1")
                        .arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    return report;
}

bool TrackerMeasuring::writeJson(const QString &path, std::uint64_t malformedDatagrams, QString &error)
{
    const QJsonObject json = m_pipeline.withAnalysis([malformedDatagrams](TrackerAnalysis &analysis) {
        catchUp(analysis, malformedDatagrams);
        return analysis.toJson();
    });
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file and replaces path only on commit. A failed or short
    // write therefore leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
