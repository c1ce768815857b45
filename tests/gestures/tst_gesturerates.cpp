// Recognition that depends on how far and how fast fingers move, not on how often a tracker reports them: the
// same touch script sampled at 30, 60, 200 and 1000 frames a second names the same gesture; resting fingers
// with tracker noise name nothing; fingers lifted in one frame are one lift. Every script runs one frame at a
// time through processFrame with an injected clock, and the press timer expires when the clock says so.
#include "gestures/GestureEngine.h"
#include "gestures/MultiFingerClassifiers.h"
#include "tools/GestureScript.h"
#include "tools/TuioFramePlayer.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioListener.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

Q_DECLARE_METATYPE(GestureKind)
Q_DECLARE_METATYPE(SwipeDirection)

namespace {

// The offscreen platform's screen, which the program's engine gets in the end-to-end runs.
constexpr int screenWidthPx = 800;
constexpr int screenHeightPx = 600;
constexpr std::array frameRates{30, 60, 200, 1000};
constexpr double msPerSecond = 1000.0;

using Frame = std::vector<TouchInput>;

// Runs frames on one engine the way the canvas does: the frame's changes, then one fetch. The clock is whole
// milliseconds, like the engine's own, and the press timer fires once the clock has passed its delay.
class FramePlayer
{
public:
    FramePlayer()
    {
        m_engine.setClock([this] { return std::floor(m_nowMs); });
    }

    void play(double timeMs, const Frame &frame)
    {
        if (m_pressDueMs && *m_pressDueMs <= timeMs) {
            m_nowMs = *m_pressDueMs;
            m_pressDueMs.reset();
            m_engine.onPressTimer();
        }
        m_nowMs = timeMs;
        m_engine.processFrame(frame);
        fetch();
        if (!m_engine.isPressTimerActive())
            m_pressDueMs.reset();
        else if (!m_pressDueMs)
            m_pressDueMs = std::floor(m_nowMs) + GestureEngine::pressDelayMs;
    }

    // Every kind reported, in order, each once per run of equal reports.
    const QList<GestureKind> &kinds() const { return m_kinds; }
    const QList<SwipeDirection> &directions() const { return m_directions; }
    // The signs of the zoom and rotation reported, each once: > 0 spread or anti-clockwise.
    const QList<int> &signs() const { return m_signs; }
    // The way the swipe last went, as the readout reads it for a flick whose direction never settled.
    SwipeDirection lastSwipeWay() const
    {
        return flickDirection(m_swipeVector, screenWidthPx, screenHeightPx);
    }

private:
    static void onTimer(GestureKind kind, GestureResult result, void *self)
    {
        static_cast<FramePlayer *>(self)->record(kind, result);
    }

    void fetch()
    {
        GestureKind kind = GestureKind::None;
        GestureResult result;
        if (m_engine.getCurrentGesture(kind, result))
            record(kind, result);
    }

    void record(GestureKind kind, const GestureResult &result)
    {
        if (m_kinds.isEmpty() || m_kinds.last() != kind)
            m_kinds.append(kind);
        if (result.swipeDirection != SwipeDirection::None && !m_directions.contains(result.swipeDirection))
            m_directions.append(result.swipeDirection);
        if (result.swipeVector != GestureVector{})
            m_swipeVector = result.swipeVector;
        const double change = kind == GestureKind::Zoom ? result.zoomDelta
                            : kind == GestureKind::Rotate ? result.rotationDelta : 0.0;
        const int sign = (change > 0.0) - (change < 0.0);
        if (sign != 0 && !m_signs.contains(sign))
            m_signs.append(sign);
    }

    double m_nowMs = 0.0;
    std::optional<double> m_pressDueMs;
    QList<GestureKind> m_kinds;
    QList<SwipeDirection> m_directions;
    QList<int> m_signs;
    GestureVector m_swipeVector;
    GestureEngine m_engine{&FramePlayer::onTimer, this, 0, 0, screenWidthPx, screenHeightPx};
};

// Gathers one TUIO frame's cursor changes in the order the client reports them.
class FrameCollector : public TUIO::TuioListener
{
public:
    explicit FrameCollector(std::function<void(const Frame &)> onFrame) : m_onFrame(std::move(onFrame)) {}

