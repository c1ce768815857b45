// What a committed frame tells its listeners beyond its entities: whose frame it is, its number, the
// tracker's time tag and when the datagram arrived.

#include "FakeClock.h"
#include "TuioPacket.h"

#include "tuio/OscTimeTag.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"
#include "tuio/TuioListener.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using TUIO::TuioFrameWriter;
using TUIO::TuioProfile;

namespace {

// 2026-12-15 00:00:00 UTC, as seconds since 1970 and as NTP seconds since 1900.
constexpr std::int64_t someDayUnixSeconds = 1'797'292'800;
// Seconds between the NTP epoch and the Unix epoch; an NTP time tag counts from the former.
constexpr std::uint64_t ntpEpochOffsetSeconds = 2'208'988'800;
// The same instant as someDayUnixSeconds, counted from the NTP epoch.
constexpr std::uint64_t someDayNtpSeconds = someDayUnixSeconds + ntpEpochOffsetSeconds;
constexpr std::int64_t microsecondsPerSecond = 1'000'000;

// Packs a time tag: whole seconds in the high 32 bits and the fraction of a second, in units of
// 2^-32 s, in the low 32 bits. A fraction of 0x80000000 is half a second.
constexpr std::uint64_t timeTag(std::uint64_t ntpSeconds, std::uint32_t fraction)
{
    return (ntpSeconds << 32) | fraction;
}

// A copy of each frameInfo, and the callbacks in order.
struct Frame
{
    // The source as the client names it: the sender's address and port, or the name a source
    // message gave.
    std::string source;
    // Stays -1 until a frameInfo is copied in, so a missing copy shows up.
    std::int32_t frameNumber = -1;
    // True for a cursor-profile frame and false for an object frame, as the second frame in
    // everyFrameJustBeforeItsCommit() shows.
    bool cursorProfile = true;
    // Empty when the bundle asked for immediate delivery, or when the frame came in a message
    // without a bundle.
    std::optional<std::int64_t> timeTagUs;
    // The arrival in microseconds on the steady clock; arrivalWallUs is the same arrival on the
    // system clock.
    std::int64_t arrivalUs = 0;
    std::int64_t arrivalWallUs = 0;
};

// Logs the name of every callback, in order, in calls, so tests can check where frameInfo and
// committedFrame fall among the entity callbacks.
class InfoListener : public TUIO::TuioListener
{
public:
    void objectAdded(TUIO::TuioObject *) override { calls.append("objectAdded"); }
    void objectUpdated(TUIO::TuioObject *) override { calls.append("objectUpdated"); }
    void objectRemoved(TUIO::TuioObject *) override { calls.append("objectRemoved"); }
    void cursorAdded(TUIO::TuioCursor *) override { calls.append("cursorAdded"); }
    void cursorUpdated(TUIO::TuioCursor *) override { calls.append("cursorUpdated"); }
    void cursorRemoved(TUIO::TuioCursor *) override { calls.append("cursorRemoved"); }
    void frameCommitted(TUIO::TimeStamp) override { calls.append("frameCommitted"); }
    // Copies the fields into a Frame, so tests read stored values rather than the reference the
    // client passed in.
    void frameInfo(const TUIO::TuioFrameInfo &info) override
    {
        calls.append("frameInfo");
        frames.push_back(
            {info.source, info.frameNumber, info.cursorProfile, info.timeTagUs, info.arrivalUs, info.arrivalWallUs});
    }

