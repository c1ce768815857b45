// soak-sender: hostile but plausible TUIO traffic for tools/soak.sh. At a steady frame rate it sends
// multi-cursor frames whose cursors come and go at random, object frames, late frames, restarted and
// unnumbered frame numbers, and a share of malformed datagrams; at the end it prints what it sent.
//     soak-sender [--port P] [--fps N] [--seconds S] [--seed N] [--cursors N] [--held FRAMES]
// --fps 0 sends as fast as it can: a flood, for measuring what the receiver holds when it cannot keep up.
// --held FRAMES sends only two fingers held down and moving for that many frames, then stops (ignores
// --seconds): for measuring what the receiver holds for touches that never end (tools/held_fingers.sh).

#include "tuio/TuioFrameWriter.h"

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/ip/UdpSocket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int defaultPort = 3333;
constexpr int defaultFps = 200;
constexpr int defaultSeconds = 60;
constexpr unsigned defaultSeed = 1;
constexpr long highestPort = 65535;
constexpr long highestFps = 10000;
constexpr long longestSeconds = 7 * 24 * 3600;
constexpr int usageError = 2;
constexpr int sendError = 1;
constexpr std::size_t datagramBytes = 16384;

constexpr long defaultCursors = 10;
constexpr long mostCursors = 100;                 // still fits one datagram
constexpr double cursorAddChance = 1.0 / 40;     // per frame, while fewer than --cursors are down
constexpr double cursorLiftChance = 1.0 / 300;   // per cursor and frame: a touch lasts 1.5 s on average
constexpr double stillChance = 0.2;              // per cursor and frame: sends its last values again
constexpr double zeroSpeedChance = 0.3;          // set without speeds: the receiver derives them
constexpr float stepSize = 0.01F;                // largest move per frame, normalized
constexpr std::size_t objectCount = 3;
constexpr int objectFrameEvery = 5;              // frames
constexpr double objectReplaceChance = 1.0 / 400; // per object frame
constexpr float angleStep = 0.05F;               // radians per object frame
constexpr float fullTurn = 6.2831853F;
constexpr int maxSymbol = 100;

constexpr double malformedChance = 0.01;
constexpr double lateChance = 1.0 / 1000;
constexpr double restartChance = 1.0 / 5000;
constexpr double unnumberedChance = 1.0 / 500;
constexpr double unnumberedZeroShare = 0.5;      // the others are -1
constexpr std::int32_t lateWindow = 100;         // the receiver's own window for late frames
constexpr std::int32_t restartFrameNumber = 1;
constexpr int corruptionKinds = 3;               // cut short, overwritten, a bit flipped
constexpr int highestBit = 7;

struct Cursor
{
    std::int32_t sessionId = 0;
    float x = 0.0F;
    float y = 0.0F;
};

struct TuioObject
{
    std::int32_t sessionId = 0;
    std::int32_t symbolId = 0;
    float x = 0.0F;
    float y = 0.0F;
    float angle = 0.0F;
};

struct Counts
{
    long datagrams = 0;
    long malformed = 0;
    long late = 0;
    long restarts = 0;
    long unnumbered = 0;
    long cursorsAdded = 0;
    long cursorsLifted = 0;
    long objectsReplaced = 0;
};

// Everything the traffic remembers from one frame to the next.
class Traffic
{
public:
    Traffic(unsigned seed, std::size_t maxCursors)
        : m_random(seed)
        , m_maxCursors(maxCursors)
    {
        for (std::size_t i = 0; i < objectCount; ++i)
            m_objects.push_back(newObject());
    }

    // The datagrams of the next frame, in sending order.
    std::vector<std::vector<char>> nextFrame()
    {
        std::vector<std::vector<char>> datagrams;
        ++m_frame;
        std::int32_t number = m_frameNumber + 1;
        if (chance(restartChance)) {
            number = restartFrameNumber;
            ++m_counts.restarts;
        } else if (chance(unnumberedChance)) {
            number = chance(unnumberedZeroShare) ? 0 : -1;
            ++m_counts.unnumbered;
        }
        if (number > 0)
            m_frameNumber = number;

        moveCursors();
        datagrams.push_back(cursorFrame(number));
        if (m_frame % objectFrameEvery == 0) {
            moveObjects();
            datagrams.push_back(objectFrame(number));
        }
        if (m_frameNumber > lateWindow && chance(lateChance)) {
            // An old frame arriving late: the receiver must drop it whole.
            const auto back = std::uniform_int_distribution<std::int32_t>(1, lateWindow)(m_random);
            datagrams.push_back(cursorFrame(m_frameNumber - back));
            ++m_counts.late;
        }
        for (std::vector<char> &datagram : datagrams) {
            if (chance(malformedChance)) {
                corrupt(datagram);
                ++m_counts.malformed;
            }
        }
        m_counts.datagrams += static_cast<long>(datagrams.size());
        return datagrams;
    }

