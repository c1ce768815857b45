#include "analysis/TrackerAnalysis.h"

#include "touch/TouchFrame.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t usPerMs = 1000;
constexpr double usPerS = 1e6;
// Silence is looked for this often (on the arrival clock), not at every frame.
constexpr std::int64_t silenceCheckUs = 100 * usPerMs;
const std::string screenSourceName = "screen";

// Figures are written with the precision they have, so the JSON stays readable.
double rounded(double value, double step)
{
    return std::round(value / step) * step;
}

QJsonValue spreadJson(const std::optional<TrackerAnalysis::Spread> &spread, bool withMin)
{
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

std::optional<TrackerAnalysis::Spread> spreadOf(const SampleReservoir &samples)
{
    if (samples.empty())
        return std::nullopt;
    constexpr double median = 0.5;
    constexpr double p95 = 0.95;
    return TrackerAnalysis::Spread{*samples.percentile(median), *samples.percentile(p95), samples.min(),
                                   samples.max()};
}

} // namespace

void TrackerAnalysis::setSurfaceSizeMm(QSizeF size)
{
    m_surfaceMm = size.isValid() && !size.isEmpty() ? size : QSizeF();
}

TrackerAnalysis::Source &TrackerAnalysis::sourceNamed(const std::string &name)
{
    const std::string &key = name.empty() ? screenSourceName : name;
    if (m_lastSource < m_sources.size() && m_sources[m_lastSource].name == key)
        return m_sources[m_lastSource];
    auto found = m_sourceIndex.find(key);
    if (found == m_sourceIndex.end()) {
        found = m_sourceIndex.emplace(key, m_sources.size()).first;
        m_sources.emplace_back();
        m_sources.back().name = key;
    }
    m_lastSource = found->second;
    return m_sources[m_lastSource];
}

void TrackerAnalysis::noteArrival(std::int64_t arrivalUs)
{
    if (!m_anyArrival) {
        m_anyArrival = true;
        m_firstUs = arrivalUs;
        m_lastUs = arrivalUs;
        m_nextSilenceCheckUs = arrivalUs + silenceCheckUs;
        return;
    }
    m_firstUs = std::min(m_firstUs, arrivalUs);
    m_lastUs = std::max(m_lastUs, arrivalUs);
}

void TrackerAnalysis::touchFrame(const TouchFrame &frame)
{
    noteArrival(frame.arrivalUs);
    Source &source = sourceNamed(frame.source);
    countFrame(source, frame);

    // A frame's changes mostly come in the order the touches went down: look where the last one was found
    // first, so that a frame of many touches is not a search per touch.
    std::size_t hint = 0;
    for (const TouchChange &change : frame.changes) {
        const auto touch = hint < source.down.size() && source.down[hint].id == change.id
                         ? source.down.begin() + static_cast<std::ptrdiff_t>(hint)
                         : std::find_if(source.down.begin(), source.down.end(),
                                        [&change](const Touch &t) { return t.id == change.id; });
        hint = touch == source.down.end() ? 0 : static_cast<std::size_t>(touch - source.down.begin()) + 1;
        switch (change.phase) {
        case TouchInputKind::TouchDown:
            // A second down for a touch that is down: the first one ended unseen.
            if (touch != source.down.end())
                touchUp(source, static_cast<std::size_t>(touch - source.down.begin()), frame.arrivalUs);
            touchDown(source, change, frame.arrivalUs);
            break;
        case TouchInputKind::TouchMove:
            // A move of a touch never seen going down: its down was missed; count it from here.
            if (touch == source.down.end())
                touchDown(source, change, frame.arrivalUs);
            else
                touchMoved(source, *touch, change, frame.arrivalUs);
            break;
        case TouchInputKind::TouchUp:
            if (touch != source.down.end())
                touchUp(source, static_cast<std::size_t>(touch - source.down.begin()), frame.arrivalUs);
            break;
        }
    }
    noteContacts(source, frame.arrivalUs);
    if (frame.arrivalUs >= m_nextSilenceCheckUs)
        checkSilence(frame.arrivalUs);
}

