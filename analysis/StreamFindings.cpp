/*
 * Checks one source's finger-profile commands as they arrive for contradictions that the touches
 * themselves no longer show. message() routes each command. "alive" and "set" build up the state
 * of the frame being read: the sorted alive ids and the set ids. frame() checks that state against
 * the last numbered frame's alive list and then clears it. set() follows each session's positions,
 * so it can count stale repeats and collect reported and stepped speeds over a moving run;
 * decideRun() compares their medians. A finding that has no frame number waits in a bitmask until
 * the next frame number arrives.
 */
#include "analysis/StreamFindings.h"

#include "analysis/TouchMotion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double usPerS = 1e6;

// Sorts the caller's span in place. {3,1,2} gives 2, and {4,1,3,2} gives (2+3)/2 = 2.5.
double medianOf(std::span<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Accepts the range [-outsideMargin, 1 + outsideMargin], so a small overshoot past the surface
// edge is not reported.
bool outside(double v)
{
    return v < -StreamFindings::outsideMargin || v > 1.0 + StreamFindings::outsideMargin;
}

} // namespace

StreamFindings::StreamFindings(double aspect)
    : m_aspect(aspect)
{
}

// Scales y by the aspect so the result is in surface widths. With aspect 0.5, dx 0.3 and dy 0.8,
// dy becomes 0.4 and the distance is 0.5.
double StreamFindings::distance(double x0, double y0, double x1, double y1) const
{
    const double dx = x1 - x0;
    const double dy = (y1 - y0) * m_aspect;
    return std::sqrt(dx * dx + dy * dy);
}

// Every call counts, but firstFrame is set only once. Without a number, the kind's bit waits in
// m_awaitingFrame for frame() to fill it.
void StreamFindings::found(Kind kind, std::optional<std::int64_t> frameNumber)
{
    Finding &finding = m_findings[static_cast<std::size_t>(kind)];
    ++finding.count;
    if (finding.firstFrame)
        return;
    if (frameNumber)
        finding.firstFrame = frameNumber;
    else
        m_awaitingFrame |= 1U << static_cast<unsigned>(kind);
}

void StreamFindings::report(double x, double y, std::int64_t frameNumber)
{
    // A negative frame number means none is known yet, so the finding takes the next frame's
    // number.
    if (outside(x) || outside(y))
        found(Kind::PositionOutside, frameNumber >= 0 ? std::optional(frameNumber) : std::nullopt);
}

void StreamFindings::message(const TrackerMessage &message)
{
    switch (message.command) {
    case TrackerMessage::Command::Set:
        set(message);
        break;
    case TrackerMessage::Command::Alive:
        alive(message.aliveIds);
        break;
    case TrackerMessage::Command::Frame:
        frame(message.frameNumber);
        break;
    case TrackerMessage::Command::Source:
        break;
    }
}

void StreamFindings::alive(std::span<const std::int32_t> ids)
{
    // A second "alive" before a number: the frame read so far never got one.
    if (m_frameHasAlive) {
        found(Kind::FrameWithoutFseq);
        // Closes the unnumbered frame as if it had been numbered, so that later "new id" checks
        // compare against its list.
        m_previousAlive.swap(m_alive);
        m_anyFrame = true;
        m_setIds.clear();
    }
    // Ids past maxIds are dropped. The list must be sorted because the session cull and frame()
    // both use binary_search on it.
    m_alive.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), maxIds)));
    // Trackers mostly list their ids in order already.
    if (!std::is_sorted(m_alive.begin(), m_alive.end()))
        std::sort(m_alive.begin(), m_alive.end());
    m_frameHasAlive = true;

    // Sessions no longer listed have ended, and their runs with them.
    std::erase_if(m_sessions, [this](Session &session) {
        if (std::binary_search(m_alive.begin(), m_alive.end(), session.id))
            return false;
        endRun(session);
        return true;
    });
}