    const Counts &counts() const { return m_counts; }

private:
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    float unit() { return std::uniform_real_distribution<float>(0.0F, 1.0F)(m_random); }
    float step() { return std::uniform_real_distribution<float>(-stepSize, stepSize)(m_random); }

    TuioObject newObject()
    {
        return {m_nextSessionId++, std::uniform_int_distribution<std::int32_t>(0, maxSymbol)(m_random), unit(),
                unit(), unit() * fullTurn};
    }

    void moveCursors()
    {
        const auto lifted = std::remove_if(m_cursors.begin(), m_cursors.end(), [this](const Cursor &) {
            return chance(cursorLiftChance);
        });
        m_counts.cursorsLifted += std::distance(lifted, m_cursors.end());
        m_cursors.erase(lifted, m_cursors.end());
        if (m_cursors.size() < m_maxCursors && chance(cursorAddChance)) {
            m_cursors.push_back({m_nextSessionId++, unit(), unit()});
            ++m_counts.cursorsAdded;
        }
        for (Cursor &cursor : m_cursors) {
            if (chance(stillChance))
                continue;
            cursor.x = std::clamp(cursor.x + step(), 0.0F, 1.0F);
            cursor.y = std::clamp(cursor.y + step(), 0.0F, 1.0F);
        }
    }

    void moveObjects()
    {
        for (TuioObject &object : m_objects) {
            if (chance(objectReplaceChance)) {
                object = newObject();
                ++m_counts.objectsReplaced;
                continue;
            }
            object.x = std::clamp(object.x + step(), 0.0F, 1.0F);
            object.y = std::clamp(object.y + step(), 0.0F, 1.0F);
            object.angle = std::fmod(object.angle + angleStep, fullTurn);
        }
    }

    std::vector<char> cursorFrame(std::int32_t number)
    {
        std::vector<std::int32_t> alive;
        for (const Cursor &cursor : m_cursors)
            alive.push_back(cursor.sessionId);
        TUIO::TuioFrameWriter w(datagramBytes);
        w.beginBundle().alive(TUIO::TuioProfile::Cursor2D, alive);
        for (const Cursor &cursor : m_cursors) {
            // Drawn one by one, in this order, so a seed gives the same traffic.
            const bool derived = chance(zeroSpeedChance);
            const float xSpeed = derived ? 0.0F : step();
            const float ySpeed = derived ? 0.0F : step();
            const float accel = derived ? 0.0F : step();
            w.cursorSet(cursor.sessionId, cursor.x, cursor.y, xSpeed, ySpeed, accel);
        }
        w.fseq(TUIO::TuioProfile::Cursor2D, number).endBundle();
        return w.bytes();
    }

    std::vector<char> objectFrame(std::int32_t number)
    {
        std::vector<std::int32_t> alive;
        for (const TuioObject &object : m_objects)
            alive.push_back(object.sessionId);
        TUIO::TuioFrameWriter w(datagramBytes);
        w.beginBundle().alive(TUIO::TuioProfile::Object2D, alive);
        for (const TuioObject &object : m_objects) {
            const float xSpeed = step();
            const float ySpeed = step();
            const float accel = step();
            const float rotationAccel = step();
            w.objectSet(object.sessionId, object.symbolId, object.x, object.y, object.angle, xSpeed, ySpeed,
                        angleStep, accel, rotationAccel);
        }
        w.fseq(TUIO::TuioProfile::Object2D, number).endBundle();
        return w.bytes();
    }

    // One of the faults a broken or hostile sender makes: cut short, bytes overwritten, or a byte flipped
    // (which hits sizes, type tags, strings and numbers alike).
    void corrupt(std::vector<char> &datagram)
    {
        auto at = [this, &datagram] {
            return std::uniform_int_distribution<std::size_t>(0, datagram.size() - 1)(m_random);
        };
        switch (std::uniform_int_distribution<int>(0, corruptionKinds - 1)(m_random)) {
        case 0:
            datagram.resize(at());
            break;
        case 1:
            std::fill_n(datagram.begin() + static_cast<std::ptrdiff_t>(at() / 4 * 4), 1, '\xFF');
            std::fill(datagram.begin() + static_cast<std::ptrdiff_t>(at()), datagram.end(), '\x7F');
            break;
        default:
            datagram[at()] ^= static_cast<char>(1 << std::uniform_int_distribution<int>(0, highestBit)(m_random));
            break;
        }
    }

