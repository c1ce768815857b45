// Time stamps and the motion arithmetic of cursors and objects.

#include "FakeClock.h"

#include "tuio/TimeStamp.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioObject.h"

#include <QTest>

#include <limits>

using TUIO::EntityState;
using TUIO::TimeStamp;
using TUIO::TuioCursor;
using TUIO::TuioObject;

namespace {

// QCOMPARE on floats counts a NaN equal to a NaN and an infinity equal to one of the same sign, so
// these two can serve as expected values in the rows where a move takes no measurable time.
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Splits a millisecond count into whole seconds and the remainder as microseconds: 1250 gives
// TimeStamp(1, 250000) and 250 gives TimeStamp(0, 250000). Every caller here passes a non-negative
// count.
TimeStamp atMs(int ms)
{
    return TimeStamp(ms / 1000, (ms % 1000) * 1000);
}

// One update of an entity, at a session time in ms.
struct Step
{
    // op picks which entity call apply() makes: MoveTo reads x and y, SetMotion reads every field
    // below, and MarkRemoved reads only atMs.
    enum Op { MoveTo, SetMotion, MarkRemoved } op;
    int atMs = 0;
    float x = 0.0F;
    float y = 0.0F;
    float xSpeed = 0.0F;
    float ySpeed = 0.0F;
    float motionAccel = 0.0F;
};

// Brace initialisation leaves the speeds and the acceleration at their zero defaults, and apply()
// never reads them for a MoveTo.
Step moveTo(int ms, float x, float y)
{
    return {Step::MoveTo, ms, x, y};
}

Step setMotion(int ms, float x, float y, float xSpeed, float ySpeed, float accel)
{
    return {Step::SetMotion, ms, x, y, xSpeed, ySpeed, accel};
}

Step markRemoved(int ms)
{
    return {Step::MarkRemoved, ms};
}

// Turns the step's milliseconds into a TimeStamp through atMs() and makes the one call its op
// names. It works through the TuioContainer base, which is how motion() hands its cursor over.
void apply(TUIO::TuioContainer &entity, const Step &step)
{
    switch (step.op) {
    case Step::MoveTo:
        entity.moveTo(atMs(step.atMs), step.x, step.y);
        return;
    case Step::SetMotion:
        entity.setMotion(atMs(step.atMs), step.x, step.y, step.xSpeed, step.ySpeed, step.motionAccel);
        return;
    case Step::MarkRemoved:
        entity.markRemoved(atMs(step.atMs));
        return;
    }
}

} // namespace

// The QTest data columns need these declarations to hold a QList<Step> and an EntityState.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(TUIO::EntityState)

class TestTuioEntities : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one starts with FakeClock installed. sessionClock()
    // shows that TimeStamp::systemNow() then follows FakeClock::set().
    void init() { FakeClock::install(); }

    void timeStampDifference_data();
    void timeStampDifference();
    void sessionClock();
    void motion_data();
    void motion();
    void positionCarriesSessionTime();
    void pathKeepsTheNewestPoints_data();
    void pathKeepsTheNewestPoints();
    void objectRotation_data();
    void objectRotation();
    void rotatingState_data();
    void rotatingState();
};

