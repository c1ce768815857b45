// How the canvas repaints what it shows over its image: the touch and mouse labels and the gesture readout.
// After any input, what the incremental repaints leave on the widget must be what a full repaint draws; once
// everything shown stands whole, the canvas asks for no further repaint; and a label laid out once and drawn
// again is drawn to the pixel as drawText draws it.
#include "canvas/CanvasTestSupport.h"
#include "canvas/QPaintWidget.h"

#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int canvasWidthPx = 575;
constexpr int canvasHeightPx = 454;
constexpr int settleMs = 40; // two refreshes at 60 Hz, and some
constexpr int settleLimitMs = 5000;
constexpr qint64 timerSlackUs = 50000;

using Step = std::function<void(QPaintWidget &)>;

// The readout the steps report to: the recognition on the canvas under test.
GestureReadout *readoutUnderTest = nullptr;

Step press(int id, double x, double y)
{
    return [=](QPaintWidget &canvas) { canvas.touchPressed(id, x, y); };
}

Step move(int id, double x, double y)
{
    return [=](QPaintWidget &canvas) { canvas.touchMoved(id, x, y); };
}

Step release(int id)
{
    return [=](QPaintWidget &canvas) { canvas.touchReleased(id); };
}

Step mousePress(QPoint at)
{
    return [=](QPaintWidget &canvas) { QTest::mousePress(&canvas, Qt::LeftButton, {}, at); };
}

Step mouseMove(QPoint to)
{
    return [=](QPaintWidget &canvas) { QTest::mouseMove(&canvas, to); };
}

Step mouseRelease(QPoint at)
{
    return [=](QPaintWidget &canvas) { QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at); };
}

// Every touch in ids moves to its place in to, all in one frame.
Step moveTogether(const QList<int> &ids, const QList<QPointF> &to)
{
    return [=](QPaintWidget &canvas) {
        TouchFrame frame;
        for (qsizetype i = 0; i < ids.size(); ++i)
            frame.changes.push_back({TouchInputKind::TouchMove, ids.at(i), to.at(i).x(), to.at(i).y()});
        canvas.postTouchFrame(std::move(frame));
    };
}

Step relabel(const QString &label)
{
    return [=](QPaintWidget &canvas) { canvas.setTouchLabel(label); };
}

Step reportTap()
{
    return [](QPaintWidget &) { readoutUnderTest->onGestureResult(GestureKind::Tap, GestureResult{}); };
}

Step clearReadout()
{
    return [](QPaintWidget &) { readoutUnderTest->clearGestureText(); };
}

// Until nothing is left to paint: neither a paint waiting for the display's refresh, nor a repaint asked for
// during a paint, which the window system may hold back by a few milliseconds.
void settle(QPaintWidget &canvas)
{
    const QDeadlineTimer limit(settleLimitMs);
    // The frames posted are taken first: on a slow build their paint may not be asked for within one wait.
    QCoreApplication::sendPostedEvents(&canvas);
    do {
        QTest::qWait(settleMs);
    } while (canvas.isPaintWaiting() && !limit.hasExpired());
}

// Long enough since the last paint that the next frame may be painted at once.
void waitOutTheRefresh(const QPaintWidget &canvas)
{
    QTest::qWait(int(canvas.refreshIntervalUs() / 1000) + 2);
}

// What the widget shows now, as its incremental paints left it.
QImage onScreen(QPaintWidget &canvas)
{
    return canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// What a paint of the whole widget draws.
QImage fullyRepainted(QPaintWidget &canvas)
{
    return CanvasTest::grabbed(canvas, canvas.rect());
}

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QObject *watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestCanvasRepaint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void incrementalPaintsShowWhatAFullPaintDraws_data();
    void incrementalPaintsShowWhatAFullPaintDraws();
    void paintsPerInput_data();
    void paintsPerInput();
    void framePaintedBeforeTheLoopTurns_data();
    void framePaintedBeforeTheLoopTurns();
    void labelsDrawnAsDrawTextDraws_data();
    void labelsDrawnAsDrawTextDraws();

private:
    std::unique_ptr<QPaintWidget> m_canvas;
    std::unique_ptr<CanvasTest::Recognition> m_recognition;
};

