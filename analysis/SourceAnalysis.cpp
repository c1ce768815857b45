/*
 * Measures one source: arrival intervals and frames per whole window, skipped frame numbers split
 * into the tracker's loss and this machine's drops, the delay behind the tracker's time tag, and
 * each touch from down to up for ghosts, broken strokes, resting jitter, a timeline and contact
 * counts. touchFrame counts the frame, hands it to MotionAnalysis, applies each change to the
 * touches down and then notes how many are down. The shared AnalysisRun supplies distances in
 * widths, seconds since the run began and the drop totals, and collects the marks. figures(),
 * series() and addLiveTouches() only read, counting touches still down as far as they have come.
 */
#include "analysis/SourceAnalysis.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t usPerMs = 1000;
constexpr double usPerS = 1e6;

// Gives the median, 95th percentile, least and greatest, or none before a first sample; a counted
// reservoir always keeps one sample, so both percentiles exist.
std::optional<TrackerFigures::Spread> spreadOf(const SampleReservoir &samples)
{
    if (samples.empty())
        return std::nullopt;
    constexpr double median = 0.5;
    constexpr double p95 = 0.95;
    return TrackerFigures::Spread{*samples.percentile(median), *samples.percentile(p95), samples.min(),
                                  samples.max()};
}

} // namespace

SourceAnalysis::SourceAnalysis(std::string name)
    : m_name(std::move(name))
{
}

void SourceAnalysis::touchFrame(const TouchFrame &frame, AnalysisRun &run)
{
    // Counting comes first: touchDown and touchUp read m_frames as this frame's ordinal.
    countFrame(frame, run);
    m_motion.touchFrame(frame, run.aspect());

    // A frame's changes mostly come in the order the touches went down: look where the last one was found
    // first, so that a frame of many touches is not a search per touch.
    std::size_t hint = 0;
    for (const TouchChange &change : frame.changes) {
        const auto touch = hint < m_down.size() && m_down[hint].id == change.id
                         ? m_down.begin() + static_cast<std::ptrdiff_t>(hint)
                         : std::find_if(m_down.begin(), m_down.end(),
                                        [&change](const Touch &t) { return t.id == change.id; });
        // The next change is looked for just after this touch, or from the front after a miss; a
        // wrong guess only costs a search.
        hint = touch == m_down.end() ? 0 : static_cast<std::size_t>(touch - m_down.begin()) + 1;
        switch (change.phase) {
        case TouchInputKind::TouchDown:
            // A second down for a touch that is down: the first one ended unseen.
            if (touch != m_down.end())
                touchUp(static_cast<std::size_t>(touch - m_down.begin()), frame.arrivalUs, run);
            touchDown(change, frame.arrivalUs, run);
            break;
        case TouchInputKind::TouchMove:
            // A move of a touch never seen going down: its down was missed; count it from here.
            if (touch == m_down.end())
                touchDown(change, frame.arrivalUs, run);
            else
                touchMoved(*touch, change, frame.arrivalUs, run);
            break;
        case TouchInputKind::TouchUp:
            if (touch != m_down.end())
                touchUp(static_cast<std::size_t>(touch - m_down.begin()), frame.arrivalUs, run);
            break;
        }
    }
    // Called after all changes, so the contact count is the frame's end state.
    noteContacts(frame.arrivalUs, run);
}

