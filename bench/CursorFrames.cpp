#include "bench/CursorFrames.h"

#include "bench/FrameTag.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cmath>
#include <numbers>

namespace {

constexpr const char *cursorAddress = "/tuio/2Dcur";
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

CursorFrames::CursorFrames(int cursorCount, int frameCount)
    : m_cursorCount(cursorCount)
{
    std::vector<char> buffer(packetBufferBytes);
    m_frames.resize(static_cast<std::size_t>(frameCount));
    for (int frame = 0; frame < frameCount; ++frame) {
        std::vector<std::vector<char>> &parts = m_frames[static_cast<std::size_t>(frame)];
        int cursor = 0;
        do {
            osc::OutboundPacketStream packet(buffer.data(), buffer.size());
            packet << osc::BeginBundleImmediate;
            if (parts.empty()) {
                packet << osc::BeginMessage(cursorAddress) << "alive";
                for (int alive = 0; alive < cursorCount; ++alive)
                    packet << static_cast<osc::int32>(firstSessionId + alive);
                packet << osc::EndMessage;
            }
            // One set more while the bundle, closed with the frame's fseq, still fits in a datagram.
            std::size_t fitting = packet.Size();
            for (; cursor < cursorCount; ++cursor) {
                const CursorState now = position(cursor, cursorCount, frame);
                const CursorState before = position(cursor, cursorCount, frame == 0 ? frameCount - 1 : frame - 1);
                const auto xSpeed = static_cast<float>((now.x - before.x) * nominalFramesPerSecond);
                const auto ySpeed = static_cast<float>((now.y - before.y) * nominalFramesPerSecond);
                packet << osc::BeginMessage(cursorAddress) << "set"
                       << static_cast<osc::int32>(firstSessionId + cursor) << now.x << now.y << xSpeed << ySpeed
                       << 0.0F << osc::EndMessage;
                if (packet.Size() + fseqReserveBytes > static_cast<std::size_t>(maxDatagramBytes)
                    && fitting > bundleHeaderBytes)
                    break;
                fitting = packet.Size();
            }
            if (cursor < cursorCount) {
                // The set that did not fit starts the next datagram; this one ends before it.
                std::vector<char> bytes(packet.Data(), packet.Data() + fitting);
                parts.push_back(std::move(bytes));
                continue;
            }
            packet << osc::BeginMessage(cursorAddress) << "fseq" << static_cast<osc::int32>(frame + 1)
                   << osc::EndMessage;
            packet << osc::EndBundle;
            parts.emplace_back(packet.Data(), packet.Data() + packet.Size());
        } while (cursor < cursorCount);
    }

    osc::OutboundPacketStream lift(buffer.data(), buffer.size());
    lift << osc::BeginBundleImmediate << osc::BeginMessage(cursorAddress) << "alive" << osc::EndMessage
         << osc::BeginMessage(cursorAddress) << "fseq" << static_cast<osc::int32>(frameCount + 1) << osc::EndMessage
         << osc::EndBundle;
    m_lift.assign(lift.Data(), lift.Data() + lift.Size());
}
