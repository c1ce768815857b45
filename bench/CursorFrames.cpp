#include "bench/CursorFrames.h"

#include "bench/FrameTag.h"
#include "tuio/TuioFrameWriter.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t packetBufferBytes = 64 * 1024; // one whole frame of a few hundred cursors
constexpr std::size_t bundleHeaderBytes = 16;        // "#bundle" and the time tag
constexpr std::size_t fseqReserveBytes = 40;         // the closing fseq message with its size

constexpr int circleSteps = 256;         // frames per turn
constexpr double circleRadius = 0.03;    // normalized
constexpr double firstCentreX = 0.05;    // normalized
constexpr double centreSpacingX = 0.045; // normalized; 20 cursors end at 0.905
constexpr double centreY = 0.5;          // normalized, of the first row
constexpr int cursorsPerRow = 20;
constexpr double rowSpacingY = 0.08;     // normalized; five rows end at 0.82
// The speeds sent are the step per frame at this nominal rate, in units per second.
constexpr double nominalFramesPerSecond = 200.0;
// A fingertip's contact, in surface units and radians.
constexpr float blobWidth = 0.025F;
constexpr float blobHeight = 0.035F;
constexpr float blobAngle = 0.3F;

struct CursorState
{
    float x = 0.0F;
    float y = 0.0F;
};

CursorState circlePosition(int cursor, int frame)
{
    const double angle = 2.0 * std::numbers::pi * (frame % circleSteps) / circleSteps;
    const int column = cursor % cursorsPerRow;
    const int row = cursor / cursorsPerRow;
    return {static_cast<float>(firstCentreX + centreSpacingX * column + circleRadius * std::cos(angle)),
            static_cast<float>(centreY + rowSpacingY * row + circleRadius * std::sin(angle))};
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

CursorFrames::CursorFrames(int cursorCount, int frameCount, bool blobs)
    : m_cursorCount(cursorCount)
{
    blobs = blobs && cursorCount <= maxCursorsWithBlobs;
    using TUIO::TuioProfile;
    std::vector<std::int32_t> alive;
    for (int cursor = 0; cursor < cursorCount; ++cursor)
        alive.push_back(firstSessionId + cursor);

    TUIO::TuioFrameWriter packet(packetBufferBytes);
    m_frames.resize(static_cast<std::size_t>(frameCount));
    for (int frame = 0; frame < frameCount; ++frame) {
        std::vector<std::vector<char>> &parts = m_frames[static_cast<std::size_t>(frame)];
        int cursor = 0;
        do {
            packet.clear();
            packet.beginBundle();
            if (blobs) {
                packet.alive(TuioProfile::Blob2D, alive);
                for (int blob = 0; blob < cursorCount; ++blob) {
                    const CursorState at = position(blob, cursorCount, frame);
                    packet.blobSet(firstSessionId + blob, at.x, at.y, blobAngle, blobWidth, blobHeight,
                                   static_cast<float>(std::numbers::pi / 4.0 * blobWidth * blobHeight));
                }
                packet.fseq(TuioProfile::Blob2D, frame + 1);
            }
            if (parts.empty())
                packet.alive(TuioProfile::Cursor2D, alive);
            // One set more while the bundle, closed with the frame's fseq, still fits in a datagram.
            std::size_t fitting = packet.size();
            for (; cursor < cursorCount; ++cursor) {
                const CursorState now = position(cursor, cursorCount, frame);
                const CursorState before = position(cursor, cursorCount, frame == 0 ? frameCount - 1 : frame - 1);
                const auto xSpeed = static_cast<float>((now.x - before.x) * nominalFramesPerSecond);
                const auto ySpeed = static_cast<float>((now.y - before.y) * nominalFramesPerSecond);
                packet.cursorSet(firstSessionId + cursor, now.x, now.y, xSpeed, ySpeed);
                if (packet.size() + fseqReserveBytes > static_cast<std::size_t>(maxDatagramBytes)
                    && fitting > bundleHeaderBytes)
                    break;
                fitting = packet.size();
            }
            if (cursor < cursorCount) {
                // The set that did not fit starts the next datagram; this one ends before it (a top-level
                // bundle has no closing bytes).
                parts.emplace_back(packet.data(), packet.data() + fitting);
                continue;
            }
            packet.fseq(TuioProfile::Cursor2D, frame + 1).endBundle();
            parts.push_back(packet.bytes());
        } while (cursor < cursorCount);
    }

    packet.clear();
    packet.beginBundle();
    if (blobs)
        packet.alive(TuioProfile::Blob2D, {}).fseq(TuioProfile::Blob2D, frameCount + 1);
    packet.alive(TuioProfile::Cursor2D, {}).fseq(TuioProfile::Cursor2D, frameCount + 1).endBundle();
    m_lift = packet.bytes();
}
