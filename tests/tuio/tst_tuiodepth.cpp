// The 2.5D and 3D profiles: their entities reach the listeners as their 2D kinds, with z kept beside, and
// each profile's frames stand apart from the 2D profile's of the same source.

#include "FakeClock.h"
#include "OscBytes.h"
#include "RecordingListener.h"
#include "StreamCapture.h"
#include "TuioPacket.h"

#include "tuio/TuioClient.h"
#include "tuio/TuioFrame.h"

#include <QTest>

#include <iostream>
#include <memory>
#include <optional>

using TUIO::TuioProfile;

namespace {

// The z of the last entity a committed frame changed, read through its profile's own type.
class DepthListener : public RecordingListener
{
public:
    void committedFrame(const TUIO::TuioFrame &frame) override
    {
        for (const TUIO::TuioChange &change : frame.changes) {
            if (const auto z = zOf(frame.profile, change.entity))
                m_lastZ = *z;
        }
    }
    float lastZ() const { return m_lastZ; }

private:
    template<typename Entity>
    static std::optional<float> zAs(const TUIO::TuioContainer *entity)
    {
        const auto *depth = dynamic_cast<const Entity *>(entity);
        return depth ? std::optional<float>(depth->z()) : std::nullopt;
    }
    static std::optional<float> zOf(TuioProfile profile, const TUIO::TuioContainer *entity)
    {
        switch (profile) {
        case TuioProfile::Cursor25D:
            return zAs<TUIO::TuioCursor25D>(entity);
        case TuioProfile::Cursor3D:
            return zAs<TUIO::TuioCursor3D>(entity);
        case TuioProfile::Object25D:
            return zAs<TUIO::TuioObject25D>(entity);
        case TuioProfile::Object3D:
            return zAs<TUIO::TuioObject3D>(entity);
        case TuioProfile::Blob25D:
            return zAs<TUIO::TuioBlob25D>(entity);
        case TuioProfile::Blob3D:
            return zAs<TUIO::TuioBlob3D>(entity);
        default:
            return std::nullopt;
        }
    }
    float m_lastZ = -1.0F;
};

bool isObjectAddress(const QByteArray &address)
{
    return address.endsWith("obj");
}

// A set with the session id, the class id 7 for objects, then the floats.
QByteArray setMessage(const QByteArray &address, int sessionId, const QList<float> &floats)
{
    return TuioPacket::message(address.constData(), [&](osc::OutboundPacketStream &s) {
        s << "set" << osc::int32(sessionId);
        if (isObjectAddress(address))
            s << osc::int32(7);
        for (float value : floats)
            s << value;
    });
}

QByteArray aliveMessage(const QByteArray &address, const QList<int> &sessionIds)
{
    return TuioPacket::message(address.constData(), [&](osc::OutboundPacketStream &s) {
        s << "alive";
        for (int id : sessionIds)
            s << osc::int32(id);
    });
}

QByteArray fseqMessage(const QByteArray &address, int frameNumber)
{
    return TuioPacket::message(address.constData(), [frameNumber](auto &s) { s << "fseq" << osc::int32(frameNumber); });
}

// One frame of one profile: the set (when given), the alive list and the fseq.
QByteArray frame(const QByteArray &address, int frameNumber, const QList<int> &alive, const QByteArray &set = {})
{
    QList<QByteArray> elements;
    if (!set.isEmpty())
        elements.append(set);
    elements << aliveMessage(address, alive) << fseqMessage(address, frameNumber);
    return OscBytes::bundle(elements);
}

} // namespace

class TestTuioDepth : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void profilesReadAsTheir2DKind_data();
    void profilesReadAsTheir2DKind();
    void eachProfileKeepsItsOwnAliveList();
    void depthBlobOutlinesItsFinger();
    void faultyDepthSets_data();
    void faultyDepthSets();
    void customProfilesAreSkippedSilently();

private:
    void feed(const QByteArray &datagram) { m_client->onPacket(datagram.constData(), int(datagram.size())); }

    DepthListener m_listener;
    std::unique_ptr<TUIO::TuioClient> m_client;
};

void TestTuioDepth::init()
{
    FakeClock::install();
    m_listener.clear();
    m_client = std::make_unique<TUIO::TuioClient>();
    m_client->addListener(&m_listener);
}

