#include "tools/TuioFramePlayer.h"

#include "tuio/TuioFrameWriter.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace tuioplay {

namespace {

constexpr std::size_t datagramCapacity = 4096; // what a receiver's buffer is sure to take whole
constexpr double msPerSecond = 1000.0;
// Below this a finger is held rather than moved, and its blob keeps the angle it had: a resting fingertip's
// tremor would turn it every which way.
constexpr double turningSpeedPerSecond = 0.05;
constexpr double fullTurnRadians = 2.0 * std::numbers::pi;

void writeCursors(TUIO::TuioFrameWriter &out, const std::vector<CursorSample> &cursors, int32_t frameNumber)
{
    using TUIO::TuioProfile;
    std::vector<int32_t> alive;
    alive.reserve(cursors.size());
    for (const CursorSample &c : cursors)
        alive.push_back(c.sessionId);
    out.alive(TuioProfile::Cursor2D, alive);
    for (const CursorSample &c : cursors)
        out.cursorSet(c.sessionId, float(c.position.x), float(c.position.y), float(c.speed.x), float(c.speed.y),
                      float(c.accel));
    out.fseq(TuioProfile::Cursor2D, frameNumber);
}

double shortestTurn(double from, double to)
{
    return std::remainder(to - from, fullTurnRadians);
}

} // namespace

std::vector<char> encodeCursorFrame(const std::vector<CursorSample> &cursors, int32_t frameNumber,
                                    std::uint64_t timeTag)
{
    TUIO::TuioFrameWriter out(datagramCapacity);
    out.beginBundle(timeTag);
    writeCursors(out, cursors, frameNumber);
    out.endBundle();
    return out.bytes();
}

std::vector<char> encodeCursorFrame(const std::vector<CursorSample> &cursors, const std::vector<BlobSample> &blobs,
                                    int32_t frameNumber, std::uint64_t timeTag)
{
    using TUIO::TuioProfile;
    TUIO::TuioFrameWriter out(datagramCapacity);
    std::vector<int32_t> alive;
    alive.reserve(blobs.size());
    for (const BlobSample &b : blobs)
        alive.push_back(b.cursor.sessionId);
    out.beginBundle(timeTag).alive(TuioProfile::Blob2D, alive);
    for (const BlobSample &b : blobs) {
        const CursorSample &c = b.cursor;
        // The area of the ellipse.
        const double area = std::numbers::pi / 4.0 * b.width * b.height;
        out.blobSet(c.sessionId, float(c.position.x), float(c.position.y), float(b.angle), float(b.width),
                    float(b.height), float(area), float(c.speed.x), float(c.speed.y), 0.0F, float(c.accel));
    }
    out.fseq(TuioProfile::Blob2D, frameNumber);
    writeCursors(out, cursors, frameNumber);
    out.endBundle();
    return out.bytes();
}