void TestTuioEntities::timeStampDifference_data()
{
    QTest::addColumn<TimeStamp>("a");
    QTest::addColumn<TimeStamp>("b");
    QTest::addColumn<TimeStamp>("difference");
    QTest::addColumn<int>("milliseconds");

    // 5 s 200000 us minus 3 s 900000 us has to borrow a second, giving 1 s 300000 us, which is
    // 1300 ms.
    QTest::newRow("borrow") << TimeStamp(5, 200000) << TimeStamp(3, 900000) << TimeStamp(1, 300000) << 1300;
    // 900000 minus 200000 stays positive, so nothing is borrowed: 2 s 700000 us.
    QTest::newRow("no borrow") << TimeStamp(5, 900000) << TimeStamp(3, 200000) << TimeStamp(2, 700000) << 2700;
    QTest::newRow("equal") << TimeStamp(7, 500000) << TimeStamp(7, 500000) << TimeStamp(0, 0) << 0;
    // The result keeps the whole seconds negative and the microseconds at zero, instead of mixing
    // signs.
    QTest::newRow("earlier minus later") << TimeStamp(3, 0) << TimeStamp(5, 0) << TimeStamp(-2, 0) << -2000;
    // 1999 us gives 1 ms: inMilliseconds() truncates instead of rounding up to 2.
    QTest::newRow("sub-millisecond truncated") << TimeStamp(0, 1999) << TimeStamp(0, 0) << TimeStamp(0, 1999) << 1;
    // Times of a file decades apart: the difference wraps as the milliseconds do, never overflows.
    QTest::newRow("seconds far apart wrap") << TimeStamp(std::numeric_limits<std::int32_t>::max(), 0) << TimeStamp(-1, 0)
                                            << TimeStamp(std::numeric_limits<std::int32_t>::min(), 0) << 0;
}

void TestTuioEntities::timeStampDifference()
{
    QFETCH(TimeStamp, a);
    QFETCH(TimeStamp, b);
    QFETCH(TimeStamp, difference);
    QFETCH(int, milliseconds);

    // In the wrap row, 2147483647 minus -1 seconds wraps to -2147483648. That many seconds times
    // 1000 is a multiple of 2^32, so milliseconds that wrap the same way come out as 0.
    const TimeStamp result = a - b;
    // Seconds and microseconds are compared one by one. A result with the right total but an
    // unnormalised split, such as 2 s -700000 us for the borrow row, therefore fails.
    QCOMPARE(result.seconds(), difference.seconds());
    QCOMPARE(result.microseconds(), difference.microseconds());
    QCOMPARE(result.inMilliseconds(), milliseconds);
}

void TestTuioEntities::sessionClock()
{
    // 61234 ms on the fake clock reads as 61 s 234000 us.
    FakeClock::set(61234);
    QCOMPARE(TimeStamp::systemNow(), TimeStamp(61, 234000));

    // sessionNow() counts from this call. After 1500 more fake milliseconds it reads 1.5 s, not
    // the 62.734 s of system time.
    TimeStamp::startSession();
    FakeClock::advance(1500);
    QCOMPARE(TimeStamp::sessionNow(), TimeStamp(1, 500000));
}