void TestTuioDepth::profilesReadAsTheir2DKind_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QList<float>>("floats"); // after the session id (and class id)
    QTest::addColumn<QString>("added");
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("angle"); // objects and blobs
    QTest::addColumn<float>("width"); // blobs

    // x y z X Y Z m
    QTest::newRow("2.5D cursor") << QByteArray("/tuio/25Dcur") << QList<float>{0.25F, 0.75F, 0.125F, 0, 0, 0, 0}
                                 << "cursorAdded s5 f0" << 0.125F << 0.0F << 0.0F;
    QTest::newRow("3D cursor") << QByteArray("/tuio/3Dcur") << QList<float>{0.25F, 0.75F, 0.5F, 0, 0, 0, 0}
                               << "cursorAdded s5 f0" << 0.5F << 0.0F << 0.0F;
    // x y z a X Y Z A m r
    QTest::newRow("2.5D object") << QByteArray("/tuio/25Dobj")
                                 << QList<float>{0.25F, 0.75F, 0.125F, 1.5F, 0, 0, 0, 0, 0, 0} << "objectAdded s5 sym7"
                                 << 0.125F << 1.5F << 0.0F;
    // x y z a b c X Y Z A B C m r
    QTest::newRow("3D object") << QByteArray("/tuio/3Dobj")
                               << QList<float>{0.25F, 0.75F, 0.5F, 1.5F, 2.0F, 3.0F, 0, 0, 0, 0, 0, 0, 0, 0}
                               << "objectAdded s5 sym7" << 0.5F << 1.5F << 0.0F;
    // x y z a w h f X Y Z A m r
    QTest::newRow("2.5D blob") << QByteArray("/tuio/25Dblb")
                               << QList<float>{0.25F, 0.75F, 0.125F, 0.5F, 0.04F, 0.06F, 0.002F, 0, 0, 0, 0, 0, 0}
                               << "blobAdded s5 f-1" << 0.125F << 0.5F << 0.04F;
    // x y z a b c w h d v X Y Z A B C m r
    QTest::newRow("3D blob") << QByteArray("/tuio/3Dblb")
                             << QList<float>{0.25F, 0.75F, 0.5F, 0.5F, 2.0F, 3.0F, 0.04F, 0.06F, 0.1F, 0.0002F,
                                             0,     0,     0,    0,    0,    0,    0,     0}
                             << "blobAdded s5 f-1" << 0.5F << 0.5F << 0.04F;
}

void TestTuioDepth::profilesReadAsTheir2DKind()
{
    QFETCH(QByteArray, address);
    QFETCH(QList<float>, floats);
    QFETCH(QString, added);
    QFETCH(float, z);
    QFETCH(float, angle);
    QFETCH(float, width);

    StreamCapture errors(std::cerr);
    FakeClock::set(1000);
    feed(frame(address, 1, {5}, setMessage(address, 5, floats)));
    QCOMPARE(m_listener.log(), (QStringList{added, "frame 1000"}));
    QCOMPARE(m_listener.lastZ(), z);
    if (added.startsWith("cursor")) {
        QCOMPARE(m_listener.lastCursor()->x(), 0.25F);
        QCOMPARE(m_listener.lastCursor()->y(), 0.75F);
        QCOMPARE(m_client->status().cursors, 1);
    } else if (added.startsWith("object")) {
        QCOMPARE(m_listener.lastObject()->x(), 0.25F);
        QCOMPARE(m_listener.lastObject()->angle(), angle);
        QCOMPARE(m_client->status().objects, 1);
    } else {
        QCOMPARE(m_listener.lastBlob()->y(), 0.75F);
        QCOMPARE(m_listener.lastBlob()->angle(), angle);
        QCOMPARE(m_listener.lastBlob()->width(), width);
        QCOMPARE(m_listener.lastBlob()->height(), 0.06F);
    }

    // Lifted by its own profile's alive list.
    m_listener.clear();
    FakeClock::set(1050);
    feed(frame(address, 0, {}));
    QCOMPARE(m_listener.log().size(), 2);
    QVERIFY(m_listener.log().constFirst().contains("Removed s5"));
    QCOMPARE(errors.text(), QString());
}