void SourceAnalysis::absorb(const SourceAnalysis &gone)
{
    // Only counts and samples are merged; touches down, timeline, contact buckets and motion stay
    // with the gone source.
    if (gone.m_frames == 0)
        return;
    m_firstUs = m_frames == 0 ? gone.m_firstUs : std::min(m_firstUs, gone.m_firstUs);
    m_lastUs = std::max(m_lastUs, gone.m_lastUs);
    m_frames += gone.m_frames;
    // Window counts are a histogram keyed by frames per window, so equal counts add their windows.
    for (const auto &[count, windows] : gone.m_windowCounts)
        m_windowCounts[count] += windows;
    m_wholeWindows += gone.m_wholeWindows;
    m_intervalsMs.merge(gone.m_intervalsMs);
    m_delaysMs.merge(gone.m_delaysMs);
    m_lostFrames += gone.m_lostFrames;
    m_droppedHere += gone.m_droppedHere;
    m_lateFrames += gone.m_lateFrames;
    m_maxContacts = std::max(m_maxContacts, gone.m_maxContacts);
    m_touches += gone.m_touches;
    m_ghosts += gone.m_ghosts;
    m_broken += gone.m_broken;
    m_leftDown += gone.m_leftDown;
    m_rest.reports += gone.m_rest.reports;
    m_rest.sumSquares += gone.m_rest.sumSquares;
    m_rest.max = std::max(m_rest.max, gone.m_rest.max);
}

std::size_t SourceAnalysis::framesInLastSecond(std::int64_t nowUs) const
{
    // Counts the kept arrivals later than one second before nowUs, by upper_bound over the kept
    // arrivals.
    const auto since = nowUs - static_cast<std::int64_t>(usPerS);
    return static_cast<std::size_t>(
        m_recentFrames.end() - std::upper_bound(m_recentFrames.begin(), m_recentFrames.end(), since));
}

void SourceAnalysis::countFrame(const TouchFrame &frame, AnalysisRun &run)
{
    const std::int64_t at = frame.arrivalUs;
    if (m_frames == 0) {
        m_firstUs = at;
        m_windowStartUs = at;
    } else {
        // The interval runs from the latest arrival so far, in milliseconds.
        m_intervalsMs.add(static_cast<double>(at - m_lastUs) / usPerMs);
        // Close the whole windows this frame is past; a long silence adds its empty windows at once.
        constexpr std::int64_t windowUs = rateWindowMs * usPerMs;
        // With windowUs 1,000,000, a window opened at 0 and a frame at 2,500,000, passed is 2. The
        // open window's count closes, one empty window is added, the next window starts at
        // 2,000,000, and this frame is its first.
        if (at >= m_windowStartUs + windowUs) {
            ++m_windowCounts[m_framesInWindow];
            const std::int64_t passed = (at - m_windowStartUs) / windowUs;
            if (passed > 1)
                m_windowCounts[0] += static_cast<std::uint64_t>(passed - 1);
            m_wholeWindows += static_cast<std::uint64_t>(passed);
            m_windowStartUs += passed * windowUs;
            m_framesInWindow = 0;
        }
    }
    ++m_framesInWindow;
    ++m_frames;
    m_recentFrames.push_back(at);
    // At most recentFramesKept arrivals are kept, none of them one second or more older than this
    // one.
    while (m_recentFrames.size() > recentFramesKept || m_recentFrames.front() <= at - static_cast<std::int64_t>(usPerS))
        m_recentFrames.pop_front();
    m_lastUs = std::max(m_lastUs, at);

    // Frame numbers of 0 or less are not followed.
    if (frame.frameNumber > 0)
        countFrameNumber(frame.frameNumber, at, run);
    // The delay needs both the tracker's time tag and a wall-clock arrival.
    if (frame.trackerTimeUs && frame.arrivalWallUs != 0)
        m_delaysMs.add(static_cast<double>(frame.arrivalWallUs - *frame.trackerTimeUs) / usPerMs);
}

