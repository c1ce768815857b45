/*
 * Follows one touch report by report and turns its motion into counts and samples in a Totals.
 * report measures each step against the previous report, with y scaled by the aspect so distances
 * are in widths. It marks whether the step lies in a moving run and whether it leaves a rest, and
 * stores it in a ring of stepsKept steps. decide judges a step for teleports, gaps and start jumps
 * only once teleportNeighbours later steps exist. end decides the rest with what is known and adds
 * the touch's rate, and figures turns Totals into optional figures.
 */
#include "analysis/TouchMotion.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the run time in microseconds into a rate in hertz.
constexpr double usPerS = 1e6;

// The median of a few steps' lengths; none for none.
template<std::size_t N>
std::optional<double> medianOf(std::array<double, N> &values, std::size_t count)
{
    // No lengths gives none, which callers read as no teleport and no start jump.
    if (count == 0)
        return std::nullopt;
    // Only the first count entries are sorted, in place, so the caller's array is reordered:
    // {3,1,2} gives 2, and {4,1,3,2} gives (2+3)/2 = 2.5.
    std::sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
    return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2.0;
}

} // namespace

TouchMotion::TouchMotion(double restingRadius, std::int64_t restingUs, double aspect)
    : m_restingRadius(restingRadius)
    , m_restingUs(restingUs)
    , m_aspect(aspect)
{
}

double TouchMotion::squaredDistance(double x0, double y0, double x1, double y1) const
{
    const double dx = x1 - x0;
    // Only y is scaled, so both axes count in widths: with aspect 0.5, a move of 0.2 heights
    // counts as 0.1 widths.
    const double dy = (y1 - y0) * m_aspect;
    return dx * dx + dy * dy;
}

void TouchMotion::report(double x, double y, std::int64_t atUs, Totals &totals)
{
    Step step;
    step.x = x;
    step.y = y;
    // The first report has no step, so its length stays 0, and it starts the first rest at its own
    // place and time.
    if (m_reports == 0) {
        m_restX = x;
        m_restY = y;
        m_restUs = atUs;
    } else {
        const Step &previous = at(m_reports - 1);
        step.length = std::sqrt(squaredDistance(previous.x, previous.y, x, y));
        // A step is in a run only when it and the step before both moved, so the first moving
        // step's interval, which includes time spent still, is not timed.
        const bool moved = step.length >= minStep;
        step.inRun = moved && m_previousMoved;
        if (moved)
            ++m_runReports;
        if (step.inRun) {
            const std::int64_t interval = atUs - m_previousUs;
            ++m_runIntervals;
            m_runUs += interval;
            ++totals.runIntervals;
            if (interval > slowIntervalUs)
                ++totals.slowRunIntervals;
        }
        m_previousMoved = moved;
        // Leaving the rest radius always starts a new rest at this report, but the step only
        // counts as leaving a rest if that rest lasted restingUs.
        if (squaredDistance(m_restX, m_restY, x, y) > m_restingRadius * m_restingRadius) {
            step.leavesRest = atUs - m_restUs >= m_restingUs;
            m_restX = x;
            m_restY = y;
            m_restUs = atUs;
        }
    }
    m_previousUs = atUs;
    // The slot is m_reports modulo stepsKept, so this overwrites the oldest kept step.
    at(m_reports) = step;
    ++m_reports;
    const std::uint64_t last = m_reports - 1;
    // A step is decided once teleportNeighbours steps follow it; m_decided starts at 1 because
    // report 0 has no step.
    while (m_decided + teleportNeighbours <= last)
        decide(m_decided++, last, totals);
}

void TouchMotion::end(Totals &totals)
{
    if (m_reports == 0)
        return;
    const std::uint64_t last = m_reports - 1;
    // Steps still waiting are decided with fewer steps after them, or none.
    while (m_decided <= last)
        decide(m_decided++, last, totals);
    // Rate is intervals over time: 99 intervals across 990000 us give 99 × 1e6 / 990000 = 100 Hz.
    if (m_runReports >= rateReports && m_runUs > 0)
        totals.contactRatesHz.add(static_cast<double>(m_runIntervals) * usPerS / static_cast<double>(m_runUs));
    // The decide loop is already exhausted, so zeroing m_runReports is what keeps a second end
    // from adding the rate again.
    m_runReports = 0; // a second end adds nothing
}

void TouchMotion::decide(std::uint64_t index, std::uint64_t last, Totals &totals)
{
    const Step &step = at(index);

    // The ten steps around it, fewer at the touch's ends; the first report has no step.
    std::array<double, 2 * teleportNeighbours> around{};
    std::size_t count = 0;
    // The window starts at step 1 at the earliest, since report 0 has no length to compare.
    for (std::uint64_t k = index > teleportNeighbours ? index - teleportNeighbours : 1; k < index; ++k)
        around[count++] = at(k).length;
    for (std::uint64_t k = index + 1; k <= std::min(last, index + teleportNeighbours); ++k)
        around[count++] = at(k).length;
    // A finger that leaves a rest may well jump: that is its start, not a teleport.
    bool teleport = false;
    if (!step.leavesRest && step.length > teleportMinStep) {
        const std::optional<double> median = medianOf(around, count);
        teleport = median && step.length >= teleportRatio * *median;
    }
    if (teleport)
        ++totals.teleports;

    // A gap: the steps before and after it lie in the same run.
    if (!teleport && step.inRun && step.length >= gapMinStep && index >= 2 && index + 1 <= last &&
        at(index - 1).inRun && at(index + 1).inRun) {
        const double before = at(index - 1).length;
        const double after = at(index + 1).length;
        if (step.length >= gapRatioBefore * before && step.length >= gapRatioAfter * after) {
            ++totals.gaps;
            // The largest ratio is kept against the step before only.
            totals.gapRatioMax = std::max(totals.gapRatioMax, step.length / before);
        }
    }

    if (step.leavesRest) {
        std::array<double, startSteps> next{};
        std::size_t n = 0;
        for (std::uint64_t k = index + 1; k <= std::min(last, index + startSteps); ++k)
            next[n++] = at(k).length;
        const std::optional<double> median = medianOf(next, n);
        // Without later steps, or with a zero median, no start jump is recorded.
        if (median && *median > 0.0) {
            const double jump = step.length / *median;
            totals.startJumps.add(jump);
            totals.startSteps.add(step.length);
            totals.startJumpMax = std::max(totals.startJumpMax, jump);
        }
    }
}

// Each optional figure stays none when its Totals hold no data for it.
TouchMotion::Figures TouchMotion::figures(const Totals &totals)
{
    Figures figures;
    if (!totals.contactRatesHz.empty()) {
        figures.contactRateMinHz = totals.contactRatesHz.min();
        figures.contactRateMedianHz = totals.contactRatesHz.percentile(0.5);
    }
    if (totals.runIntervals > 0)
        figures.slowIntervalsPct =
            100.0 * static_cast<double>(totals.slowRunIntervals) / static_cast<double>(totals.runIntervals);
    figures.gaps = totals.gaps;
    if (totals.gaps > 0)
        figures.gapRatioMax = totals.gapRatioMax;
    figures.teleports = totals.teleports;
    if (!totals.startJumps.empty()) {
        figures.startJumpMedian = totals.startJumps.percentile(0.5);
        figures.startJumpMax = totals.startJumpMax;
        figures.firstStep = totals.startSteps.percentile(0.5);
    }
    return figures;
}
