// The tracker status as text, the box that reads it only while shown, and the once-a-second trace.

#include "app/TrackerStatusTrace.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"

#include <QLoggingCategory>
#include <QtTest>

// Registers TrackerStatus with Qt's metatype system so that QTest::addColumn<TrackerStatus> and
// QFETCH can carry it through the data table of text().
Q_DECLARE_METATYPE(TrackerStatus)

namespace {

// Every counter gets a distinct nonzero value, so each number in the formatted lines can be traced
// to one field. The 59.94 frames per second comes out with one decimal as "59.9", and the ms since
// the last frame comes out as "last 16 ms ago".
TrackerStatus busyTracker()
{
    TrackerStatus status;
    status.sender = "10.0.0.21:50123";
    status.source = "tracker@table";
    status.framesPerSecond = 59.94;
    status.cursors = 3;
    status.objects = 1;
    status.lateFrames = 4;
    status.malformedDatagrams = 2;
    status.droppedSenderDatagrams = 7;
    status.droppedHere = 46;
    status.msSinceLastFrame = 16;
    return status;
}

} // namespace

class TestTrackerStatus : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void readsOnlyWhileShown();
    void traceOnlyWhenAskedFor();
};

// Each row pairs a status with the exact lines format must give. A default status gives "none yet"
// for sender and frames and zeros for every counter. The correction, forward and relay-loop lines
// appear only when their fields are set, and they come after the two "since start" lines.
void TestTrackerStatus::text_data()
{
    QTest::addColumn<TrackerStatus>("status");
    QTest::addColumn<QStringList>("lines");

    QTest::addRow("nothing yet") << TrackerStatus()
                                 << QStringList{"sender: none yet", "frames: none yet", "cursors down: 0, objects: 0",
                                                "since start: 0 late frames dropped, 0 malformed datagrams,",
                                                "    0 datagrams from senders not allowed, 0 dropped here"};
    QTest::addRow("busy tracker") << busyTracker()
                                  << QStringList{"sender: 10.0.0.21:50123, source \"tracker@table\"",
                                                 "frames: 59.9 per second, last 16 ms ago",
                                                 "cursors down: 3, objects: 1",
                                                 "since start: 4 late frames dropped, 2 malformed datagrams,",
                                                 "    7 datagrams from senders not allowed, 46 dropped here"};
    // With an empty source the sender line loses its ", source ..." part and keeps only the
    // address.
    TrackerStatus unnamed = busyTracker();
    unnamed.source.clear();
    QTest::addRow("no source name") << unnamed
                                    << QStringList{"sender: 10.0.0.21:50123", "frames: 59.9 per second, last 16 ms ago",
                                                   "cursors down: 3, objects: 1",
                                                   "since start: 4 late frames dropped, 2 malformed datagrams,",
                                                   "    7 datagrams from senders not allowed, 46 dropped here"};
    // A default status plus a correction name adds one line at the end and changes none of the
    // others.
    TrackerStatus corrected = TrackerStatus();
    corrected.correction = "table.correction.json";
    QTest::addRow("a correction in use")
        << corrected
        << QStringList{"sender: none yet", "frames: none yet", "cursors down: 0, objects: 0",
                       "since start: 0 late frames dropped, 0 malformed datagrams,",
                       "    0 datagrams from senders not allowed, 0 dropped here",
                       "correction in use: table.correction.json"};
    // Turning forwarding on adds the forward line with both forward counters. The row below reuses
    // this status.
    TrackerStatus relaying = busyTracker();
    relaying.forwarding = true;
    relaying.droppedForwards = 12;
    relaying.failedForwards = 3;
    QTest::addRow("forwarding") << relaying
                                << QStringList{"sender: 10.0.0.21:50123, source \"tracker@table\"",
                                               "frames: 59.9 per second, last 16 ms ago", "cursors down: 3, objects: 1",
                                               "since start: 4 late frames dropped, 2 malformed datagrams,",
                                               "    7 datagrams from senders not allowed, 46 dropped here",
                                               "forward dropped: 12 (buffer full), 3 refused or failed"};
    // With two trackers, each gets a sender line and a frames line of its own, in list order,
    // taken from its entry ({sender, source, fps, ms}). An empty source again drops the source
    // part. The client's own sender, source and 118 fps do not appear.
    TrackerStatus two = busyTracker();
    two.framesPerSecond = 118.0; // the client counts both
    two.trackers = {{"10.0.0.21:50123", "", 60.0, 3}, {"10.0.0.22:50124", "right", 59.0, 11}};
    QTest::addRow("two trackers") << two
                                  << QStringList{"sender: 10.0.0.21:50123", "frames: 60.0 per second, last 3 ms ago",
                                                 "sender: 10.0.0.22:50124, source \"right\"",
                                                 "frames: 59.0 per second, last 11 ms ago",
                                                 "cursors down: 3, objects: 1",
                                                 "since start: 4 late frames dropped, 2 malformed datagrams,",
                                                 "    7 datagrams from senders not allowed, 46 dropped here"};
    // With a single entry the text does not change to the entry's 60.0 fps and 3 ms. The client's
    // own sender, source and frame lines stay as in the "busy tracker" row.
    TrackerStatus one = busyTracker();
    one.trackers = {{"10.0.0.21:50123", "", 60.0, 3}};
    QTest::addRow("one tracker: the client's own lines")
        << one
        << QStringList{"sender: 10.0.0.21:50123, source \"tracker@table\"", "frames: 59.9 per second, last 16 ms ago",
                       "cursors down: 3, objects: 1", "since start: 4 late frames dropped, 2 malformed datagrams,",
                       "    7 datagrams from senders not allowed, 46 dropped here"};
    // Still holds forwarding with 12 dropped and 3 failed from the row above. A nonzero
    // relayEchoes adds the relay-loop line after the forward line.
    relaying.relayEchoes = 40;
    QTest::addRow("forwarding in a loop of relays")
        << relaying
        << QStringList{"sender: 10.0.0.21:50123, source \"tracker@table\"", "frames: 59.9 per second, last 16 ms ago",
                       "cursors down: 3, objects: 1", "since start: 4 late frames dropped, 2 malformed datagrams,",
                       "    7 datagrams from senders not allowed, 46 dropped here", "forward dropped: 12 (buffer full), 3 refused or failed",
                       "relay loop: 40 datagrams came back and were dropped"};
}

