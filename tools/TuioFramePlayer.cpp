/*
 * Encodes cursor frames as TUIO bundles and plays a gesture script as a paced sequence of them.
 * play samples each finger's path once per frame period, keeping a down finger's session id, last
 * position and speed in a map, and sendFrame waits for the frame's clock time, stamps, sends and
 * advances both frame number and clock. The clock, frame numbers and session ids carry over
 * between play and idle calls, so successive gestures continue one timeline.
 */
#include "tools/TuioFramePlayer.h"

#include "tuio/TuioFrameWriter.h"

#include <cmath>
#include <limits>

namespace tuioplay {

namespace {

constexpr std::size_t datagramCapacity = 4096; // what a receiver's buffer is sure to take whole
constexpr double msPerSecond = 1000.0;

} // namespace

std::vector<char> encodeCursorFrame(const std::vector<CursorSample> &cursors, int32_t frameNumber,
                                    std::uint64_t timeTag)
{
    using TUIO::TuioProfile;
    std::vector<int32_t> alive;
    alive.reserve(cursors.size());
    for (const CursorSample &c : cursors)
        alive.push_back(c.sessionId);
    TUIO::TuioFrameWriter out(datagramCapacity);
    // The alive list names every cursor of the frame before any set message.
    out.beginBundle(timeTag).alive(TuioProfile::Cursor2D, alive);
    for (const CursorSample &c : cursors)
        out.cursorSet(c.sessionId, float(c.position.x), float(c.position.y), float(c.speed.x), float(c.speed.y),
                      float(c.accel));
    out.fseq(TuioProfile::Cursor2D, frameNumber).endBundle();
    return out.bytes();
}

TuioFramePlayer::TuioFramePlayer(double framesPerSecond, int32_t firstFrameNumber, Send send,
                                 SleepUntil sleepUntil, TimeTagClock timeTag)
    : m_framePeriodMs(msPerSecond / framesPerSecond)
    , m_frameNumber(firstFrameNumber)
    , m_send(std::move(send))
    , m_sleepUntil(std::move(sleepUntil))
    , m_timeTag(std::move(timeTag))
{
}

int TuioFramePlayer::play(const GestureScript &gesture)
{
    struct Live
    {
        int32_t sessionId;
        Point position;
        Point speed;
    };
    std::map<std::size_t, Live> live; // by finger index, so set messages keep the script's finger order
    const double endMs = gesture.durationMs();
    int frames = 0;
    // t is the gesture's own time, from 0 on each play, while m_clockMs keeps running across
    // calls.
    for (double t = 0.0;; t += m_framePeriodMs) {
        std::vector<CursorSample> cursors;
        for (std::size_t i = 0; i < gesture.fingers.size(); ++i) {
            const FingerTrack &f = gesture.fingers[i];
            // A finger is down on [downMs, upMs); at t == upMs it is gone, and erasing its state
            // drops it from the alive list.
            if (t < f.downMs || t >= f.upMs) {
                live.erase(i);
                continue;
            }
            const Point p = f.path(t);
            auto it = live.find(i);
            if (it == live.end()) {
                // A new touch gets the next session id and zero speed and acceleration.
                it = live.emplace(i, Live{m_nextSessionId++, p, {}}).first;
                cursors.push_back({it->second.sessionId, p, {}, 0.0});
                continue;
            }
            Live &l = it->second;
            const double dt = m_framePeriodMs / msPerSecond;
            const Point speed{(p.x - l.position.x) / dt, (p.y - l.position.y) / dt};
            // At 60 fps dt is 1/60 s, so a speed magnitude rising from 0.3 to 0.6 per second gives
            // (0.6 - 0.3) * 60 = 18.
            const double accel = (std::hypot(speed.x, speed.y) - std::hypot(l.speed.x, l.speed.y)) / dt;
            l.position = p;
            l.speed = speed;
            cursors.push_back({l.sessionId, p, speed, accel});
        }
        sendFrame(cursors);
        ++frames;
        // The frame after the last lift carries the empty alive list that removes the last cursors.
        if (cursors.empty() && t >= endMs)
            return frames;
    }
}

void TuioFramePlayer::idle(double durationMs)
{
    // 100 ms at 20 ms per frame sends 5 frames, at t = 0, 20, 40, 60 and 80.
    for (double t = 0.0; t < durationMs; t += m_framePeriodMs)
        sendFrame({});
}

void TuioFramePlayer::sendFrame(const std::vector<CursorSample> &cursors)
{
    // The wait comes first so a time tag taken below is the send time, not the scheduled one.
    m_sleepUntil(m_clockMs);
    m_send(encodeCursorFrame(cursors, m_frameNumber,
                             m_timeTag ? m_timeTag() : TUIO::TuioFrameWriter::immediately));
    // Stay positive: a receiver treats numbers of 0 and below as "no numbering".
    m_frameNumber = m_frameNumber == std::numeric_limits<int32_t>::max() ? 1 : m_frameNumber + 1;
    m_clockMs += m_framePeriodMs;
}

} // namespace tuioplay