void SourceAnalysis::countFrameNumber(std::int64_t frameNumber, std::int64_t arrivalUs, AnalysisRun &run)
{
    const std::int64_t last = m_lastFrameNumber;
    const std::int64_t lastUs = m_lastUs;
    m_lastFrameNumber = frameNumber;
    // The drops before the frame before are settled for this source: it came with no gap, or its gap was counted.
    const std::uint64_t dropsBefore = m_dropsBefore;
    // The run's drop total as of this source's previous numbered frame bounds which drops its gap
    // may claim; it is stored now for the next gap.
    m_dropsBefore = run.droppedHere;
    // The first numbered frame, a repeat, or a restart of the numbering: nothing skipped.
    if (last <= 0 || frameNumber <= last + 1)
        return;
    const std::int64_t skipped = frameNumber - last - 1;
    // Elapsed seconds times fastestFrameRateHz, plus frameJumpSlack. A larger jump is taken for
    // renumbering and counts as neither lost nor dropped. At, say, 1000 Hz and a slack of 10, 20
    // ms allows 30 skipped numbers.
    const double couldHaveSent =
        static_cast<double>(std::max<std::int64_t>(arrivalUs - lastUs, 0)) / usPerS * fastestFrameRateHz +
        static_cast<double>(frameJumpSlack);
    if (static_cast<double>(skipped) > couldHaveSent)
        return;
    // Datagrams the receiving socket dropped just before are this machine's loss, not the tracker's.
    const std::uint64_t droppedHere = run.placeDrops(static_cast<std::uint64_t>(skipped), arrivalUs, dropsBefore);
    m_droppedHere += droppedHere;
    // The rest of the skipped numbers count as lost.
    m_lostFrames += static_cast<std::uint64_t>(skipped) - droppedHere;
    // Only the newest skippedNumbersKept numbers are remembered: last 100 and frame 105 record 101
    // to 104.
    for (std::int64_t n = std::max(last + 1, frameNumber - static_cast<std::int64_t>(skippedNumbersKept));
         n < frameNumber; ++n) {
        m_skippedNumbers.push_back(n);
        if (m_skippedNumbers.size() > skippedNumbersKept)
            m_skippedNumbers.pop_front();
    }
}

void SourceAnalysis::noteLateFrame(std::int64_t frameNumber)
{
    ++m_lateFrames;
    const auto skipped = std::find(m_skippedNumbers.begin(), m_skippedNumbers.end(), frameNumber);
    if (skipped != m_skippedNumbers.end()) {
        // Removing the number means a second late copy of it undoes nothing.
        m_skippedNumbers.erase(skipped);
        // It was skipped, not lost nor dropped after all.
        if (m_lostFrames > 0)
            --m_lostFrames;
        else if (m_droppedHere > 0)
            --m_droppedHere;
    }
}

void SourceAnalysis::addReport(Touch &touch, double x, double y, std::int64_t atUs)
{
    touch.x = x;
    touch.y = y;
    // recent is a ring: the index advances modulo its size, and the count stops at that size.
    touch.recentNewest = (touch.recentNewest + 1) % touch.recent.size();
    touch.recent[touch.recentNewest] = Report{x, y, atUs};
    touch.recentCount = std::min(touch.recentCount + 1, touch.recent.size());
    touch.lastSecond.push_back(atUs);
    // lastSecond keeps the reports no older than one second before this one, which is the window
    // addLiveTouches counts in.
    while (!touch.lastSecond.empty() && touch.lastSecond.front() < atUs - static_cast<std::int64_t>(usPerS))
        touch.lastSecond.pop_front();
}