// Calls the static format directly, so the text is checked without a canvas or an overlay being
// shown.
void TestTrackerStatus::text()
{
    QFETCH(TrackerStatus, status);
    QFETCH(QStringList, lines);
    QCOMPARE(TrackerStatusOverlay::format(status), lines);
}

// Each call to the source function increments reads, so the test can count exactly when the box
// asks for a status.
void TestTrackerStatus::readsOnlyWhileShown()
{
    QPaintWidget canvas;
    canvas.resize(400, 300);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    int reads = 0;
    TrackerStatusOverlay box;
    canvas.addOverlay(&box);
    box.setSource([&reads] {
        ++reads;
        return busyTracker();
    });
    // While hidden, a repaint must not call the source. The box reports no reading and a null
    // area, so it takes no room on the canvas.
    canvas.repaint();
    QCOMPARE(reads, 0);
    QVERIFY(!box.isReading());
    QVERIFY(box.area().isNull());

    // Showing the box reads the source once at once. Its lines are then ready without waiting for
    // a paint or a timer.
    box.setShown(true);
    QCOMPARE(reads, 1);
    QVERIFY(box.isReading());
    QCOMPARE(box.lines(), TrackerStatusOverlay::format(busyTracker()));
    // The box fits its longest line.
    QVERIFY(box.area().width() > canvas.fontMetrics().horizontalAdvance(box.lines().last()));

    // Hiding stops the reading: a later repaint leaves the count at 1, and the canvas grabs blank
    // with nothing left of the box.
    box.setShown(false);
    QVERIFY(!box.isReading());
    canvas.repaint();
    QCOMPARE(reads, 1);
    QVERIFY(CanvasTest::isBlank(CanvasTest::grabbed(canvas, canvas.rect())));
}

// Whether the trace runs is settled when it is constructed, from the filter rules in force for the
// scrivana.tuio category at that moment.
void TestTrackerStatus::traceOnlyWhenAskedFor()
{
    const TrackerStatus status = busyTracker();
    {
        // With debug logging off for the category, the trace is built idle. The braces destroy it
        // before the rules change.
        QLoggingCategory::setFilterRules(QStringLiteral("scrivana.tuio.debug=false"));
        const TrackerStatusTrace quiet([&status] { return status; });
        QVERIFY(!quiet.isRunning());
    }
    // The rules are switched on before the recorder and the trace are made, so this trace is built
    // running.
    QLoggingCategory::setFilterRules(QStringLiteral("scrivana.tuio.debug=true"));
    CanvasTest::LogRecorder log("scrivana.tuio");
    TrackerStatusTrace trace([&status] { return status; });
    QVERIFY(trace.isRunning());
    // One write logs a single line: the category name, then the formatted status lines joined with
    // "; ".
    trace.write();
    QCOMPARE(log.lines, QStringList{"scrivana.tuio: " + TrackerStatusOverlay::format(status).join("; ")});
}

QTEST_MAIN(TestTrackerStatus)
#include "tst_trackerstatus.moc"