    void objectAdded(TUIO::TuioObject *) override {}
    void objectUpdated(TUIO::TuioObject *) override {}
    void objectRemoved(TUIO::TuioObject *) override {}
    void cursorAdded(TUIO::TuioCursor *c) override { add(TouchInputKind::TouchDown, c); }
    void cursorUpdated(TUIO::TuioCursor *c) override { add(TouchInputKind::TouchMove, c); }
    void cursorRemoved(TUIO::TuioCursor *c) override { add(TouchInputKind::TouchUp, c); }
    void frameCommitted(TUIO::TimeStamp) override
    {
        m_onFrame(m_frame);
        m_frame.clear();
    }

private:
    void add(TouchInputKind kind, TUIO::TuioCursor *c) { m_frame.push_back({kind, c->fingerId(), c->x(), c->y()}); }

    std::function<void(const Frame &)> m_onFrame;
    Frame m_frame;
};

// A hand-made finger: on the surface from downMs (inclusive) to upMs (exclusive), at pathPx(ms) in pixels.
struct Finger
{
    double downMs;
    double upMs;
    std::function<QPointF(double ms)> pathPx;
};
using Script = QList<Finger>;

// Samples a script at fps frames a second, as a tracker would report it, with noisePx of jitter around every
// position; a finger that did not move between two frames is not reported.
void playScript(FramePlayer &player, const Script &script, int fps, double noisePx, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto jitter = [&] {
        // Uniform in a disc of radius noisePx.
        for (;;) {
            const QPointF d(unit(random), unit(random));
            if (d.x() * d.x() + d.y() * d.y() <= 1.0)
                return d * noisePx;
        }
    };
    const double periodMs = msPerSecond / fps;
    double endMs = 0.0;
    for (const Finger &f : script)
        endMs = std::max(endMs, f.upMs);
    std::map<int, QPointF> down;
    for (int frameNumber = 0;; ++frameNumber) {
        const double t = frameNumber * periodMs;
        Frame frame;
        for (int id = 0; id < script.size(); ++id) {
            const Finger &f = script[id];
            const bool on = t >= f.downMs && t < f.upMs;
            const auto it = down.find(id);
            if (!on) {
                if (it != down.end()) {
                    frame.push_back({TouchInputKind::TouchUp, id, it->second.x(), it->second.y()});
                    down.erase(it);
                }
                continue;
            }
            const QPointF p = f.pathPx(t) + jitter();
            // Normalized and in single precision, as a TUIO message carries it.
            const QPointF n(float(p.x() / screenWidthPx), float(p.y() / screenHeightPx));
            if (it == down.end()) {
                frame.push_back({TouchInputKind::TouchDown, id, n.x(), n.y()});
                down[id] = n;
            } else if (it->second != n) {
                frame.push_back({TouchInputKind::TouchMove, id, n.x(), n.y()});
                it->second = n;
            }
        }
        player.play(t, frame);
        if (t >= endMs && down.empty())
            return;
    }
}

QPointF along(QPointF from, QPointF to, double startMs, double lengthMs, double ms)
{
    const double s = std::clamp((ms - startMs) / lengthMs, 0.0, 1.0);
    return from + (to - from) * s;
}

Finger still(QPointF p, double downMs, double upMs)
{
    return {downMs, upMs, [p](double) { return p; }};
}

Finger line(QPointF from, QPointF to, double downMs, double moveFromMs, double moveMs, double upMs)
{
    return {downMs, upMs, [=](double ms) { return along(from, to, moveFromMs, moveMs, ms); }};
}

Finger circling(QPointF centre, double radiusPx, double fromDeg, double turnDeg, double moveFromMs, double moveMs,
                double upMs)
{
    return {0.0, upMs, [=](double ms) {
                const double deg = fromDeg + turnDeg * std::clamp((ms - moveFromMs) / moveMs, 0.0, 1.0);
                const double r = qDegreesToRadians(deg);
                return centre + QPointF(std::cos(r), std::sin(r)) * radiusPx;
            }};
}

QString kindNumbers(const QList<GestureKind> &kinds)
{
    QStringList numbers;
    for (const GestureKind kind : kinds)
        numbers << QString::number(static_cast<int>(kind));
    return u'[' + numbers.join(u' ') + u']';
}

GestureKind expectedKind(const std::string &gesture)
{
    const std::pair<const char *, GestureKind> prefixes[] = {
        {"two-finger-tap", GestureKind::TwoFingerTap}, {"two-finger-drag", GestureKind::TwoFingerDrag},
        {"tap", GestureKind::Tap}, {"drag", GestureKind::Drag}, {"press-and-tap", GestureKind::PressAndTap},
        {"press", GestureKind::Press}, {"zoom", GestureKind::Zoom}, {"rotate", GestureKind::Rotate},
        {"swipe3", GestureKind::ThreeFingerSwipe}, {"swipe4", GestureKind::FourFingerSwipe},
        {"hand", GestureKind::HandPinchExpand},
    };
    for (const auto &[prefix, kind] : prefixes) {
        if (gesture.rfind(prefix, 0) == 0)
            return kind;
    }
    return GestureKind::None;
}

SwipeDirection expectedDirection(const std::string &gesture)
{
    const std::pair<const char *, SwipeDirection> suffixes[] = {
        {"-left", SwipeDirection::Left}, {"-right", SwipeDirection::Right},
        {"-up", SwipeDirection::Up}, {"-down", SwipeDirection::Down}};
    for (const auto &[suffix, direction] : suffixes) {
        const std::string s(suffix);
        if (gesture.size() > s.size() && gesture.compare(gesture.size() - s.size(), s.size(), s) == 0)
            return direction;
    }
    return SwipeDirection::None;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestGestureRates : public QObject
{
    Q_OBJECT

private slots:
    void playedGestures_data();
    void playedGestures();
    void scripts_data();
    void scripts();
    void slowMovements_data();
    void slowMovements();
};

void TestGestureRates::playedGestures_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("fps");
    for (const tuioplay::GestureScript &g : tuioplay::builtInGestures()) {
        for (const int fps : frameRates)
            QTest::addRow("%s at %d fps", g.name.c_str(), fps) << QString::fromStdString(g.name) << fps;
    }
}

// tuio-play's gestures, through the TUIO client as the program receives them.
void TestGestureRates::playedGestures()
{
    QFETCH(QString, gesture);
    QFETCH(int, fps);

    FramePlayer player;
    double frameTimeMs = 0.0;
    FrameCollector collector([&](const Frame &frame) { player.play(frameTimeMs, frame); });
    TUIO::TuioClient client;
    client.addListener(&collector);
    tuioplay::TuioFramePlayer sender(
        fps, 1, [&](const std::vector<char> &d) { client.onPacket(d.data(), static_cast<int>(d.size())); },
        [&](double ms) { frameTimeMs = ms; });
    const tuioplay::GestureScript *script = tuioplay::findGesture(gesture.toStdString());
    QVERIFY(script);
    sender.play(*script);

    const GestureKind kind = expectedKind(script->name);
    QVERIFY2(player.kinds() == QList<GestureKind>{kind}, qPrintable(kindNumbers(player.kinds())));
    const SwipeDirection direction = expectedDirection(script->name);
    if (kind == GestureKind::ThreeFingerSwipe || kind == GestureKind::FourFingerSwipe)
        QCOMPARE(player.directions(), QList<SwipeDirection>{direction});
}

void TestGestureRates::scripts_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<double>("noisePx");
    QTest::addColumn<QList<GestureKind>>("kinds");
    QTest::addColumn<SwipeDirection>("way"); // of a swipe, by its last report
    QTest::addColumn<int>("fps");