void SourceAnalysis::touchDown(const TouchChange &change, std::int64_t atUs, AnalysisRun &run)
{
    Touch touch;
    touch.id = change.id;
    touch.downUs = atUs;
    // m_frames already counts this frame, so downFrame is its ordinal.
    touch.downFrame = static_cast<std::int64_t>(m_frames);
    touch.rest.startUs = atUs;
    // The down report opens the touch's first resting stretch.
    touch.rest.reports.push_back(Report{change.x, change.y, atUs});
    addReport(touch, change.x, change.y, atUs);
    ++m_touches;

    // A finger lost and found again: the nearest touch that ended close by, a moment ago.
    bool broken = false;
    auto nearest = m_endings.end();
    // Starting at the threshold admits only endings within brokenStrokeDistance; because of <=,
    // among equally near endings the later one in m_endings wins.
    double nearestDistance = brokenStrokeDistance;
    for (auto ending = m_endings.begin(); ending != m_endings.end(); ++ending) {
        // Old endings are skipped here and pruned in touchUp.
        if (atUs - ending->atUs > brokenStrokeGapMs * usPerMs)
            continue;
        const double d = run.distance(ending->x, ending->y, change.x, change.y);
        if (d <= nearestDistance) {
            nearestDistance = d;
            nearest = ending;
        }
    }
    if (nearest != m_endings.end()) {
        // Erased, so that one ending joins at most one new touch.
        m_endings.erase(nearest);
        ++m_broken;
        broken = true;
        run.addMark(TrackerFigures::Mark::Kind::BrokenStroke, m_name, change.x, change.y, atUs);
    }

    // Past timelineTouches touches, no entry is made, which keeps the series bounded.
    if (m_timeline.size() < timelineTouches) {
        touch.timelineIndex = m_timeline.size();
        m_timeline.push_back(
            TrackerFigures::TimelineTouch{change.id, run.secondsSinceStart(atUs), std::nullopt, false, broken, false});
    }
    m_down.push_back(std::move(touch));
}

void SourceAnalysis::touchMoved(Touch &touch, const TouchChange &change, std::int64_t atUs, const AnalysisRun &run)
{
    addReport(touch, change.x, change.y, atUs);
    const Report &anchor = touch.rest.reports.front();
    // A stretch ends when a report leaves the radius around the stretch's first report, or when it
    // reaches restChunkReports. With aspect 1 and a radius of 0.01, an anchor at (0.5, 0.5) and a
    // report at (0.515, 0.5) are 0.015 apart, which ends the stretch.
    if (run.distance(anchor.x, anchor.y, change.x, change.y) > restingRadius ||
        touch.rest.reports.size() >= restChunkReports) {
        closeRest(touch, atUs, run);
        // The report that ended the stretch starts the next one, at its own time.
        touch.rest.startUs = atUs;
    }
    touch.rest.reports.push_back(Report{change.x, change.y, atUs});
}

void SourceAnalysis::touchUp(std::size_t index, std::int64_t atUs, AnalysisRun &run)
{
    Touch &touch = m_down[index];
    // The stretch still open counts if it is long enough, ending at the up.
    closeRest(touch, atUs, run);

    const std::int64_t livedUs = atUs - touch.downUs;
    const std::int64_t framesLived = static_cast<std::int64_t>(m_frames) - touch.downFrame;
    // A touch is a ghost if it lived too briefly or went up in the frame after its down. For
    // example, downFrame 7 and an up in frame 8 give framesLived 1, a ghost however much time
    // passed; an up in the same frame gives 0.
    const bool ghost = livedUs < ghostTouchMs * usPerMs || framesLived <= 1;
    if (ghost) {
        ++m_ghosts;
        run.addMark(TrackerFigures::Mark::Kind::Ghost, m_name, touch.x, touch.y, atUs);
    }
    if (touch.timelineIndex != noTimeline) {
        TrackerFigures::TimelineTouch &entry = m_timeline[touch.timelineIndex];
        entry.upS = run.secondsSinceStart(atUs);
        entry.ghost = ghost;
    }

    // Endings older than the gap can't join a later down; at most 64 are kept, the oldest leaving
    // first.
    while (!m_endings.empty() && atUs - m_endings.front().atUs > brokenStrokeGapMs * usPerMs)
        m_endings.pop_front();
    constexpr std::size_t endingsKept = 64;
    if (m_endings.size() >= endingsKept)
        m_endings.pop_front();
    m_endings.push_back(Ending{atUs, touch.x, touch.y});

    // Erased last, because touch refers into m_down.
    m_down.erase(m_down.begin() + static_cast<std::ptrdiff_t>(index));
}

void SourceAnalysis::closeRest(Touch &touch, std::int64_t endUs, const AnalysisRun &run)
{
    // A stretch shorter than restingMs is not resting; its reports are dropped either way.
    if (endUs - touch.rest.startUs >= restingMs * usPerMs)
        addRest(m_rest, touch.rest, run);
    touch.rest.reports.clear();
}

