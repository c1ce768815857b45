#include "bench/CursorFrames.h"

#include "bench/FrameTag.h"
#include "tuio/TuioFrameWriter.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t packetBufferBytes = 64 * 1024; // far more than 20 cursors need

constexpr int circleSteps = 256;         // frames per turn
constexpr double circleRadius = 0.03;    // normalized
constexpr double firstCentreX = 0.05;    // normalized
constexpr double centreSpacingX = 0.045; // normalized; 20 cursors end at 0.905
constexpr double centreY = 0.5;          // normalized
// The speeds sent are the step per frame at this nominal rate, in units per second.
constexpr double nominalFramesPerSecond = 200.0;

struct CursorState
{
    float x = 0.0F;
    float y = 0.0F;
};

CursorState circlePosition(int cursor, int frame)
{
    const double angle = 2.0 * std::numbers::pi * (frame % circleSteps) / circleSteps;
    return {static_cast<float>(firstCentreX + centreSpacingX * cursor + circleRadius * std::cos(angle)),
            static_cast<float>(centreY + circleRadius * std::sin(angle))};
}

CursorState position(int cursor, int cursorCount, int frame)
{
    if (cursor == cursorCount - 1) {
        const FrameTag::Position tag = FrameTag::encode(frame);
        return {tag.x, tag.y};
    }
    return circlePosition(cursor, frame);
}

} // namespace

CursorFrames::CursorFrames(int cursorCount, int frameCount)
    : m_cursorCount(cursorCount)
{
    using TUIO::TuioProfile;
    std::vector<std::int32_t> alive;
    for (int cursor = 0; cursor < cursorCount; ++cursor)
        alive.push_back(firstSessionId + cursor);

    TUIO::TuioFrameWriter packet(packetBufferBytes);
    m_frames.reserve(static_cast<std::size_t>(frameCount));
    for (int frame = 0; frame < frameCount; ++frame) {
        packet.clear();
        packet.beginBundle().alive(TuioProfile::Cursor2D, alive);
        for (int cursor = 0; cursor < cursorCount; ++cursor) {
            const CursorState now = position(cursor, cursorCount, frame);
            const CursorState before = position(cursor, cursorCount, frame == 0 ? frameCount - 1 : frame - 1);
            const auto xSpeed = static_cast<float>((now.x - before.x) * nominalFramesPerSecond);
            const auto ySpeed = static_cast<float>((now.y - before.y) * nominalFramesPerSecond);
            packet.cursorSet(firstSessionId + cursor, now.x, now.y, xSpeed, ySpeed);
        }
        packet.fseq(TuioProfile::Cursor2D, frame + 1).endBundle();
        m_frames.push_back(packet.bytes());
    }

    packet.clear();
    packet.beginBundle().alive(TuioProfile::Cursor2D, {}).fseq(TuioProfile::Cursor2D, frameCount + 1).endBundle();
    m_lift = packet.bytes();
}