std::vector<char> encodeObjectFrame(const std::vector<ObjectSample> &objects, int32_t frameNumber,
                                    std::uint64_t timeTag)
{
    using TUIO::TuioProfile;
    std::vector<int32_t> alive;
    alive.reserve(objects.size());
    for (const ObjectSample &o : objects)
        alive.push_back(o.sessionId);
    TUIO::TuioFrameWriter out(datagramCapacity);
    out.beginBundle(timeTag).alive(TuioProfile::Object2D, alive);
    for (const ObjectSample &o : objects)
        out.objectSet(o.sessionId, o.classId, float(o.pose.x), float(o.pose.y), float(o.pose.angle), float(o.speed.x),
                      float(o.speed.y), float(o.rotationSpeed), float(o.accel), float(o.rotationAccel));
    out.fseq(TuioProfile::Object2D, frameNumber).endBundle();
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
        double blobAngle = 0.0;
    };
    std::map<std::size_t, Live> live; // by finger index, so set messages keep the script's finger order
    const double endMs = gesture.durationMs();
    const double dt = m_framePeriodMs / msPerSecond;
    int frames = 0;
    for (double t = 0.0;; t += m_framePeriodMs) {
        std::vector<CursorSample> cursors;
        std::vector<BlobSample> blobs;
        for (std::size_t i = 0; i < gesture.fingers.size(); ++i) {
            const FingerTrack &f = gesture.fingers[i];
            if (t < f.downMs || t >= f.upMs) {
                live.erase(i);
                continue;
            }
            const Point p = f.path(t);
            auto it = live.find(i);
            if (it == live.end()) {
                it = live.emplace(i, Live{m_nextSessionId++, p, {}}).first;
                cursors.push_back({it->second.sessionId, p, {}, 0.0});
            } else {
                Live &l = it->second;
                const Point speed{(p.x - l.position.x) / dt, (p.y - l.position.y) / dt};
                const double accel = (std::hypot(speed.x, speed.y) - std::hypot(l.speed.x, l.speed.y)) / dt;
                l.position = p;
                l.speed = speed;
                if (std::hypot(speed.x, speed.y) >= turningSpeedPerSecond)
                    l.blobAngle = std::atan2(speed.y, speed.x) + fullTurnRadians / 4.0; // height along the motion
                cursors.push_back({l.sessionId, p, speed, accel});
            }
            const double angle = std::fmod(it->second.blobAngle + fullTurnRadians, fullTurnRadians);
            blobs.push_back({cursors.back(), angle, blobWidth, blobHeight});
        }
        sendFrame([&](int32_t frameNumber, std::uint64_t timeTag) {
            return m_blobs ? encodeCursorFrame(cursors, blobs, frameNumber, timeTag)
                           : encodeCursorFrame(cursors, frameNumber, timeTag);
        });
        ++frames;
        // The frame after the last lift carries the empty alive list that removes the last cursors.
        if (cursors.empty() && t >= endMs)
            return frames;
    }
}

int TuioFramePlayer::play(const ObjectScript &script)
{
    std::map<std::size_t, ObjectSample> live; // by object index, so set messages keep the script's order
    const double endMs = script.durationMs();
    const double dt = m_framePeriodMs / msPerSecond;
    int frames = 0;
    for (double t = 0.0;; t += m_framePeriodMs) {
        std::vector<ObjectSample> objects;
        for (std::size_t i = 0; i < script.objects.size(); ++i) {
            const ObjectTrack &track = script.objects[i];
            if (t < track.downMs || t >= track.upMs) {
                live.erase(i);
                continue;
            }
            const ObjectPose pose = track.path(t);
            auto it = live.find(i);
            if (it == live.end()) {
                it = live.emplace(i, ObjectSample{m_nextSessionId++, track.classId, pose, {}, 0.0, 0.0, 0.0}).first;
            } else {
                ObjectSample &o = it->second;
                const Point speed{(pose.x - o.pose.x) / dt, (pose.y - o.pose.y) / dt};
                const double rotationSpeed = shortestTurn(o.pose.angle, pose.angle) / dt;
                o.accel = (std::hypot(speed.x, speed.y) - std::hypot(o.speed.x, o.speed.y)) / dt;
                o.rotationAccel = (rotationSpeed - o.rotationSpeed) / dt;
                o.pose = pose;
                o.speed = speed;
                o.rotationSpeed = rotationSpeed;
            }
            objects.push_back(it->second);
        }
        sendFrame([&](int32_t frameNumber, std::uint64_t timeTag) {
            return encodeObjectFrame(objects, frameNumber, timeTag);
        });
        ++frames;
        // The frame after the last one is taken away carries the empty alive list that removes it.
        if (objects.empty() && t >= endMs)
            return frames;
    }
}

void TuioFramePlayer::idle(double durationMs)
{
    for (double t = 0.0; t < durationMs; t += m_framePeriodMs)
        sendFrame([this](int32_t frameNumber, std::uint64_t timeTag) {
            return m_blobs ? encodeCursorFrame({}, {}, frameNumber, timeTag)
                           : encodeCursorFrame({}, frameNumber, timeTag);
        });
}

void TuioFramePlayer::sendFrame(const Encode &encode)
{
    m_sleepUntil(m_clockMs);
    m_send(encode(m_frameNumber, m_timeTag ? m_timeTag() : TUIO::TuioFrameWriter::immediately));
    // Stay positive: a receiver treats numbers of 0 and below as "no numbering".
    m_frameNumber = m_frameNumber == std::numeric_limits<int32_t>::max() ? 1 : m_frameNumber + 1;
    m_clockMs += m_framePeriodMs;
}

} // namespace tuioplay
