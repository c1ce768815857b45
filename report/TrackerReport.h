#pragma once

#include "analysis/TrackerAnalysis.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

// A report a tester can send: one HTML page that opens in any browser without a network, with the table of
// figures, for each source a histogram of its frame intervals, its contacts over time and a timeline of its
// touches with ghosts and broken strokes marked (PNG pictures drawn by Qt Charts, embedded), and the JSON.
// Drawing needs a QApplication (Qt Charts draws with widgets); with none on the screen the offscreen platform
// serves. On the GUI thread.
class TrackerReport
{
public:
    static constexpr QSize figureSize{720, 260};
    static constexpr int histogramBins = 40;
    static constexpr std::size_t timelineTouchesDrawn = 400;

    TrackerReport(TrackerAnalysis::RunFigures figures, std::vector<TrackerAnalysis::SourceSeries> series);

    // Says what the page is of ("recording drag.tuiorec", "live, 2026-12-15 14:02").
    void setTitle(const QString &title) { m_title = title; }

    QString html() const;
    // Writes the page to path and the JSON beside it (the same name ending in .json). False with error.
    bool write(const QString &path, QString &error) const;
    // Where write puts the JSON for a page at path.
    static QString jsonPathFor(const QString &path);

    QImage intervalHistogram(const TrackerAnalysis::SourceSeries &series) const;
    QImage contactsOverTime(const TrackerAnalysis::SourceSeries &series) const;
    QImage touchTimeline(const TrackerAnalysis::SourceSeries &series) const;

private:
    QString table() const;

    TrackerAnalysis::RunFigures m_figures;
    std::vector<TrackerAnalysis::SourceSeries> m_series;
    QString m_title;
};