void TestTuioEntities::motion_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<float>("xSpeed");
    QTest::addColumn<float>("ySpeed");
    QTest::addColumn<float>("motionSpeed");
    QTest::addColumn<float>("motionAccel");
    QTest::addColumn<EntityState>("state");
    QTest::addColumn<int>("pathSize");

    // Every cursor starts at (0.5, 0.5) at 0 ms.
    QTest::newRow("new") << QList<Step>{} << 0.0F << 0.0F << 0.0F << 0.0F << EntityState::Added << 1;
    // Moving 0.1 in x over 0.25 s is a speed of 0.4 per second. Reaching that speed from rest
    // within 0.25 s is an acceleration of 1.6, and the path gains a second point.
    QTest::newRow("moveTo dx 0.1 in 250 ms")
        << QList<Step>{moveTo(250, 0.6F, 0.5F)} << 0.4F << 0.0F << 0.4F << 1.6F << EntityState::Accelerating << 2;
    // The second move covers no distance, so the speed falls from 0.4 to 0 within 0.25 s. That
    // gives an acceleration of -1.6 and the state Decelerating, and even a move to the same place
    // adds a third path point.
    QTest::newRow("moveTo the same place 250 ms later")
        << QList<Step>{moveTo(250, 0.6F, 0.5F), moveTo(500, 0.6F, 0.5F)} << 0.0F << 0.0F << 0.0F << -1.6F
        << EntityState::Decelerating << 3;
    // A move within the same millisecond divides by a zero time step: 0.1 / 0 gives infinity in x,
    // and 0 / 0 gives NaN in y.
    QTest::newRow("moved within one millisecond")
        << QList<Step>{moveTo(0, 0.6F, 0.5F)} << infinity << notANumber << infinity << infinity << EntityState::Accelerating << 2;
    // With no distance and no time every ratio is 0 / 0, which is NaN, and the state is Stopped
    // rather than a moving one.
    QTest::newRow("still within one millisecond")
        << QList<Step>{moveTo(0, 0.5F, 0.5F)} << notANumber << notANumber << notANumber << notANumber << EntityState::Stopped << 2;
    // The given speeds are taken as they are: 0.3 and 0.4 make a motion speed of 0.5. The given
    // acceleration of -2.0 makes the state Decelerating, although the cursor started at rest.
    QTest::newRow("setMotion takes the source's motion")
        << QList<Step>{setMotion(100, 0.6F, 0.6F, 0.3F, 0.4F, -2.0F)} << 0.3F << 0.4F << 0.5F << -2.0F
        << EntityState::Decelerating << 2;
    // markRemoved() changes only the state. The speeds, the acceleration and the two-point path
    // stay as the move at 250 ms left them.
    QTest::newRow("markRemoved keeps the motion")
        << QList<Step>{moveTo(250, 0.6F, 0.5F), markRemoved(400)} << 0.4F << 0.0F << 0.4F << 1.6F
        << EntityState::Removed << 2;
}

void TestTuioEntities::motion()
{
    QFETCH(QList<Step>, steps);
    QFETCH(float, xSpeed);
    QFETCH(float, ySpeed);
    QFETCH(float, motionSpeed);
    QFETCH(float, motionAccel);
    QFETCH(EntityState, state);
    QFETCH(int, pathSize);

    // Session id 5 at 0 ms, the point from which every row's steps are measured.
    TuioCursor cursor(atMs(0), 5, 0.5F, 0.5F, 0);
    for (const Step &step : steps)
        apply(cursor, step);

    QCOMPARE(cursor.xSpeed(), xSpeed);
    QCOMPARE(cursor.ySpeed(), ySpeed);
    QCOMPARE(cursor.motionSpeed(), motionSpeed);
    QCOMPARE(cursor.motionAccel(), motionAccel);
    QCOMPARE(cursor.state(), state);
    // Only the two acceleration states count as moving; Added, Stopped and Removed do not.
    QCOMPARE(cursor.isMoving(), state == EntityState::Accelerating || state == EntityState::Decelerating);

    const std::vector<TUIO::TuioPoint> path = cursor.path();
    QCOMPARE(int(path.size()), pathSize);
    // Whatever the steps, the newest path point must hold the current position.
    QCOMPARE(path.back().x(), cursor.x());
    QCOMPARE(path.back().y(), cursor.y());
    QCOMPARE(cursor.startTime(), atMs(0));
    // markRemoved() adds no path point, so its time would not match the newest one. The time check
    // is therefore skipped for such lists, and for the empty list.
    if (!steps.isEmpty() && steps.back().op != Step::MarkRemoved)
        QCOMPARE(path.back().time(), atMs(steps.back().atMs));
}

void TestTuioEntities::positionCarriesSessionTime()
{
    // Stamped at 100 ms; the fake clock then moves to 700 ms before position() is asked.
    const TuioCursor cursor(atMs(100), 1, 0.25F, 0.75F, 0);
    FakeClock::set(700);

    // position() takes the entity's coordinates but the clock's current time, while time() keeps
    // the time of the last update.
    const TUIO::TuioPoint position = cursor.position();
    QCOMPARE(position.x(), 0.25F);
    QCOMPARE(position.y(), 0.75F);
    QCOMPARE(position.time(), atMs(700));
    QCOMPARE(cursor.time(), atMs(100));
}