void TrackerAnalysis::countFrame(Source &source, const TouchFrame &frame)
{
    const std::int64_t at = frame.arrivalUs;
    if (source.frames == 0) {
        source.firstUs = at;
        source.windowStartUs = at;
    } else {
        source.intervalsMs.add(static_cast<double>(at - source.lastUs) / usPerMs);
        // Close the whole windows this frame is past; a long silence adds its empty windows at once.
        constexpr std::int64_t windowUs = rateWindowMs * usPerMs;
        if (at >= source.windowStartUs + windowUs) {
            ++source.windowCounts[source.framesInWindow];
            const std::int64_t passed = (at - source.windowStartUs) / windowUs;
            if (passed > 1)
                source.windowCounts[0] += static_cast<std::uint64_t>(passed - 1);
            source.wholeWindows += static_cast<std::uint64_t>(passed);
            source.windowStartUs += passed * windowUs;
            source.framesInWindow = 0;
        }
    }
    ++source.framesInWindow;
    ++source.frames;
    source.lastUs = std::max(source.lastUs, at);

    if (frame.frameNumber > 0)
        countFrameNumber(source, frame.frameNumber, at);
    if (frame.trackerTimeUs && frame.arrivalWallUs != 0)
        source.delaysMs.add(static_cast<double>(frame.arrivalWallUs - *frame.trackerTimeUs) / usPerMs);
}

void TrackerAnalysis::countFrameNumber(Source &source, std::int64_t frameNumber, std::int64_t arrivalUs)
{
    const std::int64_t last = source.lastFrameNumber;
    const std::int64_t lastUs = source.lastUs;
    source.lastFrameNumber = frameNumber;
    // The first numbered frame, a repeat, or a restart of the numbering: nothing skipped.
    if (last <= 0 || frameNumber <= last + 1)
        return;
    const std::int64_t skipped = frameNumber - last - 1;
    const double couldHaveSent =
        static_cast<double>(std::max<std::int64_t>(arrivalUs - lastUs, 0)) / usPerS * fastestFrameRateHz +
        static_cast<double>(frameJumpSlack);
    if (static_cast<double>(skipped) > couldHaveSent)
        return;
    source.lostFrames += static_cast<std::uint64_t>(skipped);
    for (std::int64_t n = std::max(last + 1, frameNumber - static_cast<std::int64_t>(skippedNumbersKept));
         n < frameNumber; ++n) {
        source.skippedNumbers.push_back(n);
        if (source.skippedNumbers.size() > skippedNumbersKept)
            source.skippedNumbers.pop_front();
    }
}

void TrackerAnalysis::noteLateFrame(const std::string &sourceName, std::int64_t frameNumber, std::int64_t arrivalUs)
{
    noteArrival(arrivalUs);
    Source &source = sourceNamed(sourceName);
    ++source.lateFrames;
    const auto skipped = std::find(source.skippedNumbers.begin(), source.skippedNumbers.end(), frameNumber);
    if (skipped != source.skippedNumbers.end()) {
        source.skippedNumbers.erase(skipped);
        --source.lostFrames;
    }
}

void TrackerAnalysis::addReport(Touch &touch, double x, double y, std::int64_t atUs)
{
    touch.x = x;
    touch.y = y;
    touch.recentNewest = (touch.recentNewest + 1) % touch.recent.size();
    touch.recent[touch.recentNewest] = Report{x, y, atUs};
    touch.recentCount = std::min(touch.recentCount + 1, touch.recent.size());
    touch.lastSecond.push_back(atUs);
    while (!touch.lastSecond.empty() && touch.lastSecond.front() < atUs - static_cast<std::int64_t>(usPerS))
        touch.lastSecond.pop_front();
}