void TestCanvasRepaint::init()
{
    m_canvas = std::make_unique<QPaintWidget>();
    m_recognition = std::make_unique<CanvasTest::Recognition>(*m_canvas);
    readoutUnderTest = &m_recognition->readout();
    m_canvas->resize(canvasWidthPx, canvasHeightPx);
    m_canvas->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_canvas.get()));
    settle(*m_canvas);
}

void TestCanvasRepaint::cleanup()
{
    m_recognition.reset();
    m_canvas.reset();
}

void TestCanvasRepaint::incrementalPaintsShowWhatAFullPaintDraws_data()
{
    QTest::addColumn<QList<Step>>("steps");

    QTest::newRow("touch moves right") << QList<Step>{press(0, 0.3, 0.3), move(0, 0.34, 0.3), move(0, 0.38, 0.31)};
    QTest::newRow("touch moves left and up") << QList<Step>{press(1, 0.5, 0.5), move(1, 0.47, 0.46)};
    QTest::newRow("touch jumps across the canvas") << QList<Step>{press(0, 0.1, 0.1), move(0, 0.8, 0.9)};
    QTest::newRow("touch lifted") << QList<Step>{press(0, 0.4, 0.4), move(0, 0.42, 0.4), release(0)};
    QTest::newRow("touch pressed again elsewhere") << QList<Step>{press(0, 0.3, 0.3), press(0, 0.6, 0.7)};
    QTest::newRow("one of two touches lifted")
        << QList<Step>{press(0, 0.2, 0.2), press(1, 0.22, 0.21), move(0, 0.25, 0.2), release(1)};
    QTest::newRow("touches moving together")
        << QList<Step>{press(0, 0.2, 0.3), press(1, 0.5, 0.6), press(2, 0.8, 0.1),
                       moveTogether({0, 1, 2}, {{0.22, 0.31}, {0.47, 0.62}, {0.8, 0.15}}),
                       moveTogether({2, 0}, {{0.7, 0.2}, {0.25, 0.3}})};
    QTest::newRow("labels overlap and part") << QList<Step>{press(0, 0.5, 0.5), press(1, 0.51, 0.5),
                                                            move(1, 0.6, 0.5), move(0, 0.62, 0.5)};
    QTest::newRow("label partly off the canvas") << QList<Step>{press(0, 0.95, 0.01), move(0, 0.9, 0.02)};
    QTest::newRow("mouse stroke") << QList<Step>{mousePress({100, 100}), mouseMove({140, 120}),
                                                 mouseMove({90, 80}), mouseRelease({90, 80})};
    QTest::newRow("label renamed while shown")
        << QList<Step>{press(0, 0.3, 0.6), relabel(QStringLiteral("TUIO Cursor"))};
    QTest::newRow("readout shown and cleared") << QList<Step>{reportTap(), clearReadout()};
    QTest::newRow("readout over a moving touch")
        << QList<Step>{press(0, 0.05, 0.95), reportTap(), move(0, 0.1, 0.93), clearReadout()};
}

void TestCanvasRepaint::incrementalPaintsShowWhatAFullPaintDraws()
{
    QFETCH(QList<Step>, steps);
    for (int i = 0; i < steps.size(); ++i) {
        steps[i](*m_canvas);
        settle(*m_canvas);
        QImage shown = onScreen(*m_canvas);
        QCOMPARE(shown.size(), m_canvas->size());
        // A loaded machine may deliver the paint a moment late; a region left unpainted stays wrong however
        // long one waits, so waiting a little longer cannot hide the fault this looks for.
        const QDeadlineTimer lateLimit(settleLimitMs);
        while (shown != fullyRepainted(*m_canvas) && !lateLimit.hasExpired()) {
            QTest::qWait(settleMs);
            shown = onScreen(*m_canvas);
        }
        if (shown != fullyRepainted(*m_canvas))
            QFAIL(qPrintable(QStringLiteral("after step %1 the widget shows something else").arg(i + 1)));
    }
}