void TestTuioEntities::pathKeepsTheNewestPoints_data()
{
    QTest::addColumn<bool>("object");
    QTest::addColumn<bool>("derived"); // moveTo, else setMotion
    // Four rows: a cursor and an object, each fed either through moveTo() or through setMotion().
    for (const bool object : {false, true}) {
        for (const bool derived : {false, true})
            QTest::addRow("%s, %s", object ? "object" : "cursor", derived ? "moveTo" : "setMotion") << object << derived;
    }
}

void TestTuioEntities::pathKeepsTheNewestPoints()
{
    QFETCH(bool, object);
    QFETCH(bool, derived);

    // Ten updates past the limit, so the ten oldest points must have been dropped.
    constexpr int beyond = 10;
    const int updates = int(TUIO::TuioContainer::maxPathPoints) + beyond;
    // Both entities are built but only one is fed. Its construction counts as point 0, so after
    // the loop it has updates + 1 points in all.
    TuioCursor cursor(atMs(0), 1, 0.0F, 0.5F, 0);
    TuioObject marker(atMs(0), 2, 0.0F, 0.5F, 7, 0.0F);
    // The cast gives both branches of the conditional the same type, the common base.
    TUIO::TuioContainer &entity = object ? static_cast<TUIO::TuioContainer &>(marker) : cursor;
    // Point i (0 the first) is at x = i / 10000, taken at i ms.
    const auto xOf = [](int i) { return float(i) / 10000.0F; };
    // At 1 ms per step, the moveTo rows measure speed over a 1 ms interval: x grows by 0.0001 per
    // ms, which is 0.1 per second.
    for (int i = 1; i <= updates; ++i) {
        if (derived)
            entity.moveTo(atMs(i), xOf(i), 0.5F);
        else
            entity.setMotion(atMs(i), xOf(i), 0.5F, 1.0F, 0.0F, 0.0F);
    }

    const std::vector<TUIO::TuioPoint> path = entity.path();
    // The path holds exactly maxPathPoints points, however many updates came.
    QCOMPARE(path.size(), TUIO::TuioContainer::maxPathPoints);
    // Of points 0 to updates, only the newest maxPathPoints are kept. The oldest one left is
    // therefore updates + 1 - maxPathPoints, which is 11 with ten updates beyond the limit.
    const int oldest = updates + 1 - int(TUIO::TuioContainer::maxPathPoints);
    QCOMPARE(path.front().x(), xOf(oldest));
    QCOMPARE(path.front().time(), atMs(oldest));
    QCOMPARE(path.back().x(), xOf(updates));
    // Motion still comes from the newest two points.
    if (derived)
        QCOMPARE(entity.xSpeed(), (xOf(updates) - xOf(updates - 1)) * 1000.0F);
}

void TestTuioEntities::objectRotation_data()
{
    QTest::addColumn<float>("fromAngle");
    QTest::addColumn<float>("toAngle");
    QTest::addColumn<float>("rotationSpeed");
    QTest::addColumn<EntityState>("state");

    // One full turn, used to fold the seam rows' difference back to the short way round.
    constexpr float twoPi = 2.0F * 3.14159265F;
    // All turns take 500 ms in place.
    QTest::newRow("forwards") << 1.0F << 1.5F << 1.0F << EntityState::Rotating;
    // Half a radian in 0.5 s is 1 rad/s going forwards and -1 rad/s going backwards.
    QTest::newRow("backwards") << 1.5F << 1.0F << -1.0F << EntityState::Rotating;
    // From 6.2 to 0.1 the short way runs forwards across the seam. 0.1 - 6.2 + 2π is about 0.183
    // rad, so the speed is about 0.366 rad/s, not the long way round of -6.1 rad.
    QTest::newRow("forwards across the seam") << 6.2F << 0.1F << (0.1F - 6.2F + twoPi) / 0.5F << EntityState::Rotating;
    // The mirror case: 6.2 - 0.1 - 2π is about -0.183 rad, so about -0.366 rad/s.
    QTest::newRow("backwards across the seam") << 0.1F << 6.2F << (6.2F - 0.1F - twoPi) / 0.5F << EntityState::Rotating;
    // With neither a turn nor a move, the state is Stopped.
    QTest::newRow("not turned") << 2.0F << 2.0F << 0.0F << EntityState::Stopped;
}