    std::mt19937 m_random;
    std::size_t m_maxCursors;
    std::vector<Cursor> m_cursors;
    std::vector<TuioObject> m_objects;
    std::int32_t m_nextSessionId = 1;
    std::int32_t m_frameNumber = 0;
    long m_frame = 0;
    Counts m_counts;
};

// Held-finger frames: two touches that stay down and circle, every frame moving both.
constexpr long mostHeldFrames = 100000000;
constexpr std::int32_t heldSessionIds[] = {1, 2};
constexpr float heldCentreX[] = {0.3F, 0.7F};
constexpr float heldCentreY = 0.5F;
constexpr float heldRadius = 0.1F;
constexpr double heldRadiansPerFrame = 0.01;

std::vector<char> heldFrame(long frame)
{
    TUIO::TuioFrameWriter w(datagramBytes);
    w.beginBundle().alive(TUIO::TuioProfile::Cursor2D, heldSessionIds);
    const double angle = heldRadiansPerFrame * static_cast<double>(frame);
    for (std::size_t i = 0; i < std::size(heldSessionIds); ++i) {
        const auto x = heldCentreX[i] + heldRadius * static_cast<float>(std::cos(angle));
        const auto y = heldCentreY + heldRadius * static_cast<float>(std::sin(angle));
        w.cursorSet(heldSessionIds[i], x, y);
    }
    // Numbered from 1 and on past 2^31 frames never: mostHeldFrames keeps it positive.
    w.fseq(TUIO::TuioProfile::Cursor2D, static_cast<std::int32_t>(frame + 1)).endBundle();
    return w.bytes();
}

bool parseNumber(const char *text, long lo, long hi, long &value)
{
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= lo && value <= hi;
}

} // namespace

int main(int argc, char **argv)
{
    long port = defaultPort;
    long fps = defaultFps;
    long seconds = defaultSeconds;
    long seed = defaultSeed;
    long cursors = defaultCursors;
    long heldFrames = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char *value = i + 1 < argc ? argv[++i] : "";
        bool ok = false;
        if (option == "--port")
            ok = parseNumber(value, 1, highestPort, port);
        else if (option == "--fps")
            ok = parseNumber(value, 0, highestFps, fps);
        else if (option == "--seconds")
            ok = parseNumber(value, 1, longestSeconds, seconds);
        else if (option == "--seed")
            ok = parseNumber(value, 0, std::numeric_limits<int>::max(), seed);
        else if (option == "--cursors")
            ok = parseNumber(value, 1, mostCursors, cursors);
        else if (option == "--held")
            ok = parseNumber(value, 1, mostHeldFrames, heldFrames);
        if (!ok) {
            std::cerr << "usage: soak-sender [--port P] [--fps N] [--seconds S] [--seed N] [--cursors N] [--held FRAMES]"
                      << std::endl;
            return usageError;
        }
    }

    Traffic traffic(static_cast<unsigned>(seed), static_cast<std::size_t>(cursors));
    try {
        UdpTransmitSocket socket(IpEndpointName("127.0.0.1", static_cast<int>(port)));
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        const auto period = std::chrono::duration<double>(fps > 0 ? 1.0 / static_cast<double>(fps) : 0.0);
        const auto waitForFrame = [&](long frame) {
            if (fps > 0)
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          period * static_cast<double>(frame)));
        };
        if (heldFrames > 0) {
            for (long frame = 0; frame < heldFrames; ++frame) {
                waitForFrame(frame);
                const std::vector<char> datagram = heldFrame(frame);
                socket.Send(datagram.data(), datagram.size());
            }
            std::cout << "sent " << heldFrames << " frames of two held fingers" << std::endl;
            return 0;
        }
        for (long frame = 0; std::chrono::steady_clock::now() < end; ++frame) {
            waitForFrame(frame);
            for (const std::vector<char> &datagram : traffic.nextFrame())
                socket.Send(datagram.data(), datagram.size());
        }
    } catch (const std::exception &e) {
        std::cerr << "soak-sender: cannot send to port " << port << ": " << e.what() << std::endl;
        return sendError;
    }
    const Counts &c = traffic.counts();
    std::cout << "sent " << c.datagrams << " datagrams: " << c.malformed << " malformed, " << c.late << " late, "
              << c.restarts << " restarted and " << c.unnumbered << " unnumbered frame numbers; "
              << c.cursorsAdded << " cursors added, " << c.cursorsLifted << " lifted, " << c.objectsReplaced
              << " objects replaced" << std::endl;
    return 0;
}