void SourceAnalysis::addRest(RestTotals &totals, const RestStretch &stretch, const AnalysisRun &run)
{
    if (stretch.reports.empty())
        return;
    // Jitter is each report's distance from its stretch's mean, in widths; the totals keep the sum
    // of squares and the largest, for an RMS later.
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
        const double d = run.distance(meanX, meanY, report.x, report.y);
        totals.sumSquares += d * d;
        totals.max = std::max(totals.max, d);
    }
    totals.reports += stretch.reports.size();
}

void SourceAnalysis::noteContacts(std::int64_t atUs, const AnalysisRun &run)
{
    const int contacts = static_cast<int>(m_down.size());
    m_maxContacts = std::max(m_maxContacts, contacts);

    const std::int64_t since = atUs - run.firstUs;
    // Buckets align to their width from the run's start: with a width of 100 ms, a frame 250 ms in
    // falls in the bucket starting at 200 ms. Each bucket keeps the most contacts seen in it.
    const std::int64_t bucketStart = since - since % m_contactBucketUs;
    if (!m_contactBuckets.empty() && m_contactBuckets.back().first == bucketStart) {
        m_contactBuckets.back().second = std::max(m_contactBuckets.back().second, contacts);
        return;
    }
    if (m_contactBuckets.size() >= contactBuckets) {
        // Full: buckets twice as wide, each keeping the most of the two it replaces.
        m_contactBucketUs *= 2;
        std::vector<std::pair<std::int64_t, int>> merged;
        merged.reserve(contactBuckets / 2 + 1);
        for (const auto &[start, most] : m_contactBuckets) {
            // With the width doubled to 200 ms, buckets at 0, 100, 200 and 300 ms become 0 and
            // 200, each keeping the larger of its pair.
            const std::int64_t wider = start - start % m_contactBucketUs;
            if (!merged.empty() && merged.back().first == wider)
                merged.back().second = std::max(merged.back().second, most);
            else
                merged.emplace_back(wider, most);
        }
        m_contactBuckets = std::move(merged);
        // Called again with the wider width: the frame either joins the last merged bucket or
        // starts a new one in the halved list.
        noteContacts(atUs, run);
        return;
    }
    m_contactBuckets.emplace_back(bucketStart, contacts);
}

void SourceAnalysis::checkSilence(std::int64_t nowUs)
{
    // Acts only while touches are down and the source has sent nothing for over silentSourceMs.
    // Each touch is counted once and stays down.
    if (m_down.empty() || nowUs - m_lastUs <= silentSourceMs * usPerMs)
        return;
    for (Touch &touch : m_down) {
        if (touch.leftDown)
            continue;
        touch.leftDown = true;
        ++m_leftDown;
        if (touch.timelineIndex != noTimeline)
            m_timeline[touch.timelineIndex].leftDown = true;
    }
}