    const QPointF centre(400, 300);
    const QPointF left = centre - QPointF(100, 0);
    const QPointF right = centre + QPointF(100, 0);
    struct Row
    {
        const char *name;
        Script script;
        double noisePx;
        QList<GestureKind> kinds;
        SwipeDirection way = SwipeDirection::None;
    };
    const QList<Row> rows{
        // Resting fingers whose tracker jitters: nothing, however they are lifted together.
        {"two resting 1 s, noisy, lifted together", {still(left, 0, 1000), still(right, 0, 1000)}, 1.5, {}},
        {"two resting 1 s, very noisy, lifted together", {still(left, 0, 1000), still(right, 0, 1000)}, 1.7, {}},
        {"three resting, noisy", {still(left, 0, 800), still(centre, 0, 800), still(right, 0, 800)}, 1.5, {}},
        {"five resting, noisy",
         {still(left, 0, 800), still(centre, 0, 800), still(right, 0, 800), still(centre + QPointF(0, 80), 0, 800),
          still(centre - QPointF(0, 80), 0, 800)},
         1.5, {}},
        // Lifted one after the other, resting fingers are a press and tap, as they always were.
        {"two resting, noisy, lifted apart", {still(left, 0, 1000), still(right, 0, 700)}, 1.5,
         {GestureKind::PressAndTap}},
        {"two-finger tap of 330 ms, lifted together", {still(left, 0, 330), still(right, 0, 330)}, 1.0, {}},
        {"two-finger tap of 200 ms, lifted together", {still(left, 0, 200), still(right, 0, 200)}, 1.0,
         {GestureKind::TwoFingerTap}},
        {"one held, the other taps", {still(left, 0, 900), still(right, 200, 450)}, 1.0, {GestureKind::PressAndTap}},
        {"tap with 3 px jitter", {still(centre, 0, 120)}, 3.0, {GestureKind::Tap}},
        {"press with 1.5 px jitter", {still(centre, 0, 800)}, 1.5, {GestureKind::Press}},
        {"drag of 15.01 px", {line(centre, centre + QPointF(15.01, 0), 0, 50, 100, 300)}, 0.0, {GestureKind::Drag}},
        {"move of 14.99 px is a tap", {line(centre, centre + QPointF(14.99, 0), 0, 50, 100, 300)}, 0.0,
         {GestureKind::Tap}},
        // The same movements, whatever the rate.
        {"spread of 80 px in 400 ms",
         {line(left, left - QPointF(40, 0), 0, 60, 400, 520), line(right, right + QPointF(40, 0), 0, 60, 400, 520)},
         0.0, {GestureKind::Zoom}},
        {"noisy spread", {line(left, left - QPointF(60, 0), 0, 60, 400, 520),
                          line(right, right + QPointF(60, 0), 0, 60, 400, 520)},
         1.5, {GestureKind::Zoom}},
        {"quarter turn in 600 ms", {circling(centre, 100, 180, 90, 60, 600, 720), circling(centre, 100, 0, 90, 60, 600, 720)},
         0.0, {GestureKind::Rotate}},
        {"two fingers 150 px down", {line(left, left + QPointF(0, 150), 0, 60, 500, 620),
                                     line(right, right + QPointF(0, 150), 0, 60, 500, 620)},
         1.5, {GestureKind::TwoFingerDrag}},
        {"three-finger flick of 100 ms up", {line(left, left - QPointF(0, 150), 0, 60, 100, 180),
                                              line(centre, centre - QPointF(0, 150), 0, 60, 100, 180),
                                              line(right, right - QPointF(0, 150), 0, 60, 100, 180)},
         0.0, {GestureKind::ThreeFingerSwipe}, SwipeDirection::Up},
        {"three fingers 200 px left", {line(left, left - QPointF(200, 0), 0, 60, 300, 420),
                                       line(centre, centre - QPointF(200, 0), 0, 60, 300, 420),
                                       line(right, right - QPointF(200, 0), 0, 60, 300, 420)},
         0.0, {GestureKind::ThreeFingerSwipe}, SwipeDirection::Left},
    };
    for (const Row &row : rows) {
        for (const int fps : frameRates)
            QTest::addRow("%s, %d fps", row.name, fps) << row.script << row.noisePx << row.kinds << row.way << fps;
    }
}