    // Logs no name of its own. Instead it records calls.size(), the position the next call will
    // take, so frameValueHoldsEveryChange() can check that frameInfo came just before it and
    // frameCommitted comes next.
    void committedFrame(const TUIO::TuioFrame &frame) override
    {
        // Where it came among the other calls: checked against them after.
        valueAt.push_back(calls.size());
        // Indexed by the change kind's integer value, so the entries must stay in the order added,
        // updated, removed for the expected strings to match.
        static const char *const kinds[] = {"added", "updated", "removed"};
        QStringList changes;
        for (const TUIO::TuioChange &change : frame.changes) {
            // A removed entity is still there to read, and says it is removed.
            const bool removed = change.entity->state() == TUIO::EntityState::Removed;
            // One change reads, for example, "removed 5 (removed)": the kind, the session id, and
            // a mark when the entity's own state is Removed.
            changes.append(QStringLiteral("%1 %2%3")
                               .arg(kinds[int(change.kind)])
                               .arg(change.entity->sessionId())
                               .arg(removed ? " (removed)" : ""));
        }
        values.append(QStringLiteral("%1 %2 #%3 at %4: %5")
                          .arg(QString::fromStdString(frame.source))
                          .arg(TUIO::addressOf(frame.profile))
                          .arg(frame.frameNumber)
                          .arg(frame.arrivalUs)
                          .arg(changes.join(", ")));
    }

    // Logs every message the client read, as "source profile command ... at arrival". The profile
    // is written as an integer: 0 for the cursor messages and 1 for the object message in
    // messagesAsRead().
    void messageRead(const TUIO::TuioMessageInfo &info) override
    {
        using Command = TUIO::TuioMessageInfo::Command;
        QString line = QString::fromStdString(info.source) + ' ' + QString::number(int(info.profile)) + ' ';
        switch (info.command) {
        case Command::Set:
            // A set is written as session id, x, y and x speed; a set sent without speeds shows 0
            // for the x speed.
            line += QStringLiteral("set %1 %2 %3 %4").arg(info.sessionId).arg(info.x).arg(info.y).arg(info.xSpeed);
            break;
        case Command::Alive:
            line += QStringLiteral("alive");
            for (std::int32_t id : info.aliveIds)
                line += ' ' + QString::number(id);
            break;
        case Command::Frame:
            line += QStringLiteral("fseq %1").arg(info.frameNumber);
            break;
        case Command::Source:
            // The source message prints the sender's endpoint; the name it carried appears at the
            // start of the line, as info.source.
            line += QStringLiteral("source from %1").arg(QString::fromStdString(info.sender.toString()));
            break;
        }
        messages.append(line + QStringLiteral(" at %1").arg(info.arrivalUs));
    }

    // calls holds every callback name in order, messages one line per message read, frames one
    // copy per frameInfo, and values with valueAt one entry per committed frame and the position
    // where it fell.
    QStringList calls;
    QStringList messages;
    std::vector<Frame> frames;
    QStringList values;
    std::vector<qsizetype> valueAt;
};

// Microseconds since the epoch of the given std::chrono clock, used to bracket the client's
// arrival stamps.
template<typename Clock>
std::int64_t microsecondsNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

} // namespace

using Write = std::function<void(TuioFrameWriter &)>;

// Lets QTest data columns hold optional time tags and Write callbacks.
Q_DECLARE_METATYPE(std::optional<std::int64_t>)
Q_DECLARE_METATYPE(Write)

class TestTuioFrameInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void timeTagInMicroseconds_data();
    void timeTagInMicroseconds();
    void frameTimeTag_data();
    void frameTimeTag();
    void everyFrameJustBeforeItsCommit();
    void arrivalTimes();
    void frameValueHoldsEveryChange();
    void messagesAsRead();

private:
    // Passes the arrival times explicitly, so the client reads no clock. The defaults 1 and 2
    // differ, so the steady and wall values cannot be mixed up unnoticed.
    void feed(const TuioFrameWriter &writer, std::int64_t arrivalUs = 1, std::int64_t arrivalWallUs = 2)
    {
        m_client->onPacket(writer.data(), int(writer.size()), arrivalUs, arrivalWallUs);
    }

    // Declared before m_client, so it is destroyed after the client: the client never outlives the
    // listener it was given.
    InfoListener m_listener;
    std::unique_ptr<TUIO::TuioClient> m_client;
};

// The listener lives as long as the test object, so its logs are cleared here. The client is made
// anew, so no sources, entities or frame numbers carry over from one test to the next.
void TestTuioFrameInfo::init()
{
    FakeClock::install();
    m_listener.calls.clear();
    m_listener.frames.clear();
    m_listener.values.clear();
    m_listener.valueAt.clear();
    m_listener.messages.clear();
    m_client = std::make_unique<TUIO::TuioClient>();
    m_client->addListener(&m_listener);
}