TrackerFigures::SourceFigures SourceAnalysis::figures(const AnalysisRun &run) const
{
    TrackerFigures::SourceFigures figures;
    figures.source = m_name;
    figures.frames = m_frames;
    figures.motion = m_motion.figures();
    if (m_wholeWindows > 0) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> counts(m_windowCounts.begin(), m_windowCounts.end());
        std::sort(counts.begin(), counts.end());
        // The least count after sorting; the empty windows of a silence count as 0.
        figures.fpsMin = static_cast<double>(counts.front().first);
        // The median of the whole windows' counts: the middle one, or the mean of the middle two.
        auto countAt = [&counts](std::uint64_t rank) {
            // countAt walks the counts in order, subtracting each count's windows from the rank.
            // Windows {28:1, 30:2, 31:1} give n 4; ranks 1 and 2 both give 30, so the median is
            // 30.
            for (const auto &[count, windows] : counts) {
                if (rank < windows)
                    return static_cast<double>(count);
                rank -= windows;
            }
            return static_cast<double>(counts.back().first);
        };
        const std::uint64_t n = m_wholeWindows;
        figures.fpsMedian = (countAt((n - 1) / 2) + countAt(n / 2)) / 2.0;
        // A window is per second only when it is one second long.
        const double perSecond = 1000.0 / static_cast<double>(rateWindowMs);
        *figures.fpsMin *= perSecond;
        *figures.fpsMedian *= perSecond;
    }
    figures.intervalMs = spreadOf(m_intervalsMs);
    figures.lostFrames = m_lostFrames;
    figures.droppedHere = m_droppedHere;
    figures.lateFrames = m_lateFrames;
    figures.contacts = static_cast<int>(m_down.size());
    figures.maxContacts = m_maxContacts;
    figures.touches = m_touches;
    figures.ghostTouches = m_ghosts;
    figures.brokenStrokes = m_broken;
    figures.leftDown = m_leftDown;

    // Touches resting now count as far as they have rested.
    RestTotals rest = m_rest;
    for (const Touch &touch : m_down) {
        // Measured up to the last frame, not up to now.
        if (m_lastUs - touch.rest.startUs >= restingMs * usPerMs)
            addRest(rest, touch.rest, run);
    }
    if (rest.reports > 0)
        figures.restJitter = TrackerFigures::Jitter{std::sqrt(rest.sumSquares / static_cast<double>(rest.reports)),
                                                    rest.max, rest.reports};
    figures.timeTagDelayMs = spreadOf(m_delaysMs);
    return figures;
}

TrackerFigures::SourceSeries SourceAnalysis::series() const
{
    TrackerFigures::SourceSeries series;
    series.source = m_name;
    // The kept interval samples, which are not all intervals once the reservoir's capacity is
    // passed.
    series.intervalsMs = m_intervalsMs.samples();
    series.contacts.reserve(m_contactBuckets.size());
    for (const auto &[start, most] : m_contactBuckets)
        series.contacts.emplace_back(static_cast<double>(start) / usPerS, most);
    series.touches = m_timeline;
    return series;
}

void SourceAnalysis::addLiveTouches(std::vector<TrackerFigures::LiveTouch> &live, std::int64_t nowUs,
                                    const AnalysisRun &run) const
{
    for (const Touch &touch : m_down) {
        TrackerFigures::LiveTouch t;
        t.source = m_name;
        t.id = touch.id;
        t.x = touch.x;
        t.y = touch.y;
        t.ageUs = std::max<std::int64_t>(nowUs - touch.downUs, 0);
        const Report &newest = touch.recent[touch.recentNewest];
        // The ring's oldest kept report: size 8, newest at 2 and count 5 give (2 + 8 + 1 - 5) % 8
        // = 6, so the kept reports are 6, 7, 0, 1, 2.
        const std::size_t oldestIndex =
            (touch.recentNewest + touch.recent.size() + 1 - touch.recentCount) % touch.recent.size();
        const Report &oldest = touch.recent[oldestIndex];
        t.dx = newest.x - oldest.x;
        t.dy = newest.y - oldest.y;
        // With one report, or two at the same time, speed is not set.
        if (newest.atUs > oldest.atUs)
            t.speed = run.distance(oldest.x, oldest.y, newest.x, newest.y) /
                      (static_cast<double>(newest.atUs - oldest.atUs) / usPerS);
        // Reports are counted over the touch's age, capped at one second and at least 1 us: a
        // touch down 250 ms with 30 reports gives 120 a second.
        const std::int64_t windowUs = std::clamp<std::int64_t>(nowUs - touch.downUs, 1, usPerS);
        const auto recentReports = std::count_if(touch.lastSecond.begin(), touch.lastSecond.end(),
                                                 [nowUs, windowUs](std::int64_t at) { return at > nowUs - windowUs; });
        t.updatesPerSecond = static_cast<double>(recentReports) * usPerS / static_cast<double>(windowUs);
        live.push_back(std::move(t));
    }
}