void TrackerAnalysis::touchDown(Source &source, const TouchChange &change, std::int64_t atUs)
{
    Touch touch;
    touch.id = change.id;
    touch.downUs = atUs;
    touch.downFrame = static_cast<std::int64_t>(source.frames);
    touch.rest.startUs = atUs;
    touch.rest.reports.push_back(Report{change.x, change.y, atUs});
    addReport(touch, change.x, change.y, atUs);
    ++source.touches;

    // A finger lost and found again: the nearest touch that ended close by, a moment ago.
    bool broken = false;
    auto nearest = source.endings.end();
    double nearestDistance = brokenStrokeDistance;
    for (auto ending = source.endings.begin(); ending != source.endings.end(); ++ending) {
        if (atUs - ending->atUs > brokenStrokeGapMs * usPerMs)
            continue;
        const double d = distance(ending->x, ending->y, change.x, change.y);
        if (d <= nearestDistance) {
            nearestDistance = d;
            nearest = ending;
        }
    }
    if (nearest != source.endings.end()) {
        source.endings.erase(nearest);
        ++source.broken;
        broken = true;
        addMark(Mark::Kind::BrokenStroke, source, change.x, change.y, atUs);
    }

    if (source.timeline.size() < timelineTouches) {
        touch.timelineIndex = source.timeline.size();
        source.timeline.push_back(TimelineTouch{change.id, secondsSinceStart(atUs), std::nullopt, false, broken, false});
    }
    source.down.push_back(std::move(touch));
}

void TrackerAnalysis::touchMoved(Source &source, Touch &touch, const TouchChange &change, std::int64_t atUs)
{
    addReport(touch, change.x, change.y, atUs);
    const Report &anchor = touch.rest.reports.front();
    if (distance(anchor.x, anchor.y, change.x, change.y) > restingRadius ||
        touch.rest.reports.size() >= restChunkReports) {
        closeRest(source, touch, atUs);
        touch.rest.startUs = atUs;
    }
    touch.rest.reports.push_back(Report{change.x, change.y, atUs});
}

void TrackerAnalysis::touchUp(Source &source, std::size_t index, std::int64_t atUs)
{
    Touch &touch = source.down[index];
    closeRest(source, touch, atUs);

    const std::int64_t livedUs = atUs - touch.downUs;
    const std::int64_t framesLived = static_cast<std::int64_t>(source.frames) - touch.downFrame;
    const bool ghost = livedUs < ghostTouchMs * usPerMs || framesLived <= 1;
    if (ghost) {
        ++source.ghosts;
        addMark(Mark::Kind::Ghost, source, touch.x, touch.y, atUs);
    }
    if (touch.timelineIndex != noTimeline) {
        TimelineTouch &entry = source.timeline[touch.timelineIndex];
        entry.upS = secondsSinceStart(atUs);
        entry.ghost = ghost;
    }

    while (!source.endings.empty() && atUs - source.endings.front().atUs > brokenStrokeGapMs * usPerMs)
        source.endings.pop_front();
    constexpr std::size_t endingsKept = 64;
    if (source.endings.size() >= endingsKept)
        source.endings.pop_front();
    source.endings.push_back(Ending{atUs, touch.x, touch.y});

    source.down.erase(source.down.begin() + static_cast<std::ptrdiff_t>(index));
}

void TrackerAnalysis::closeRest(Source &source, Touch &touch, std::int64_t endUs)
{
    if (endUs - touch.rest.startUs >= restingMs * usPerMs)
        addRest(source.rest, touch.rest);
    touch.rest.reports.clear();
}