void TestTuioFrameInfo::timeTagInMicroseconds_data()
{
    QTest::addColumn<quint64>("tag");
    QTest::addColumn<std::optional<std::int64_t>>("expected");

    const std::int64_t someDayUs = someDayUnixSeconds * microsecondsPerSecond;
    // Tag 1 is the OSC value for "immediately" and carries no time, so there is no microsecond
    // value.
    QTest::addRow("immediately") << quint64{1} << std::optional<std::int64_t>();
    // NTP seconds equal to the epoch offset are the Unix epoch itself, 0 us.
    QTest::addRow("the Unix epoch") << quint64{timeTag(ntpEpochOffsetSeconds, 0)} << std::optional<std::int64_t>(0);
    QTest::addRow("a day in 2026") << quint64{timeTag(someDayNtpSeconds, 0)} << std::optional(someDayUs);
    // A fraction of 2^31 out of 2^32 is exactly 500000 us.
    QTest::addRow("half a second") << quint64{timeTag(someDayNtpSeconds, 0x80000000U)}
                                   << std::optional(someDayUs + 500'000);
    // 2147 / 2^32 s is 0.49989 us, 2148 / 2^32 s is 0.50012 us.
    QTest::addRow("just below half a microsecond rounds down") << quint64{timeTag(someDayNtpSeconds, 2147)}
                                                               << std::optional(someDayUs);
    QTest::addRow("just above half a microsecond rounds up") << quint64{timeTag(someDayNtpSeconds, 2148)}
                                                             << std::optional(someDayUs + 1);
    // (2^32 - 1) / 2^32 s is about 999999.9998 us. It rounds to a whole second, which carries into
    // the seconds.
    QTest::addRow("the largest fraction rounds into the next second")
        << quint64{timeTag(someDayNtpSeconds, 0xFFFFFFFFU)} << std::optional(someDayUs + microsecondsPerSecond);
    // NTP second 0 lies before the Unix epoch, so the result is negative: minus the offset in
    // microseconds.
    QTest::addRow("before 1970") << quint64{timeTag(0, 0)}
                                 << std::optional(-std::int64_t{ntpEpochOffsetSeconds} * microsecondsPerSecond);
    // Tag 2 is second 0 with a fraction of 2, about 0.0005 us, which rounds to the same value as
    // second 0. Only tag 1 means immediately.
    QTest::addRow("the time tag just after immediately") << quint64{2} << std::optional(std::int64_t{-2'208'988'800'000'000});
}

void TestTuioFrameInfo::timeTagInMicroseconds()
{
    QFETCH(quint64, tag);
    QFETCH(std::optional<std::int64_t>, expected);
    // Comparing the optionals checks both whether a value is present and what it is.
    QCOMPARE(TUIO::unixMicrosecondsOf(tag), expected);
}

void TestTuioFrameInfo::frameTimeTag_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<QList<std::optional<std::int64_t>>>("timeTags"); // of the frames, in commit order

    constexpr auto cursor = TuioProfile::Cursor2D;
    constexpr auto object = TuioProfile::Object2D;
    const std::uint64_t early = timeTag(someDayNtpSeconds, 0);
    // One and a quarter seconds after early: 0x40000000 is 2^30 out of 2^32, which is 250000 us,
    // matching lateUs.
    const std::uint64_t late = timeTag(someDayNtpSeconds + 1, 0x40000000U);
    const std::optional<std::int64_t> earlyUs = someDayUnixSeconds * microsecondsPerSecond;
    const std::optional<std::int64_t> lateUs = (someDayUnixSeconds + 1) * microsecondsPerSecond + 250'000;
    const std::optional<std::int64_t> none;

    QTest::addRow("a bundle with a time") << Write([=](TuioFrameWriter &w) {
        w.beginBundle(early).alive(cursor, {1}).cursorSet(1, 0.5F, 0.5F).fseq(cursor, 1).endBundle();
    }) << QList{earlyUs};
    QTest::addRow("immediately") << Write([=](TuioFrameWriter &w) {
        w.beginBundle().alive(cursor, {1}).cursorSet(1, 0.5F, 0.5F).fseq(cursor, 1).endBundle();
    }) << QList{none};
    // A message outside any bundle has no time tag, so its frame gets none.
    QTest::addRow("a bare message") << Write([=](TuioFrameWriter &w) { w.fseq(cursor, 1); }) << QList{none};
    // The inner bundle's frame carries the inner tag. Once that bundle ends, the object frame in
    // the outer bundle carries the outer tag again.
    QTest::addRow("a nested bundle's own time, then the enclosing one's again") << Write([=](TuioFrameWriter &w) {
        w.beginBundle(early)
            .beginBundle(late)
            .alive(cursor, {1})
            .fseq(cursor, 1)
            .endBundle()
            .alive(object, {})
            .fseq(object, 1)
            .endBundle();
    }) << QList{lateUs, earlyUs};
    // An immediate inner bundle does not inherit the outer time: its frame has none, while the
    // frame after it in the outer bundle has the outer time.
    QTest::addRow("an immediate bundle inside a timed one") << Write([=](TuioFrameWriter &w) {
        w.beginBundle(early).beginBundle().fseq(cursor, 1).endBundle().fseq(object, 1).endBundle();
    }) << QList{none, earlyUs};
}

void TestTuioFrameInfo::frameTimeTag()
{
    QFETCH(Write, write);
    QFETCH(QList<std::optional<std::int64_t>>, timeTags);

    TuioFrameWriter writer;
    // Builds the datagram with the row's callback, then feeds it with the fixed arrival times.
    write(writer);
    feed(writer);
    QList<std::optional<std::int64_t>> seen;
    // There is one entry per frameInfo, so the list is in commit order.
    for (const Frame &frame : m_listener.frames)
        seen.append(frame.timeTagUs);
    QCOMPARE(seen, timeTags);
}

void TestTuioFrameInfo::everyFrameJustBeforeItsCommit()
{
    constexpr auto cursor = TuioProfile::Cursor2D;
    constexpr auto object = TuioProfile::Object2D;
    TuioFrameWriter writer;
    // One datagram holding a cursor frame numbered 17 and an object frame numbered 9.
    writer.beginBundle().alive(cursor, {4}).cursorSet(4, 0.5F, 0.5F).fseq(cursor, 17);
    writer.alive(object, {}).fseq(object, 9).endBundle();
    m_client->onPacket(writer.data(), int(writer.size()), datagram::Endpoint{0x0A000001, 4000});
    writer.clear();
    // A second, named source. Its empty alive list removes nothing of the first source's cursor 4,
    // so no cursorRemoved is logged.
    writer.beginBundle().source(cursor, "left@table").alive(cursor, {}).fseq(cursor, 3).endBundle();
    m_client->onPacket(writer.data(), int(writer.size()), datagram::Endpoint{0x0A000001, 4000});
    // A late frame is no frame: nothing is said of it.
    writer.clear();
    // Frame 2 after frame 3 of the same named source is late, so it gets neither frameInfo nor
    // frameCommitted.
    writer.beginBundle().source(cursor, "left@table").fseq(cursor, 2).endBundle();
    m_client->onPacket(writer.data(), int(writer.size()), datagram::Endpoint{0x0A000001, 4000});

    // There is one frameInfo before each of the three frameCommitted calls, and the cursor's add
    // comes before the first frameInfo.
    QCOMPARE(m_listener.calls, (QStringList{"cursorAdded", "frameInfo", "frameCommitted", "frameInfo",
                                            "frameCommitted", "frameInfo", "frameCommitted"}));
    QCOMPARE(m_listener.frames.size(), std::size_t{3});
    QCOMPARE(m_listener.frames[0].source, std::string("10.0.0.1:4000"));
    QCOMPARE(m_listener.frames[0].frameNumber, 17);
    QVERIFY(m_listener.frames[0].cursorProfile);
    QCOMPARE(m_listener.frames[1].frameNumber, 9);
    QVERIFY(!m_listener.frames[1].cursorProfile);
    QCOMPARE(m_listener.frames[2].source, std::string("left@table"));
    QCOMPARE(m_listener.frames[2].frameNumber, 3);
}

void TestTuioFrameInfo::arrivalTimes()
{
    // A recording's times are passed on as they are, for every frame of the datagram.
    TuioFrameWriter writer;
    writer.beginBundle().fseq(TuioProfile::Cursor2D, 1).fseq(TuioProfile::Object2D, 1).endBundle();
    // The second value is wall-clock microseconds. Both values reach both frames of the bundle
    // unchanged.
    feed(writer, 123'456'789, 1'797'292'800'000'001);
    QCOMPARE(m_listener.frames.size(), std::size_t{2});
    for (const Frame &frame : m_listener.frames) {
        QCOMPARE(frame.arrivalUs, std::int64_t{123'456'789});
        QCOMPARE(frame.arrivalWallUs, std::int64_t{1'797'292'800'000'001});
    }

    // Without given times, from a sender or not, the datagram arrives now, on the clock arrivals are stamped with.
    for (const bool fromSender : {false, true}) {
        m_listener.frames.clear();
        writer.clear();
        writer.fseq(TuioProfile::Cursor2D, 2);
        // Reading each clock before and after the call brackets whatever time the client stamps.
        const std::int64_t steadyBefore = datagram::ArrivalClock::steadyUs();
        const std::int64_t wallBefore = microsecondsNow<std::chrono::system_clock>();
        // Both onPacket overloads without arrival times read the clocks themselves.
        if (fromSender)
            m_client->onPacket(writer.data(), int(writer.size()), datagram::Endpoint{0x7F000001, 5000});
        else
            m_client->onPacket(writer.data(), int(writer.size()));
        const std::int64_t steadyAfter = datagram::ArrivalClock::steadyUs();
        const std::int64_t wallAfter = microsecondsNow<std::chrono::system_clock>();
        QCOMPARE(m_listener.frames.size(), std::size_t{1});
        const Frame &frame = m_listener.frames.front();
        QVERIFY(frame.arrivalUs >= steadyBefore && frame.arrivalUs <= steadyAfter);
        QVERIFY(frame.arrivalWallUs >= wallBefore && frame.arrivalWallUs <= wallAfter);
    }
}

void TestTuioFrameInfo::frameValueHoldsEveryChange()
{
    constexpr auto cursor = TuioProfile::Cursor2D;
    constexpr auto object = TuioProfile::Object2D;
    constexpr auto blob = TuioProfile::Blob2D;
    TuioFrameWriter writer;
    // The first datagram holds three profiles, each with its own frame; blob 4 shares its session
    // id with cursor 4.
    writer.beginBundle().alive(cursor, {4, 5}).cursorSet(4, 0.5F, 0.5F).cursorSet(5, 0.2F, 0.2F).fseq(cursor, 1);
    writer.alive(object, {7}).objectSet(7, 12, 0.3F, 0.3F, 1.0F).fseq(object, 1);
    writer.alive(blob, {4}).blobSet(4, 0.5F, 0.5F, 0.0F, 0.1F, 0.1F, 0.01F).fseq(blob, 1).endBundle();
    feed(writer, 1000);
    writer.clear();
    // One cursor moves and one lifts; the object's frame changes nothing and is a frame all the same.
    writer.beginBundle().alive(cursor, {4}).cursorSet(4, 0.6F, 0.5F).fseq(cursor, 2);
    // The object's set repeats its last values, so its frame value has an empty change list.
    writer.alive(object, {7}).objectSet(7, 12, 0.3F, 0.3F, 1.0F).fseq(object, 2).endBundle();
    feed(writer, 2000);

    QCOMPARE(m_listener.values,
             (QStringList{"0.0.0.0:0 /tuio/2Dcur #1 at 1000: added 4, added 5",
                          "0.0.0.0:0 /tuio/2Dobj #1 at 1000: added 7",
                          "0.0.0.0:0 /tuio/2Dblb #1 at 1000: added 4",
                          "0.0.0.0:0 /tuio/2Dcur #2 at 2000: updated 4, removed 5 (removed)",
                          "0.0.0.0:0 /tuio/2Dobj #2 at 2000: "}));
    // Between the frame's info and its commit, after every operation of its own.
    QCOMPARE(m_listener.calls.mid(0, 4), (QStringList{"cursorAdded", "cursorAdded", "frameInfo", "frameCommitted"}));
    // Each value recorded calls.size() before anything else was appended. So the call just before
    // it must be frameInfo and the call at its index frameCommitted. value() returns an empty
    // string for an index out of range, which fails the compare instead of reading past the list.
    for (const qsizetype at : m_listener.valueAt) {
        QCOMPARE(m_listener.calls.value(at - 1), QStringLiteral("frameInfo"));
        QCOMPARE(m_listener.calls.value(at), QStringLiteral("frameCommitted"));
    }
}

void TestTuioFrameInfo::messagesAsRead()
{
    // What the frame rules keep from the listeners is still told as read: a "set" that changes nothing, the
    // records of a late frame, a "set" for an id no "alive" lists. A message that cannot be read is not told.
    constexpr auto cursor = TuioProfile::Cursor2D;
    const TUIO::Endpoint sender{0x0A000001, 4000};
    TuioFrameWriter writer;
    // Frame 10 arrives at 100 us; its source, alive, set and fseq messages are each told in the
    // order they were read.
    writer.beginBundle().source(cursor, "pad").alive(cursor, {4}).cursorSet(4, 0.5F, 0.25F, 1.5F).fseq(cursor, 10);
    writer.endBundle();
    m_client->onPacket(writer.data(), int(writer.size()), sender, 100, 0);
    writer.clear();
    // Session 4's set repeats frame 10's values, and session 7 is not in the alive list; both sets
    // are still told.
    writer.beginBundle().source(cursor, "pad").alive(cursor, {4}).cursorSet(4, 0.5F, 0.25F, 1.5F);
    writer.cursorSet(7, 0.75F, 0.5F).fseq(cursor, 11).endBundle();
    m_client->onPacket(writer.data(), int(writer.size()), sender, 200, 0);
    writer.clear();
    // Frame 9 is late after frame 11 and this datagram names no source, yet its records are told
    // under the name "pad".
    writer.beginBundle().cursorSet(4, 0.125F, 0.25F).fseq(cursor, 9).endBundle();
    m_client->onPacket(writer.data(), int(writer.size()), sender, 300, 0);
    writer.clear();
    writer.beginBundle();
    // Only the object alive list that follows reaches messageRead, with profile 1 and still under
    // the name "pad".
    writer.stream() << osc::BeginMessage("/tuio/2Dcur") << "set" << 4 << osc::EndMessage; // its position missing
    writer.alive(TuioProfile::Object2D, {}).endBundle();
    m_client->onPacket(writer.data(), int(writer.size()), sender, 400, 0);

    QCOMPARE(m_listener.messages, (QStringList{
                                      "pad 0 source from 10.0.0.1:4000 at 100",
                                      "pad 0 alive 4 at 100",
                                      "pad 0 set 4 0.5 0.25 1.5 at 100",
                                      "pad 0 fseq 10 at 100",
                                      "pad 0 source from 10.0.0.1:4000 at 200",
                                      "pad 0 alive 4 at 200",
                                      "pad 0 set 4 0.5 0.25 1.5 at 200",
                                      "pad 0 set 7 0.75 0.5 0 at 200",
                                      "pad 0 fseq 11 at 200",
                                      "pad 0 set 4 0.125 0.25 0 at 300",
                                      "pad 0 fseq 9 at 300",
                                      "pad 1 alive at 400",
                                  }));
}

QTEST_GUILESS_MAIN(TestTuioFrameInfo)
#include "tst_tuioframeinfo.moc"