void TestGestureRates::scripts()
{
    QFETCH(Script, script);
    QFETCH(double, noisePx);
    QFETCH(QList<GestureKind>, kinds);
    QFETCH(SwipeDirection, way);
    QFETCH(int, fps);

    // Several seeds: noise that passes once by luck must pass every time.
    constexpr unsigned seeds = 5;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        FramePlayer player;
        playScript(player, script, fps, noisePx, seed);
        QVERIFY2(player.kinds() == kinds,
                 qPrintable(QStringLiteral("seed %1: reported %2").arg(seed).arg(kindNumbers(player.kinds()))));
        if (way != SwipeDirection::None)
            QCOMPARE(player.lastSwipeWay(), way);
    }
}

void TestGestureRates::slowMovements_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<double>("noisePx");
    QTest::addColumn<QList<GestureKind>>("kinds");
    QTest::addColumn<QList<int>>("signs"); // of the zoom or rotation reported
    QTest::addColumn<int>("fps");

    // Three seconds of plain movement, each finger at 7 px/s (the fingers part or close at 14 px/s) or 14 px/s:
    // slower than the motion threshold, yet a person sees what it is.
    constexpr double lengthMs = 3000.0;
    constexpr double partPx = 21.0;   // each finger, 7 px/s
    constexpr double travelPx = 42.0; // each finger, 14 px/s
    const double turnRadiusPx = 50.0;
    const double turnDeg = qRadiansToDegrees(travelPx / turnRadiusPx);
    const QPointF centre(400, 300);
    const QPointF left = centre - QPointF(100, 0);
    const QPointF right = centre + QPointF(100, 0);
    const auto slowly = [&](QPointF from, QPointF by) { return line(from, from + by, 0, 0, lengthMs, lengthMs); };
    struct Row
    {
        const char *name;
        Script script;
        double noisePx;
        QList<GestureKind> kinds;
        QList<int> signs;
    };
    const QList<Row> rows{
        {"slow spread", {slowly(left, {-partPx, 0}), slowly(right, {partPx, 0})}, 0.0, {GestureKind::Zoom}, {1}},
        {"slow pinch", {slowly(left, {partPx, 0}), slowly(right, {-partPx, 0})}, 0.0, {GestureKind::Zoom}, {-1}},
        // Angles grow from +x towards +y, which is down the screen: clockwise.
        {"slow clockwise turn", {circling(centre, turnRadiusPx, 180, turnDeg, 0, lengthMs, lengthMs),
                                 circling(centre, turnRadiusPx, 0, turnDeg, 0, lengthMs, lengthMs)},
         0.0, {GestureKind::Rotate}, {-1}},
        {"slow two-finger drag down", {slowly(left, {0, travelPx}), slowly(right, {0, travelPx})}, 0.0,
         {GestureKind::TwoFingerDrag}, {}},
        {"slow two-finger drag along the fingers", {slowly(left, {travelPx, 0}), slowly(right, {travelPx, 0})}, 0.0,
         {GestureKind::TwoFingerDrag}, {}},
        // Jitter goes nowhere, however long the fingers rest.
        {"two resting, noisy", {still(left, 0, lengthMs), still(right, 0, lengthMs)}, 1.7, {}, {}},
        {"two resting, faint noise", {still(left, 0, lengthMs), still(right, 0, lengthMs)}, 0.3, {}, {}},
        {"three resting, noisy", {still(left, 0, lengthMs), still(centre, 0, lengthMs), still(right, 0, lengthMs)},
         1.7, {}, {}},
        {"four resting, noisy",
         {still(left, 0, lengthMs), still(centre, 0, lengthMs), still(right, 0, lengthMs),
          still(centre + QPointF(0, 80), 0, lengthMs)},
         1.7, {}, {}},
    };
    for (const Row &row : rows) {
        for (const int fps : frameRates)
            QTest::addRow("%s, %d fps", row.name, fps) << row.script << row.noisePx << row.kinds << row.signs << fps;
    }
}

// Slow but plain movement is named by how far the fingers went, at every rate; resting fingers stay unnamed.
void TestGestureRates::slowMovements()
{
    QFETCH(Script, script);
    QFETCH(double, noisePx);
    QFETCH(QList<GestureKind>, kinds);
    QFETCH(QList<int>, signs);
    QFETCH(int, fps);

    const unsigned seeds = noisePx > 0.0 ? 5 : 1;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        FramePlayer player;
        playScript(player, script, fps, noisePx, seed);
        QVERIFY2(player.kinds() == kinds,
                 qPrintable(QStringLiteral("seed %1: reported %2").arg(seed).arg(kindNumbers(player.kinds()))));
        QCOMPARE(player.signs(), signs);
    }
}

QTEST_GUILESS_MAIN(TestGestureRates)
#include "tst_gesturerates.moc"