void TrackerAnalysis::addRest(RestTotals &totals, const RestStretch &stretch) const
{
    if (stretch.reports.empty())
        return;
    double meanX = 0.0;
    double meanY = 0.0;
    for (const Report &report : stretch.reports) {
        meanX += report.x;
        meanY += report.y;
    }
    const auto count = static_cast<double>(stretch.reports.size());
    meanX /= count;
    meanY /= count;
    for (const Report &report : stretch.reports) {
        const double d = distance(meanX, meanY, report.x, report.y);
        totals.sumSquares += d * d;
        totals.max = std::max(totals.max, d);
    }
    totals.reports += stretch.reports.size();
}

void TrackerAnalysis::noteContacts(Source &source, std::int64_t atUs)
{
    const int contacts = static_cast<int>(source.down.size());
    source.maxContacts = std::max(source.maxContacts, contacts);

    const std::int64_t since = atUs - m_firstUs;
    const std::int64_t bucketStart = since - since % source.contactBucketUs;
    if (!source.contactBuckets.empty() && source.contactBuckets.back().first == bucketStart) {
        source.contactBuckets.back().second = std::max(source.contactBuckets.back().second, contacts);
        return;
    }
    if (source.contactBuckets.size() >= contactBuckets) {
        // Full: buckets twice as wide, each keeping the most of the two it replaces.
        source.contactBucketUs *= 2;
        std::vector<std::pair<std::int64_t, int>> merged;
        merged.reserve(contactBuckets / 2 + 1);
        for (const auto &[start, most] : source.contactBuckets) {
            const std::int64_t wider = start - start % source.contactBucketUs;
            if (!merged.empty() && merged.back().first == wider)
                merged.back().second = std::max(merged.back().second, most);
            else
                merged.emplace_back(wider, most);
        }
        source.contactBuckets = std::move(merged);
        noteContacts(source, atUs);
        return;
    }
    source.contactBuckets.emplace_back(bucketStart, contacts);
}

void TrackerAnalysis::advanceTo(std::int64_t nowUs)
{
    if (!m_anyArrival)
        return;
    m_lastUs = std::max(m_lastUs, nowUs);
    checkSilence(nowUs);
}

void TrackerAnalysis::checkSilence(std::int64_t nowUs)
{
    m_nextSilenceCheckUs = nowUs + silenceCheckUs;
    for (Source &source : m_sources) {
        if (source.down.empty() || nowUs - source.lastUs <= silentSourceMs * usPerMs)
            continue;
        for (Touch &touch : source.down) {
            if (touch.leftDown)
                continue;
            touch.leftDown = true;
            ++source.leftDown;
            if (touch.timelineIndex != noTimeline)
                source.timeline[touch.timelineIndex].leftDown = true;
        }
    }
}

void TrackerAnalysis::addMark(Mark::Kind kind, const Source &source, double x, double y, std::int64_t atUs)
{
    if (m_marks.size() >= recentMarks)
        m_marks.pop_front();
    m_marks.push_back(Mark{kind, source.name, x, y, atUs});
    ++m_markCount;
}

double TrackerAnalysis::distance(double x0, double y0, double x1, double y1) const
{
    // In widths of the surface: a height unit is height / width of a width unit; square when unknown.
    const double aspect = m_surfaceMm.isValid() ? m_surfaceMm.height() / m_surfaceMm.width() : 1.0;
    return std::hypot(x1 - x0, (y1 - y0) * aspect);
}

double TrackerAnalysis::secondsSinceStart(std::int64_t us) const
{
    return static_cast<double>(us - m_firstUs) / usPerS;
}

