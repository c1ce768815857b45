// The accuracy test in the real window, fed by a socketless TUIO client through the program's listener: a
// tracker that misplaces every touch by a known distortion is measured, the correction written, and a second
// window started with it puts every target's touch within a pixel of the target.

#include "app/AccuracyControl.h"
#include "app/AccuracyRun.h"
#include "app/AccuracyView.h"
#include "app/CommandLine.h"
#include "app/Scrivana.h"
#include "calibration/AccuracyTest.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"
#include "touch/TouchFrameObserver.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include "Distortion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using CalibrationTest::Distortion;

namespace {

// Time allowed beyond the rest time for a held touch to be taken, since timers and event delivery
// add delay.
constexpr std::int64_t restMarginMs = 150;
// Every target's position goes through this distortion: it misplaces the touches of the measuring
// run, and the corrected window must then put them back.
const Distortion tracker{0.975, 1.02, -1.2, QPointF(-0.01, 0.015), 0.03, 0.02};

// What the canvas hands its observers, after the listener's flips and correction.
struct FrameRecorder : TouchFrameObserver
{
    // This gathers the changes of every frame it sees; the caller clears it before each target.
    std::vector<TouchChange> changes;
    void touchFrame(const TouchFrame &frame) override
    {
        changes.insert(changes.end(), frame.changes.begin(), frame.changes.end());
    }
};

// Member order matters. The client is made first and handed to the window, which owns it from then
// on, and the raw pointer is kept only to feed it packets. The canvas is looked up among the
// window's children once the window exists.
struct Window
{
    TUIO::TuioClient *client;
    Scrivana window;
    QPaintWidget *canvas;
    int frameNumber = 1;

    explicit Window(const LaunchOptions &options)
        : client(new TUIO::TuioClient())
        , window(std::unique_ptr<TUIO::TuioClient>(client), nullptr, options)
        , canvas(window.findChild<QPaintWidget *>(QStringLiteral("paintWidget")))
    {
    }

    bool open()
    {
        // Full screen so that the canvas, and the accuracy view over it, take the screen size that
        // the targets are placed on.
        window.showFullScreen();
        return QTest::qWaitForWindowExposed(&window);
    }

    // One TUIO frame: a cursor at p, or none.
    void send(std::optional<QPointF> p)
    {
        TUIO::TuioFrameWriter frame;
        frame.beginBundle();
        if (p) {
            // A cursor alive with id 1 and set at p touches down or moves; an empty alive list
            // ends the cursor, which lifts the touch.
            frame.alive(TUIO::TuioProfile::Cursor2D, {1});
            frame.cursorSet(1, float(p->x()), float(p->y()));
        } else {
            frame.alive(TUIO::TuioProfile::Cursor2D, {});
        }
        // Each frame gets the next sequence number, and fseq closes the frame before the bundle
        // ends.
        frame.fseq(TUIO::TuioProfile::Cursor2D, frameNumber++).endBundle();
        const std::vector<char> bytes = frame.bytes();
        // The packet goes straight to the client, with no socket in between.
        client->onPacket(bytes.data(), static_cast<int>(bytes.size()));
        // Delivers the events posted to the canvas, so the frame has been handled before send
        // returns.
        QCoreApplication::sendPostedEvents(canvas);
    }
};

LaunchOptions parsed(const QStringList &arguments)
{
    // The program's name is put first, as on a real command line; a command line that does not
    // parse stops the whole test program.
    const CommandLine::Result r = CommandLine::parse(QStringList{"scrivana"} + arguments);
    if (!r.run)
        qFatal("%s", qPrintable(r.error));
    return r.options;
}

} // namespace

class TestAccuracyWindow : public QObject
{
    Q_OBJECT

private slots:
    void measuresAndCorrectsATracker();
    void escEndsEarlyAndCloses();
};

