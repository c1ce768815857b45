/*
 * Turns a run's figures and its per-source series into an HTML report and a JSON file. html()
 * writes the run line and the table built from TrackerAnalysis::describe, then three charts for
 * each source, and finally the JSON. Each chart is built as a Qt Charts chart, rendered offscreen
 * into an image and embedded as a base64 PNG data URL, so the page is one self-contained file.
 * write() saves the page and then the JSON, and stops at the first failure with its message in
 * error.
 */
#include "report/TrackerReport.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QJsonDocument>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSaveFile>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int pngQuality = -1; // zlib's default
const QColor touchColour(70, 110, 190);
const QColor ghostColour(220, 40, 40);
const QColor brokenColour(240, 150, 0);
const QColor leftDownColour(120, 60, 160);
constexpr qreal touchLineWidth = 5.0;
constexpr qreal markSize = 9.0;

// The chart drawn into a picture: a QChart is a graphics widget and draws only within a scene.
QImage render(QChart *chart, QSize size)
{
    // The scene is local, so on return it deletes the chart and with it the series and axes the
    // chart was given; each chart lives for one picture.
    QGraphicsScene scene;
    scene.addItem(chart); // the scene owns it from here
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    // The picture is taken at once, so the series must already stand at their final places rather
    // than partway through an animation.
    chart->setAnimationOptions(QChart::NoAnimation);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A fresh QImage holds undefined pixels; white is what shows where the chart draws nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source and target are the same rectangle, so the scene is drawn one to one, with no scaling.
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QValueAxis *axis(const QString &title, qreal min, qreal max, Qt::Alignment where, QChart *chart)
{
    // Added to the chart with addAxis, so the chart owns it.
    auto *a = new QValueAxis;
    a->setTitleText(title);
    a->setRange(min, max);
    chart->addAxis(a, where);
    return a;
}

void attach(QChart *chart, QAbstractSeries *series, QValueAxis *x, QValueAxis *y)
{
    // Qt Charts attaches axes only to a series that is already in a chart, so addSeries must come
    // first.
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

QString pngDataUrl(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", pngQuality);
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString escaped(const std::string &text)
{
    // Source names come from the tracker and are escaped before they go into the page.
    return QString::fromStdString(text).toHtmlEscaped();
}

} // namespace

TrackerReport::TrackerReport(TrackerAnalysis::RunFigures figures, std::vector<TrackerAnalysis::SourceSeries> series)
    : m_figures(std::move(figures)), m_series(std::move(series))
{
}

QImage TrackerReport::intervalHistogram(const TrackerAnalysis::SourceSeries &series) const
{
    QChart *chart = newChart(QStringLiteral("Frame intervals"));
    chart->legend()->hide();
    // A copy, because sorting must not touch the series held by the report.
    std::vector<double> intervals = series.intervalsMs;
    std::sort(intervals.begin(), intervals.end());
    // Up to the 99th percentile, so that one long stall does not squeeze every other bar into one; the rest
    // go into the last bar.
    constexpr double shownFraction = 0.99;
    const double low = intervals.empty() ? 0.0 : intervals.front();
    // With 101 intervals the index is 0.99 * 100 = 99, so only the largest lies beyond high. With
    // one interval the index is 0, high equals low, and the next step widens the range.
    double high = intervals.empty() ? 1.0
                                    : intervals[static_cast<std::size_t>(shownFraction * double(intervals.size() - 1))];
    // This covers all intervals being equal and no intervals at all, and keeps width above zero.
    if (high <= low)
        high = low + 1.0;
    const double width = (high - low) / histogramBins;
    std::vector<int> bins(histogramBins, 0);
    // Clamped before the conversion: a stall of days is billions of bin widths, more than an int holds.
    for (double v : intervals)
        ++bins[static_cast<std::size_t>(std::clamp((v - low) / width, 0.0, double(histogramBins - 1)))];

    // The chart's: the area series it is given to spans it but does not own it.
    auto *upper = new QLineSeries(chart);
    for (int i = 0; i < histogramBins; ++i) {
        // Two points at the bin's height, at its left and right edges, give each bar a flat top;
        // the area series fills below this step line down to zero.
        upper->append(low + i * width, bins[std::size_t(i)]);
        upper->append(low + (i + 1) * width, bins[std::size_t(i)]);
    }
    auto *area = new QAreaSeries(upper);
    upper->setParent(area); // an area series does not own its line, which would be lost with every report
    area->setColor(touchColour);
    area->setBorderColor(touchColour.darker());
    // With no intervals the axis still gets a range of its own.
    const int most = intervals.empty() ? 1 : *std::max_element(bins.begin(), bins.end());
    // Headroom above the tallest bar: 40 frames gives 45 before applyNiceNumbers rounds it.
    auto *y = axis(QStringLiteral("frames"), 0, most * 1.1 + 1, Qt::AlignLeft, chart);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%d"));
    attach(chart, area, axis(QStringLiteral("interval (ms), arrival to arrival"), low, high, Qt::AlignBottom, chart), y);
    return render(chart, figureSize);
}

QImage TrackerReport::contactsOverTime(const TrackerAnalysis::SourceSeries &series) const
{
    QChart *chart = newChart(QStringLiteral("Contacts over time"));
    chart->legend()->hide();
    // Unparented here; the chart takes it over in attach.
    auto *line = new QLineSeries;
    int most = 1;
    // Steps: a count holds until the next bucket.
    for (std::size_t i = 0; i < series.contacts.size(); ++i) {
        const auto &[t, contacts] = series.contacts[i];
        if (i > 0)
            line->append(t, series.contacts[i - 1].second);
        line->append(t, contacts);
        most = std::max(most, contacts);
    }
    QPen pen(touchColour);
    pen.setWidthF(2.0);
    line->setPen(pen);
    // The axis runs to the end of the run or to the last bucket, whichever is later; with no
    // buckets it runs to at least 1 s.
    const double end = std::max(m_figures.durationS, series.contacts.empty() ? 1.0 : series.contacts.back().first);
    auto *y = axis(QStringLiteral("contacts"), 0, most + 1, Qt::AlignLeft, chart);
    y->setTickType(QValueAxis::TicksDynamic);
    // Roughly eight ticks: 20 contacts gives a tick every 2, and 3 contacts gives a tick every 1.
    y->setTickInterval(std::max(1, (most + 1) / 8));
    y->setLabelFormat(QStringLiteral("%d"));
    // The floor keeps a run of zero length from giving an empty axis range.
    attach(chart, line, axis(QStringLiteral("time (s)"), 0, std::max(end, 0.001), Qt::AlignBottom, chart), y);
    return render(chart, figureSize);
}

QImage TrackerReport::touchTimeline(const TrackerAnalysis::SourceSeries &series) const
{
    QChart *chart = newChart(QStringLiteral("Touches (by touch number)"));
    const double end = std::max(m_figures.durationS, 0.001);
    // Starting at 1 keeps the axis at least -1 to 2, even with no touches.
    int highestId = 1;
    for (const auto &touch : series.touches)
        highestId = std::max(highestId, touch.id);
    auto *x = axis(QStringLiteral("time (s)"), 0, end, Qt::AlignBottom, chart);
    // Starting at -1 puts touch 0 one step above the bottom edge rather than on it.
    auto *y = axis(QStringLiteral("touch"), -1, highestId + 1, Qt::AlignLeft, chart);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickInterval(std::max(1, (highestId + 2) / 8));
    y->setLabelFormat(QStringLiteral("%d"));

    auto marks = [&](const QString &name, const QColor &colour, QScatterSeries::MarkerShape shape) {
        // Unowned until attach hands it to the chart after the loop.
        auto *s = new QScatterSeries;
        s->setName(name);
        s->setColor(colour);
        s->setBorderColor(colour.darker());
        s->setMarkerShape(shape);
        s->setMarkerSize(markSize);
        return s;
    };
    QScatterSeries *ghosts = marks(QStringLiteral("ghost touch"), ghostColour, QScatterSeries::MarkerShapeCircle);
    QScatterSeries *broken =
        marks(QStringLiteral("broken stroke (found again)"), brokenColour, QScatterSeries::MarkerShapeRectangle);
    QScatterSeries *leftDown = marks(QStringLiteral("left down"), leftDownColour, QScatterSeries::MarkerShapeRectangle);

    QPen pen(touchColour);
    pen.setWidthF(touchLineWidth);
    pen.setCapStyle(Qt::FlatCap);
    std::size_t drawn = 0;
    for (const auto &touch : series.touches) {
        // A touch that never lifted is drawn to the end of the run.
        const double upS = touch.upS.value_or(end);
        // Only the first timelineTouchesDrawn touches get a line; the ghost, broken and left-down
        // marks are added for every touch.
        if (drawn < timelineTouchesDrawn) {
            auto *span = new QLineSeries;
            span->setPen(pen);
            span->append(touch.downS, touch.id);
            // A minimum length of a thousandth of the run keeps a touch lifted at the same instant
            // visible: 10 ms in a 10 s run.
            span->append(std::max(upS, touch.downS + end / 1000), touch.id);
            attach(chart, span, x, y);
            // One legend entry for all of them.
            if (drawn == 0)
                span->setName(QStringLiteral("touch down"));
            ++drawn;
        }
        if (touch.ghost)
            ghosts->append(touch.downS, touch.id);
        if (touch.broken)
            broken->append(touch.downS, touch.id);
        if (touch.leftDown)
            leftDown->append(upS, touch.id);
    }
    // Attached after the spans, so the legend's span entries run from 0 to drawn - 1 and these
    // three follow them.
    for (QScatterSeries *s : {ghosts, broken, leftDown})
        attach(chart, s, x, y);
    const auto markers = chart->legend()->markers();
    // Hides the legend entries of every unnamed span, leaving the first span's entry and those of
    // the three mark series.
    for (qsizetype i = 1; i < qsizetype(drawn) && i < markers.size(); ++i)
        markers[i]->setVisible(false);
    return render(chart, figureSize);
}

QString TrackerReport::table() const
{
    // The header row has an empty corner cell, then one column for each source.
    QString html = QStringLiteral("<table><tr><th></th>");
    for (const auto &source : m_figures.sources)
        html += QStringLiteral("<th>%1</th>").arg(escaped(source.source));
    html += QStringLiteral("</tr>\n");
    std::vector<std::vector<std::pair<QString, QString>>> columns;
    for (const auto &source : m_figures.sources)
        columns.push_back(TrackerAnalysis::describe(source, m_figures.surfaceSizeMm));
    // Row labels are taken from the first source's column, in the order describe returns them.
    const std::size_t rows = columns.empty() ? 0 : columns.front().size();
    for (std::size_t row = 0; row < rows; ++row) {
        html += QStringLiteral("<tr><td>%1</td>").arg(columns.front()[row].first.toHtmlEscaped());
        for (const auto &column : columns)
            html += QStringLiteral("<td>%1</td>").arg(column[row].second.toHtmlEscaped());
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}

QString TrackerReport::html() const
{
    // The same document that write() saves beside the page.
    const QString json =
        QString::fromUtf8(QJsonDocument(TrackerAnalysis::toJson(m_figures)).toJson(QJsonDocument::Indented));
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Tracker report</title>\n"
        "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse}"
        "td,th{border:1px solid #bbb;padding:4px 10px;text-align:left}th{background:#eee}"
        "img{display:block;margin:1em 0;max-width:100%}pre{background:#f6f6f6;padding:1em}</style>\n"
        "</head><body>\n");
    page += QStringLiteral("<h1>Tracker report</h1>\n<p>%1</p>\n").arg(m_title.toHtmlEscaped());
    QString run = QStringLiteral("%1 s, %2 malformed datagrams")
                      .arg(QString::number(m_figures.durationS, 'f', 1))
                      .arg(m_figures.malformedDatagrams);
    // This clause is left out when nothing was dropped, as is the surface size when it is not
    // valid.
    if (m_figures.droppedHere > 0)
        run += QStringLiteral(", %1 datagrams dropped here (by this machine, not the tracker)").arg(m_figures.droppedHere);
    if (m_figures.surfaceSizeMm.isValid())
        run += QStringLiteral(", surface %1 x %2 mm")
                   .arg(m_figures.surfaceSizeMm.width())
                   .arg(m_figures.surfaceSizeMm.height());
    page += QStringLiteral("<p>%1</p>\n").arg(run);
    // With no sources there are no rows to show, so a note stands in for the table.
    page += m_figures.sources.empty() ? QStringLiteral("<p>No touch frames.</p>\n") : table();
    for (const auto &series : m_series) {
        page += QStringLiteral("<h2>%1</h2>\n").arg(escaped(series.source));
        // The figures are rendered anew on each call to html().
        for (const QImage &figure : {intervalHistogram(series), contactsOverTime(series), touchTimeline(series)})
            page += QStringLiteral("<img alt=\"figure\" width=\"%1\" height=\"%2\" src=\"%3\">\n")
                        .arg(figure.width())
                        .arg(figure.height())
                        .arg(pngDataUrl(figure));
    }
    // Escaped so that a '<' or '&' in a source name cannot end the pre block.
    page += QStringLiteral("<h2>JSON</h2>\n<pre>%1</pre>\n</body></html>\n").arg(json.toHtmlEscaped());
    return page;
}

QString TrackerReport::jsonPathFor(const QString &path)
{
    const QFileInfo info(path);
    // For report.html the JSON goes to report.json in the same folder; for report.json that would
    // be the page itself, so it becomes report.json.json.
    const QString beside = info.dir().filePath(info.completeBaseName() + QStringLiteral(".json"));
    // A page named *.json keeps its name; the JSON then gets one more ending.
    return QFileInfo(beside).absoluteFilePath() == info.absoluteFilePath() ? path + QStringLiteral(".json") : beside;
}

bool TrackerReport::write(const QString &path, QString &error) const
{
    const QString jsonPath = jsonPathFor(path);
    const auto save = [&error](const QString &to, const QByteArray &bytes) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any earlier file in place.
        QSaveFile file(to);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            error = QStringLiteral("cannot write %1: %2").arg(to, file.errorString());
            return false;
        }
        return true;
    };
    // The && stops after a failed page, so the JSON is then not written and error names the page.
    return save(path, html().toUtf8()) &&
           save(jsonPath, QJsonDocument(TrackerAnalysis::toJson(m_figures)).toJson(QJsonDocument::Indented));
}