TrackerAnalysis::RunFigures TrackerAnalysis::figures() const
{
    RunFigures run;
    run.durationS = m_anyArrival ? static_cast<double>(m_lastUs - m_firstUs) / usPerS : 0.0;
    run.malformedDatagrams = m_malformedDatagrams;
    run.surfaceSizeMm = m_surfaceMm;
    for (const Source &source : m_sources) {
        SourceFigures figures;
        figures.source = source.name;
        figures.frames = source.frames;
        if (source.wholeWindows > 0) {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> counts(source.windowCounts.begin(),
                                                                        source.windowCounts.end());
            std::sort(counts.begin(), counts.end());
            figures.fpsMin = static_cast<double>(counts.front().first);
            // The median of the whole windows' counts: the middle one, or the mean of the middle two.
            auto countAt = [&counts](std::uint64_t rank) {
                for (const auto &[count, windows] : counts) {
                    if (rank < windows)
                        return static_cast<double>(count);
                    rank -= windows;
                }
                return static_cast<double>(counts.back().first);
            };
            const std::uint64_t n = source.wholeWindows;
            figures.fpsMedian = (countAt((n - 1) / 2) + countAt(n / 2)) / 2.0;
            // A window is per second only when it is one second long.
            const double perSecond = 1000.0 / static_cast<double>(rateWindowMs);
            *figures.fpsMin *= perSecond;
            *figures.fpsMedian *= perSecond;
        }
        figures.intervalMs = spreadOf(source.intervalsMs);
        figures.lostFrames = source.lostFrames;
        figures.lateFrames = source.lateFrames;
        figures.contacts = static_cast<int>(source.down.size());
        figures.maxContacts = source.maxContacts;
        figures.touches = source.touches;
        figures.ghostTouches = source.ghosts;
        figures.brokenStrokes = source.broken;
        figures.leftDown = source.leftDown;

        // Touches resting now count as far as they have rested.
        RestTotals rest = source.rest;
        for (const Touch &touch : source.down) {
            if (source.lastUs - touch.rest.startUs >= restingMs * usPerMs)
                addRest(rest, touch.rest);
        }
        if (rest.reports > 0)
            figures.restJitter = Jitter{std::sqrt(rest.sumSquares / static_cast<double>(rest.reports)), rest.max,
                                        rest.reports};
        figures.timeTagDelayMs = spreadOf(source.delaysMs);
        run.sources.push_back(std::move(figures));
    }
    return run;
}

std::vector<TrackerAnalysis::SourceSeries> TrackerAnalysis::series() const
{
    std::vector<SourceSeries> all;
    for (const Source &source : m_sources) {
        SourceSeries series;
        series.source = source.name;
        series.intervalsMs = source.intervalsMs.samples();
        series.contacts.reserve(source.contactBuckets.size());
        for (const auto &[start, most] : source.contactBuckets)
            series.contacts.emplace_back(static_cast<double>(start) / usPerS, most);
        series.touches = source.timeline;
        all.push_back(std::move(series));
    }
    return all;
}

std::vector<TrackerAnalysis::LiveTouch> TrackerAnalysis::liveTouches() const
{
    std::vector<LiveTouch> live;
    for (const Source &source : m_sources) {
        for (const Touch &touch : source.down) {
            LiveTouch t;
            t.source = source.name;
            t.id = touch.id;
            t.x = touch.x;
            t.y = touch.y;
            t.ageUs = std::max<std::int64_t>(m_lastUs - touch.downUs, 0);
            const Report &newest = touch.recent[touch.recentNewest];
            const std::size_t oldestIndex =
                (touch.recentNewest + touch.recent.size() + 1 - touch.recentCount) % touch.recent.size();
            const Report &oldest = touch.recent[oldestIndex];
            t.dx = newest.x - oldest.x;
            t.dy = newest.y - oldest.y;
            if (newest.atUs > oldest.atUs)
                t.speed = distance(oldest.x, oldest.y, newest.x, newest.y) /
                          (static_cast<double>(newest.atUs - oldest.atUs) / usPerS);
            const std::int64_t windowUs = std::clamp<std::int64_t>(m_lastUs - touch.downUs, 1, usPerS);
            const auto recentReports = std::count_if(touch.lastSecond.begin(), touch.lastSecond.end(),
                                                     [this, windowUs](std::int64_t at) {
                                                         return at > m_lastUs - windowUs;
                                                     });
            t.updatesPerSecond = static_cast<double>(recentReports) * usPerS / static_cast<double>(windowUs);
            live.push_back(std::move(t));
        }
    }
    return live;
}