void TestTuioDepth::eachProfileKeepsItsOwnAliveList()
{
    const QList<float> still{0, 0, 0, 0};
    feed(OscBytes::bundle({TuioPacket().cursorSet(5, 0.2F, 0.2F).cursorAlive({5}).cursorFrame(1).bundle(),
                           frame("/tuio/25Dcur", 1, {6}, setMessage("/tuio/25Dcur", 6, QList<float>{0.8F, 0.8F, 0.1F} + still))}));
    QCOMPARE(m_client->status().cursors, 2);
    QCOMPARE(m_client->cursors().size(), std::size_t{2}); // every finger, whatever its profile
    QCOMPARE(m_listener.addedFingerIds(), (QList<int>{0, 1}));

    // The hovering finger goes; the one on the surface stays.
    m_listener.clear();
    feed(frame("/tuio/25Dcur", 2, {}));
    QCOMPARE(m_listener.log(), (QStringList{"cursorRemoved s6 f1", "frame 0"}));
    QCOMPARE(m_client->cursors().size(), std::size_t{1});
    QCOMPARE(m_client->cursors().front().sessionId(), 5);
}

void TestTuioDepth::depthBlobOutlinesItsFinger()
{
    const QList<float> still{0, 0, 0, 0};
    feed(OscBytes::bundle(
        {frame("/tuio/3Dcur", 1, {4}, setMessage("/tuio/3Dcur", 4, QList<float>{0.3F, 0.3F, 0.2F} + still)),
         frame("/tuio/3Dblb", 1, {4},
               setMessage("/tuio/3Dblb", 4,
                          {0.3F, 0.3F, 0.2F, 0, 0, 0, 0.05F, 0.05F, 0.05F, 0.0001F, 0, 0, 0, 0, 0, 0, 0, 0}))}));
    const std::optional<TUIO::TuioBlob> blob = m_listener.lastBlob();
    QVERIFY(blob);
    QCOMPARE(blob->fingerId(), 0);
    // A 3D blob has no area of its own: its footprint stands in.
    QCOMPARE(blob->area(), 0.05F * 0.05F);
}

void TestTuioDepth::faultyDepthSets_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QList<float>>("floats");
    QTest::addColumn<QString>("line");

    QTest::newRow("2D arguments on the 2.5D address")
        << QByteArray("/tuio/25Dcur") << QList<float>{0.25F, 0.75F, 0, 0, 0}
        << "error parsing TUIO message: /tuio/25Dcur - missing argument\n";
    QTest::newRow("non-finite z") << QByteArray("/tuio/3Dcur") << QList<float>{0.25F, 0.75F, qInf(), 0, 0, 0, 0}
                                  << "error parsing TUIO message: /tuio/3Dcur - non-finite z\n";
    QTest::newRow("non-finite angle about another axis")
        << QByteArray("/tuio/3Dobj") << QList<float>{0.25F, 0.75F, 0.5F, 1.5F, qQNaN(), 0, 0, 0, 0, 0, 0, 0, 0, 0}
        << "error parsing TUIO message: /tuio/3Dobj - non-finite angle\n";
    QTest::newRow("non-finite volume")
        << QByteArray("/tuio/3Dblb")
        << QList<float>{0.25F, 0.75F, 0.5F, 0.5F, 0, 0, 0.04F, 0.06F, 0.1F, qInf(), 0, 0, 0, 0, 0, 0, 0, 0}
        << "error parsing TUIO message: /tuio/3Dblb - non-finite size\n";
}

void TestTuioDepth::faultyDepthSets()
{
    QFETCH(QByteArray, address);
    QFETCH(QList<float>, floats);
    QFETCH(QString, line);

    StreamCapture errors(std::cerr);
    feed(frame(address, 1, {5}, setMessage(address, 5, floats)));
    QCOMPARE(errors.text(), line);
    // The frame goes on without the refused set.
    QCOMPARE(m_listener.log(), (QStringList{"frame 0"}));
}

void TestTuioDepth::customProfilesAreSkippedSilently()
{
    StreamCapture errors(std::cerr);
    const QByteArray custom = TuioPacket::message("/tuio/_sxyPP", [](auto &s) {
        s << "set" << osc::int32(5) << 0.5F << 0.5F << "anything";
    });
    feed(OscBytes::bundle({custom, TuioPacket().cursorSet(5, 0.2F, 0.2F).cursorAlive({5}).cursorFrame(1).bundle()}));
    QCOMPARE(m_listener.log(), (QStringList{"cursorAdded s5 f0", "frame 0"}));
    QCOMPARE(errors.text(), QString());
}

QTEST_GUILESS_MAIN(TestTuioDepth)
#include "tst_tuiodepth.moc"