void TestCanvasRepaint::paintsPerInput_data()
{
    QTest::addColumn<QList<Step>>("before");
    QTest::addColumn<Step>("input");
    QTest::addColumn<int>("paints");

    // A label shown whole stays as it is: nothing more to paint, however long the touch is held.
    QTest::newRow("touch held") << QList<Step>{press(0, 0.3, 0.3)} << Step([](QPaintWidget &) {}) << 0;
    QTest::newRow("mouse held") << QList<Step>{mousePress({200, 200})} << Step([](QPaintWidget &) {}) << 0;
    QTest::newRow("readout shown") << QList<Step>{reportTap()} << Step([](QPaintWidget &) {}) << 0;
    // The same readout line again draws the same pixels.
    QTest::newRow("readout reported again") << QList<Step>{reportTap()} << reportTap() << 0;
    // A move repaints the segment and the label's old and new place in one paint.
    QTest::newRow("touch moved") << QList<Step>{press(0, 0.3, 0.3)} << move(0, 0.32, 0.31) << 1;
    const QList<Step> tenTouchesDown = {press(0, 0.1, 0.2), press(1, 0.2, 0.2), press(2, 0.3, 0.2),
                                        press(3, 0.4, 0.2), press(4, 0.5, 0.2), press(5, 0.6, 0.2),
                                        press(6, 0.7, 0.2), press(7, 0.8, 0.2), press(8, 0.1, 0.6),
                                        press(9, 0.2, 0.6)};
    QTest::newRow("one of ten touches moved") << tenTouchesDown << move(4, 0.51, 0.21) << 1;
    QTest::newRow("ten touches moved in one frame")
        << tenTouchesDown
        << moveTogether({0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                        {{0.11, 0.21}, {0.21, 0.21}, {0.31, 0.21}, {0.41, 0.21}, {0.51, 0.21}, {0.61, 0.21},
                         {0.71, 0.21}, {0.81, 0.21}, {0.11, 0.61}, {0.21, 0.61}})
        << 1;
    QTest::newRow("mouse moved") << QList<Step>{mousePress({200, 200})} << mouseMove({210, 204}) << 1;
    QTest::newRow("touch lifted") << QList<Step>{press(0, 0.3, 0.3)} << release(0) << 1;
    QTest::newRow("mouse released") << QList<Step>{mousePress({200, 200})} << mouseRelease({200, 200}) << 1;
}

void TestCanvasRepaint::paintsPerInput()
{
    QFETCH(QList<Step>, before);
    QFETCH(Step, input);
    QFETCH(int, paints);

    for (const Step &step : before)
        step(*m_canvas);
    settle(*m_canvas);
    PaintCounter counter(m_canvas.get());
    input(*m_canvas);
    settle(*m_canvas);
    QCOMPARE(counter.paints, paints);
}

void TestCanvasRepaint::framePaintedBeforeTheLoopTurns_data()
{
    QTest::addColumn<int>("framesQueued");
    QTest::addColumn<bool>("refreshOver"); // since the last paint
    QTest::addColumn<int>("paintsAtOnce");

    QTest::newRow("one frame") << 1 << true << 1;
    QTest::newRow("two frames queued") << 2 << true << 1;
    QTest::newRow("five frames queued") << 5 << true << 1;
    QTest::newRow("one frame within the refresh") << 1 << false << 0;
    QTest::newRow("five frames within the refresh") << 5 << false << 0;
}

// A frame with nothing queued behind it, a refresh of the display or more after the last paint, is painted
// while it is handled, without another turn of the event loop. Frames that queue up while the GUI thread is
// busy share one paint, made with the last of them; frames that come within a refresh share one paint at its
// end. Either way what the widget shows is then what a full paint draws.
void TestCanvasRepaint::framePaintedBeforeTheLoopTurns()
{
    QFETCH(int, framesQueued);
    QFETCH(bool, refreshOver);
    QFETCH(int, paintsAtOnce);

    press(0, 0.3, 0.3)(*m_canvas);
    press(1, 0.6, 0.5)(*m_canvas);
    settle(*m_canvas);
    if (refreshOver)
        waitOutTheRefresh(*m_canvas);
    else
        m_canvas->repaint(0, 0, 1, 1); // a paint just now
    PaintCounter counter(m_canvas.get());
    QElapsedTimer sincePosted;
    sincePosted.start();
    for (int i = 1; i <= framesQueued; ++i)
        moveTogether({0, 1}, {{0.3 + 0.02 * i, 0.3}, {0.6, 0.5 - 0.02 * i}})(*m_canvas);
    // Only the touch frames are delivered: a repaint left to an update request would not have run yet.
    QCoreApplication::sendPostedEvents(m_canvas.get(), QCustomTouchEvent::CustomTouchEventType);
    QCOMPARE(counter.paints, paintsAtOnce);
    QCOMPARE(m_canvas->isPaintWaiting(), paintsAtOnce == 0);
    // Held for the rest of the refresh at most, with a timer's slack on a busy machine: not until the next
    // frame, nor for longer than a person would call at once.
    while (counter.paints == 0 && sincePosted.elapsed() < settleLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    const qint64 paintedAfterUs = sincePosted.nsecsElapsed() / 1000;
    QVERIFY2(paintedAfterUs < m_canvas->refreshIntervalUs() + timerSlackUs,
             qPrintable(QStringLiteral("painted after %1 us").arg(paintedAfterUs)));
    settle(*m_canvas);
    QCOMPARE(counter.paints, 1);
    QCOMPARE(onScreen(*m_canvas), fullyRepainted(*m_canvas));
}

void TestCanvasRepaint::labelsDrawnAsDrawTextDraws_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("id");
    QTest::addColumn<QPoint>("at");

    // Texts of several lengths and digits at even and odd pixels; texts with a line break or a tab take
    // drawText's own path.
    const QStringList labels{QStringLiteral("Touch"), QStringLiteral("TUIO Cursor"), QStringLiteral("Two\nlines"),
                             QStringLiteral("Tab\tstop")};
    for (const QString &label : labels) {
        for (const int id : {0, 9, 19}) {
            const QPoint at(120 + 7 * id, 101 + 3 * id);
            QTest::addRow("%s %d", qPrintable(QString(label).replace(QLatin1Char('\n'), QLatin1Char(' '))), id)
                << label << id << at;
        }
    }
}

void TestCanvasRepaint::labelsDrawnAsDrawTextDraws()
{
    QFETCH(QString, label);
    QFETCH(int, id);
    QFETCH(QPoint, at);

    m_canvas->setTouchLabel(label);
    press(id, double(at.x()) / canvasWidthPx, double(at.y()) / canvasHeightPx)(*m_canvas);
    settle(*m_canvas);
    const QRect box(at + QPoint(8, -8), QSize(500, 16));
    const QString expected = label + QLatin1Char(' ') + QString::number(id + 1);
    // Twice: the first paint lays the text out, the second draws it from the kept layout.
    for (int paint = 0; paint < 2; ++paint) {
        const QImage reference = CanvasTest::renderedText(*m_canvas, expected, box);
        QVERIFY(!CanvasTest::isBlank(reference));
        QCOMPARE(CanvasTest::grabbedText(*m_canvas, box), reference);
    }
}

QTEST_MAIN(TestCanvasRepaint)
#include "tst_canvasrepaint.moc"