QJsonObject TrackerAnalysis::toJson(const RunFigures &run)
{
    constexpr double unitStep = 1e-6;
    constexpr double mmStep = 0.001;
    constexpr double fpsStep = 0.01;
    const bool withMm = run.surfaceSizeMm.isValid();
    QJsonArray sources;
    for (const SourceFigures &s : run.sources) {
        auto optional = [](const std::optional<double> &value, double step) {
            return value ? QJsonValue(rounded(*value, step)) : QJsonValue(QJsonValue::Null);
        };
        QJsonValue jitter = QJsonValue::Null;
        if (s.restJitter) {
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
        sources.append(QJsonObject{
            {QStringLiteral("source"), QString::fromStdString(s.source)},
            {QStringLiteral("frames"), static_cast<qint64>(s.frames)},
            {QStringLiteral("fps_median"), optional(s.fpsMedian, fpsStep)},
            {QStringLiteral("fps_min"), optional(s.fpsMin, fpsStep)},
            {QStringLiteral("interval_ms"), spreadJson(s.intervalMs, false)},
            {QStringLiteral("lost_frames"), static_cast<qint64>(s.lostFrames)},
            {QStringLiteral("late_frames"), static_cast<qint64>(s.lateFrames)},
            {QStringLiteral("max_contacts"), s.maxContacts},
            {QStringLiteral("touches"), static_cast<qint64>(s.touches)},
            {QStringLiteral("ghost_touches"), static_cast<qint64>(s.ghostTouches)},
            {QStringLiteral("broken_strokes"), static_cast<qint64>(s.brokenStrokes)},
            {QStringLiteral("left_down"), static_cast<qint64>(s.leftDown)},
            {QStringLiteral("rest_jitter"), jitter},
            {QStringLiteral("time_tag_delay_ms"), spreadJson(s.timeTagDelayMs, true)},
        });
    }
    constexpr double secondStep = 0.001;
    return QJsonObject{
        {QStringLiteral("duration_s"), rounded(run.durationS, secondStep)},
        {QStringLiteral("malformed_datagrams"), static_cast<qint64>(run.malformedDatagrams)},
        {QStringLiteral("sources"), sources},
    };
}

std::vector<std::pair<QString, QString>> TrackerAnalysis::describe(const SourceFigures &s, QSizeF surfaceSizeMm)
{
    const auto number = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    const auto count = [](std::uint64_t value) { return QString::number(value); };
    const QString none = QStringLiteral("-");
    std::vector<std::pair<QString, QString>> lines;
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
    lines.emplace_back(QStringLiteral("lost / late frames"),
                       QStringLiteral("%1 / %2").arg(count(s.lostFrames), count(s.lateFrames)));
    lines.emplace_back(QStringLiteral("contacts"),
                       QStringLiteral("%1 now, %2 most at once").arg(s.contacts).arg(s.maxContacts));
    lines.emplace_back(QStringLiteral("touches"),
                       QStringLiteral("%1: %2 ghost, %3 broken, %4 left down")
                           .arg(count(s.touches), count(s.ghostTouches), count(s.brokenStrokes), count(s.leftDown)));
    QString jitter = none;
    if (s.restJitter) {
        jitter = QStringLiteral("%1 rms, %2 max").arg(number(s.restJitter->rms, 4), number(s.restJitter->max, 4));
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
    return lines;
}

QSizeF TrackerAnalysis::parseSurfaceSizeMm(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)[xX]([0-9]+(?:\\.[0-9]+)?)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QSizeF size(match.captured(1).toDouble(), match.captured(2).toDouble());
    // Zero, or more than a kilometre, is no touch surface.
    constexpr double largestMm = 1e6;
    if (size.isEmpty() || size.width() > largestMm || size.height() > largestMm)
        return {};
    return size;
}