void TestTuioEntities::objectRotation()
{
    QFETCH(float, fromAngle);
    QFETCH(float, toAngle);
    QFETCH(float, rotationSpeed);
    QFETCH(EntityState, state);

    TuioObject object(atMs(0), 3, 0.5F, 0.5F, 12, fromAngle);
    // The same position 500 ms later, using the moveTo() overload that also takes an angle.
    object.moveTo(atMs(500), 0.5F, 0.5F, toAngle);

    QCOMPARE(object.angle(), toAngle);
    QCOMPARE(object.rotationSpeed(), rotationSpeed);
    // Rotation speed starts at 0, so the acceleration is the new speed over 0.5 s, for example 1.0
    // / 0.5 = 2.0 in the forwards row.
    QCOMPARE(object.rotationAccel(), rotationSpeed / 0.5F);
    QCOMPARE(object.state(), state);
    // For an object that only turns, Rotating is the moving state.
    QCOMPARE(object.isMoving(), state == EntityState::Rotating);
}

void TestTuioEntities::rotatingState_data()
{
    QTest::addColumn<float>("motionAccel");
    QTest::addColumn<float>("rotationAccel");
    QTest::addColumn<EntityState>("objectState");
    QTest::addColumn<EntityState>("cursorState");

    // The state follows the accelerations, not the speeds. An object still in place but with a
    // rotation acceleration of 0.5 is Rotating, while the cursor given the same motion
    // acceleration stays Stopped.
    QTest::newRow("still, turning faster") << 0.0F << 0.5F << EntityState::Rotating << EntityState::Stopped;
    // A NaN rotation acceleration also counts as turning for the object.
    QTest::newRow("still, unknown rotation") << 0.0F << notANumber << EntityState::Rotating << EntityState::Stopped;
    // With zero rotation acceleration the object is Stopped, even though setMotion() gives it a
    // nonzero rotation speed.
    QTest::newRow("still, steady turn") << 0.0F << 0.0F << EntityState::Stopped << EntityState::Stopped;
    // A positive motion acceleration makes both entities Accelerating, ahead of the object's
    // rotation.
    QTest::newRow("speeding up wins") << 1.0F << 0.5F << EntityState::Accelerating << EntityState::Accelerating;
}

void TestTuioEntities::rotatingState()
{
    QFETCH(float, motionAccel);
    QFETCH(float, rotationAccel);
    QFETCH(EntityState, objectState);
    QFETCH(EntityState, cursorState);

    TuioObject object(atMs(0), 3, 0.5F, 0.5F, 12, 0.0F);
    // Only the last two arguments, the row's motion and rotation accelerations, vary from row to
    // row.
    object.setMotion(atMs(100), 0.5F, 0.5F, 1.0F, 0.0F, 0.0F, 0.2F, motionAccel, rotationAccel);
    TuioCursor cursor(atMs(0), 4, 0.5F, 0.5F, 0);
    // The cursor gets the same motion acceleration and no speed, so only the object can be
    // Rotating.
    cursor.setMotion(atMs(100), 0.5F, 0.5F, 0.0F, 0.0F, motionAccel);

    QCOMPARE(object.state(), objectState);
    // Across these rows the object counts as moving in every state but Stopped, Rotating included.
    QCOMPARE(object.isMoving(), objectState != EntityState::Stopped);
    QCOMPARE(cursor.state(), cursorState);
}

QTEST_GUILESS_MAIN(TestTuioEntities)
#include "tst_tuioentities.moc"