void TestAccuracyWindow::measuresAndCorrectsATracker()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString resultPath = dir.filePath(QStringLiteral("table.json"));
    const QString correctionPath = dir.filePath(QStringLiteral("table.correction.json"));

    QSize screenPx;
    {
        // This window ends with the block, before its result file is read and a second window is
        // opened.
        Window w(parsed({"--accuracy", resultPath, "--surface", "476.6x268.1"}));
        QVERIFY(w.open());
        AccuracyRun *run = w.window.accuracy().run();
        QVERIFY(run);
        QVERIFY(run->view().isVisible());
        // The view takes the canvas's size only once the window has settled full screen, so the
        // comparison is retried.
        QTRY_COMPARE(run->view().size(), w.canvas->size());
        screenPx = w.canvas->size();
        const AccuracyTest &test = run->test();
        for (int i = 0; i < test.targets().size(); ++i) {
            QCOMPARE(test.current(), i);
            w.send(tracker(test.targets()[i].target));
            // The touch is held until its target is taken, waiting at most the rest time plus the
            // margin.
            QTRY_COMPARE_WITH_TIMEOUT(test.targets()[i].taken.has_value(), true,
                                      int(AccuracyTest::restUs / 1000 + restMarginMs));
            // The touch is lifted before the next target is shown.
            w.send(std::nullopt);
        }
        QCOMPARE(test.phase(), AccuracyTest::Phase::Finished);
        QVERIFY(test.result().after.maxPx < 1.0);

        const QImage picture = w.window.grab().toImage();
        if (!qEnvironmentVariableIsEmpty("SCRIVANA_SAVE_PICTURES"))
            picture.save(qEnvironmentVariable("SCRIVANA_SAVE_PICTURES") + QStringLiteral("/accuracy-window.png"));
        QCOMPARE(picture.size(), screenPx);
    }

    // The result file: the targets, where they were reported, their errors and the correction.
    QFile resultFile(resultPath);
    QVERIFY(resultFile.open(QIODevice::ReadOnly));
    const QJsonObject result = QJsonDocument::fromJson(resultFile.readAll()).object();
    QCOMPARE(result.value("targets").toArray().size(), 20);
    QVERIFY(result.value("targets").toArray().first().toObject().contains("taken"));
    // The distortion was large enough to matter before the correction: over 1 mm at worst.
    QVERIFY(result.value("before").toObject().value("maxMm").toDouble() > 1.0);
    QVERIFY(result.value("correction").isObject());

    // Started with the correction, the window puts each target's misplaced touch back on the target.
    Window w(parsed({"--calibration", correctionPath}));
    QVERIFY(w.open());
    FrameRecorder frames;
    // The observer is removed before frames goes out of scope, which happens before the window
    // does, so the canvas never keeps a pointer to it after it is destroyed.
    w.canvas->touchFrames().addObserver(&frames);
    for (const AccuracyTarget &t : AccuracyTest::gridTargets({})) {
        frames.changes.clear();
        w.send(tracker(t.target));
        w.send(std::nullopt);
        // Each target gives one touch down and one touch up.
        QCOMPARE(frames.changes.size(), std::size_t(2));
        const TouchChange &down = frames.changes.front();
        QVERIFY2(CalibrationTest::pixelDistance(QPointF(down.x, down.y), t.target, QSizeF(screenPx)) < 1.0,
                 qPrintable(QStringLiteral("%1 %2 for %3 %4").arg(down.x).arg(down.y).arg(t.target.x()).arg(t.target.y())));
    }
    w.canvas->touchFrames().removeObserver(&frames);

    auto *status = w.canvas->findChild<TrackerStatusOverlay *>();
    QVERIFY(status);
    // The overlay has to be shown before its lines are read.
    status->setShown(true);
    // The overlay gives only the correction file's name, not its path.
    QVERIFY2(status->lines().contains(QStringLiteral("correction in use: table.correction.json")),
             qPrintable(status->lines().join('\n')));
}

void TestAccuracyWindow::escEndsEarlyAndCloses()
{
    QTemporaryDir dir;
    // With no options the window starts without a run; the result folder takes the results of runs
    // started with the key.
    Window w(LaunchOptions{});
    w.window.accuracy().setResultDirectory(dir.path());
    w.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QVERIFY(!w.window.accuracy().run());

    // The A key starts a run and turns the window full screen.
    QTest::keyClick(&w.window, Qt::Key_A);
    AccuracyRun *run = w.window.accuracy().run();
    QVERIFY(run);
    QTRY_VERIFY(w.window.isFullScreen());
    QCOMPARE(run->test().phase(), AccuracyTest::Phase::Showing);

    // The first Esc ends the test early and writes its result.
    QTest::keyClick(&w.window, Qt::Key_Escape);
    QCOMPARE(run->test().phase(), AccuracyTest::Phase::Finished);
    QVERIFY(run->test().result().endedEarly);
    // The result of a run started with the key goes to the result folder; nothing fitted, no correction.
    const QStringList written = QDir(dir.path()).entryList({QStringLiteral("scrivana-accuracy-*")}, QDir::Files);
    QCOMPARE(written.size(), 1);
    QVERIFY(written.first().endsWith(QStringLiteral(".json")));

    // A second Esc closes the finished run and leaves full screen.
    QTest::keyClick(&w.window, Qt::Key_Escape);
    QTRY_VERIFY(!w.window.accuracy().run());
    QTRY_VERIFY(!w.window.isFullScreen());
}

QTEST_MAIN(TestAccuracyWindow)
#include "tst_accuracywindow.moc"