void StreamFindings::frame(std::int64_t frameNumber)
{
    // A frame without its own "alive" is checked against the last list that was sent.
    const std::vector<std::int32_t> &listed = m_frameHasAlive ? m_alive : m_previousAlive;
    if (!std::is_sorted(m_setIds.begin(), m_setIds.end()))
        std::sort(m_setIds.begin(), m_setIds.end());
    // Removes duplicates so that an id set twice in one frame is reported at most once.
    m_setIds.erase(std::unique(m_setIds.begin(), m_setIds.end()), m_setIds.end());
    for (std::int32_t id : m_setIds) {
        if (!std::binary_search(listed.begin(), listed.end(), id))
            found(Kind::SetNotAlive, frameNumber);
    }
    // New in the list, yet no position: the source's first frame has nothing before it to be new against.
    if (m_frameHasAlive && m_anyFrame) {
        for (std::int32_t id : m_alive) {
            if (!std::binary_search(m_previousAlive.begin(), m_previousAlive.end(), id) &&
                !std::binary_search(m_setIds.begin(), m_setIds.end(), id))
                found(Kind::AliveWithoutSet, frameNumber);
        }
    }
    if (m_frameHasAlive)
        m_previousAlive.swap(m_alive);
    m_anyFrame = true;
    m_frameHasAlive = false;
    m_setIds.clear();

    // Gives every waiting kind this frame's number, then clears the mask.
    for (std::size_t kind = 0; kind < kinds; ++kind) {
        if (m_awaitingFrame & (1U << kind))
            m_findings[kind].firstFrame = frameNumber;
    }
    m_awaitingFrame = 0;
}

void StreamFindings::set(const TrackerMessage &message)
{
    if (m_setIds.size() < maxIds)
        m_setIds.push_back(message.sessionId);

    auto session = std::find_if(m_sessions.begin(), m_sessions.end(),
                                [&message](const Session &s) { return s.id == message.sessionId; });
    if (session == m_sessions.end()) {
        if (m_sessions.size() >= maxSessions)
            return;
        Session fresh;
        fresh.id = message.sessionId;
        fresh.x = message.x;
        fresh.y = message.y;
        fresh.atUs = message.arrivalUs;
        m_sessions.push_back(fresh);
        return;
    }

    // A stale sample: the position before again, between two that move.
    const bool same = message.x == session->x && message.y == session->y;
    if (session->repeated && !same)
        ++m_duplicates;
    session->repeated = same && session->hasPrevious &&
                        (session->x != session->previousX || session->y != session->previousY);
    if (same)
        return; // no report: the frame rules drop it

    const double step = distance(session->x, session->y, message.x, message.y);
    // A step too small to be motion ends the run. The position below is still updated.
    if (step < TouchMotion::minStep) {
        endRun(*session);
    } else if (session->runReports++ > 0 && !session->runDecided && message.arrivalUs > session->atUs) {
        // Inside the run: the report before is the run's too.
        const double ySpeed = message.ySpeed * m_aspect;
        const double reported = std::sqrt(message.xSpeed * message.xSpeed + ySpeed * ySpeed);
        session->speedReported = session->speedReported || reported > 0.0;
        session->reportedSpeeds[session->speeds] = reported;
        // The stepped speed is in widths per second: a step of 0.01 over 10 000 us gives 1.0.
        session->steppedSpeeds[session->speeds] =
            step * usPerS / static_cast<double>(message.arrivalUs - session->atUs);
        // A long run is compared over its first reports.
        if (++session->speeds == speedSamples)
            decideRun(*session);
    }
    session->previousX = session->x;
    session->previousY = session->y;
    session->hasPrevious = true;
    session->x = message.x;
    session->y = message.y;
    session->atUs = message.arrivalUs;
}

void StreamFindings::decideRun(Session &session)
{
    // A source that sends no speeds leaves them at 0: nothing to compare.
    if (!session.runDecided && session.runReports >= speedRunReports && session.speedReported &&
        session.speeds > 0) {
        const double reported = medianOf(std::span(session.reportedSpeeds.data(), session.speeds));
        const double stepped = medianOf(std::span(session.steppedSpeeds.data(), session.speeds));
        const double difference = std::abs(reported - stepped);
        // The difference must exceed both the share of the stepped speed and the absolute minimum
        // before the speeds count as a mismatch.
        if (difference > speedMismatchShare * stepped && difference > speedMismatchMin)
            found(Kind::SpeedMismatch);
    }
    // Set even when the comparison was skipped, so later reports of the same run are not sampled.
    session.runDecided = true;
}

void StreamFindings::endRun(Session &session)
{
    decideRun(session);
    // Resets the run state so the next moving run collects its samples from scratch.
    session.runReports = 0;
    session.runDecided = false;
    session.speedReported = false;
    session.speeds = 0;
}
