/*
 * Tests the drawing canvas. The tests cover mouse and touch strokes and dots painted into its
 * image, labels and the gesture readout painted on the widget only, growth of the image on resize,
 * and how touches posted from any thread reach the GUI thread. Touch input goes through
 * touchPressed, touchMoved, touchReleased or postTouchFrame, which deliver frames asynchronously.
 * TouchRecorder sees each handled report, so tests wait on its count before checking pixels, logs
 * or engine state. Recognition ties a gesture session and its readout to the canvas, so tests can
 * read the engine's slots and drive the readout directly.
 */
#include "canvas/CanvasTestSupport.h"
#include "recognition/GestureSession.h"
#include "canvas/QCustomTouchEvent.h"
#include "canvas/QPaintWidget.h"
#include "gestures/GestureEngine.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using CanvasTest::LogRecorder;
using CanvasTest::TouchRecorder;

namespace {

constexpr QSize canvasSize(575, 454);
constexpr QSize hostSize(1100, 900); // room to resize the canvas inside its parent
// The margin added beyond the widget when the image is made or grown; the first showing gives 575
// + 128 by 454 + 128.
constexpr int reservePx = 128;
// Opaque white as QImage::pixel returns it for Format_RGB32, with the alpha byte set.
constexpr QRgb white = 0xffffffff;

// Names the three posting calls, so data rows can list them.
enum class Post { Press, Move, Release };

// Calls the posting operation, from whichever thread runs it.
void post(QPaintWidget &canvas, Post op, int id, double x, double y)
{
    switch (op) {
    case Post::Press:
        canvas.touchPressed(id, x, y);
        return;
    case Post::Move:
        canvas.touchMoved(id, x, y);
        return;
    case Post::Release:
        canvas.touchReleased(id);
        return;
    }
}

// The bounding box of the pixels in colour.
QRect pixelsOf(const QImage &image, QColor colour)
{
    // An empty QRect stays empty when no pixel matches; each match is united in as a 1 by 1
    // rectangle.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

// Counts only exact colour matches, so any blended edge pixels do not count.
int countOf(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour.rgb();
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Post)
using PostedTouch = QPair<Post, int>; // what was posted, and the touch id
Q_DECLARE_METATYPE(QList<PostedTouch>)
Q_DECLARE_METATYPE(TouchInputKind)
Q_DECLARE_METATYPE(QInputDevice::DeviceType)
Q_DECLARE_METATYPE(Qt::MouseButton)

class TestQPaintWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mouseDot_data();
    void mouseDot();
    void secondButtonDuringStrokeIsIgnored();
    void releaseWithoutStrokeDrawsNothing();
    void labels_data();
    void labels();
    void touchColours_data();
    void touchColours();
    void touchStroke();
    void moveWithoutPressStartsItsOwnStroke();
    void postedReports_data();
    void postedReports();
    void imageGrowth_data();
    void imageGrowth();
    void touchTrace_data();
    void touchTrace();
    void moveBacklogIsBounded();
    void fullBacklogKeepsPressesAndReleases();
    void frameHandledInOrder();
    void liftingAllFingersRestartsTheAverages_data();
    void liftingAllFingersRestartsTheAverages();
    void releaseEndsTheHeldReadout();
    void engineSlots_data();
    void engineSlots();
    void readoutPainting();
    void mouseEventsMadeOfTouchesDrawNothing_data();
    void mouseEventsMadeOfTouchesDrawNothing();
    void screenTouchDrawsOnce();
    void onlyTouchScreensDraw_data();
    void onlyTouchScreensDraw();

private:
    // Posts one report and waits until the canvas has handled it.
    void deliver(Post op, int id, double x = 0.0, double y = 0.0);

    // The host is the canvas's parent and owns it, so m_canvas is a plain pointer that is reset
    // with the host.
    std::unique_ptr<QWidget> m_host;
    QPaintWidget *m_canvas = nullptr;
    std::unique_ptr<TouchRecorder> m_recorder;
    std::unique_ptr<CanvasTest::Recognition> m_recognition;
};

void TestQPaintWidget::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(hostSize);
    m_canvas = new QPaintWidget(m_host.get());
    m_canvas->setGeometry(QRect(QPoint(0, 0), canvasSize));
    // The recorder and the recognition are attached before the window is shown, so no early report
    // is missed.
    m_recorder = std::make_unique<TouchRecorder>(m_canvas);
    m_recognition = std::make_unique<CanvasTest::Recognition>(*m_canvas);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestQPaintWidget::cleanup()
{
    // The recorder and the recognition are dropped before the host, which deletes the canvas they
    // refer to.
    m_recorder.reset();
    m_recognition.reset();
    m_host.reset();
    QLoggingCategory::setFilterRules(QString());
}

// Posted touches are handled later on the GUI thread, so this waits until the recorder's count has
// grown by exactly one.
void TestQPaintWidget::deliver(Post op, int id, double x, double y)
{
    const qsizetype before = m_recorder->reports.size();
    post(*m_canvas, op, id, x, y);
    QTRY_COMPARE(m_recorder->reports.size(), before + 1);
}

void TestQPaintWidget::mouseDot_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("label");

    // One colour for each of the first five buttons; TaskButton, past those five, draws black.
    QTest::newRow("left") << Qt::LeftButton << QColor(152, 0, 0) << "Mouse button 1";
    QTest::newRow("right") << Qt::RightButton << QColor(0, 0, 152) << "Mouse button 2";
    QTest::newRow("middle") << Qt::MiddleButton << QColor(0, 128, 0) << "Mouse button 3";
    QTest::newRow("first extra") << Qt::BackButton << QColor(96, 48, 0) << "Mouse button 4";
    QTest::newRow("second extra") << Qt::ForwardButton << QColor(96, 0, 96) << "Mouse button 5";
    QTest::newRow("beyond the table") << Qt::TaskButton << QColor(0, 0, 0) << "Mouse button 6";
}

void TestQPaintWidget::mouseDot()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QColor, colour);
    const QPoint at(100, 80);

    QTest::mousePress(m_canvas, button, Qt::NoModifier, at);
    QTest::mouseRelease(m_canvas, button, Qt::NoModifier, at);

    const QImage &image = m_canvas->image();
    // A click with no move draws a 4 by 4 dot, 16 pixels, covering the press point.
    QCOMPARE(countOf(image, colour), 16);
    const QRect dot = pixelsOf(image, colour);
    QCOMPARE(dot.size(), QSize(4, 4));
    QVERIFY(dot.contains(at));
}

void TestQPaintWidget::secondButtonDuringStrokeIsIgnored()
{
    const QColor red(152, 0, 0);
    const QColor blue(0, 0, 152);
    QTest::mousePress(m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // The right button, pressed during the left button's stroke, is ignored: the move below still
    // draws in the left's red, and no blue appears.
    QTest::mousePress(m_canvas, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseRelease(m_canvas, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(m_canvas, QPoint(150, 50)); // still the left button's stroke
    QTest::mouseRelease(m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));

    const QImage &image = m_canvas->image();
    QCOMPARE(image.pixelColor(100, 50), red);
    QCOMPARE(countOf(image, blue), 0);
}

void TestQPaintWidget::releaseWithoutStrokeDrawsNothing()
{
    QTest::mousePress(m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseRelease(m_canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // A baseline count of the left button's colour after one dot.
    const int dotPixels = countOf(m_canvas->image(), QColor(152, 0, 0));

    // A stray release far away, with no stroke in progress.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(300, 300), QPointF(300, 300), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_canvas, &release);

    QCOMPARE(countOf(m_canvas->image(), QColor(152, 0, 0)), dotPixels);
}

void TestQPaintWidget::labels_data()
{
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<int>("id"); // button for the mouse, touch id otherwise
    QTest::addColumn<QString>("touchLabel");
    QTest::addColumn<QString>("expected");

    // Buttons are labelled by number; a touch is labelled with its label and id + 1. For example,
    // id 0 gives "Touch 1", and id 5 with "TUIO Cursor" gives "TUIO Cursor 6".
    QTest::newRow("left button") << true << int(Qt::LeftButton) << QString() << "Mouse button 1";
    QTest::newRow("right button") << true << int(Qt::RightButton) << QString() << "Mouse button 2";
    QTest::newRow("default touch label") << false << 0 << QString() << "Touch 1";
    QTest::newRow("touch label set") << false << 5 << "TUIO Cursor" << "TUIO Cursor 6";
}

// The label sits 8 pixels right of its point, on the widget only, and goes when the point is lifted.
void TestQPaintWidget::labels()
{
    QFETCH(bool, mouse);
    QFETCH(int, id);
    QFETCH(QString, touchLabel);
    QFETCH(QString, expected);
    // Set only when the row gives a label; a null string keeps the default.
    if (!touchLabel.isNull())
        m_canvas->setTouchLabel(touchLabel);

    const QPoint at(200, 150);
    // The label's box starts 8 pixels right of the point and 8 pixels above it.
    const QRect box(at + QPoint(8, -8), QSize(500, 16));
    const auto button = static_cast<Qt::MouseButton>(id);
    if (mouse)
        QTest::mousePress(m_canvas, button, Qt::NoModifier, at);
    else
        deliver(Post::Press, id, double(at.x()) / canvasSize.width(), double(at.y()) / canvasSize.height());

    const QImage reference = CanvasTest::renderedText(*m_canvas, expected, box);
    QVERIFY(!CanvasTest::isBlank(reference));
    QCOMPARE(CanvasTest::grabbedText(*m_canvas, box), reference);
    QVERIFY(CanvasTest::isBlank(m_canvas->image().copy(box & m_canvas->rect())));

    if (mouse)
        QTest::mouseRelease(m_canvas, button, Qt::NoModifier, at);
    else
        deliver(Post::Release, id);
    // Lifting the point removes its label from the widget.
    QVERIFY(CanvasTest::isBlank(CanvasTest::grabbedText(*m_canvas, box)));
}

void TestQPaintWidget::touchColours_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QColor>("colour");

    // Ids 0 to 5 take these colours in order; any other id, including 6, 19 and -1, draws black.
    const QList<QColor> colours = {Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::magenta, Qt::cyan};
    for (int id = 0; id < colours.size(); ++id)
        QTest::addRow("id %d", id) << id << colours.at(id);
    QTest::newRow("id 6") << 6 << QColor(Qt::black);
    QTest::newRow("id 19") << 19 << QColor(Qt::black);
    QTest::newRow("id -1") << -1 << QColor(Qt::black);
}

void TestQPaintWidget::touchColours()
{
    QFETCH(int, id);
    QFETCH(QColor, colour);

    deliver(Post::Press, id, 0.2, 0.4);

    const TouchRecorder::Report &report = m_recorder->reports.last();
    QCOMPARE(m_canvas->image().pixelColor(report.pixelX, report.pixelY), colour);
    // A press alone is a 4 by 4 dot, 16 pixels.
    QCOMPARE(countOf(m_canvas->image(), colour), 16);
}

void TestQPaintWidget::touchStroke()
{
    // Touch id 2 draws in green.
    deliver(Post::Press, 2, 0.1, 0.5);
    deliver(Post::Move, 2, 0.5, 0.5);
    deliver(Post::Release, 2);
    deliver(Post::Move, 2, 0.9, 0.5); // lifted: a new stroke, not a line from the old point

    const QImage &image = m_canvas->image();
    const QList<TouchRecorder::Report> &reports = m_recorder->reports;
    const int y = reports.first().pixelY;
    // Halfway between the press and the move lies on the stroke.
    const int strokeX = (reports.at(0).pixelX + reports.at(1).pixelX) / 2;
    QCOMPARE(image.pixelColor(strokeX, y), QColor(Qt::green));
    // Report 3 is the final move, since report 2 is the release, which carries no position. White
    // halfway between 0.5 and 0.9 shows that no line joins the old point to the new one.
    const int gapX = (reports.at(1).pixelX + reports.at(3).pixelX) / 2;
    QCOMPARE(image.pixel(gapX, y), white);
}

// A move for a touch the canvas never saw pressed starts that touch's stroke where it is.
void TestQPaintWidget::moveWithoutPressStartsItsOwnStroke()
{
    // Touch id 3 draws in yellow, and its 16 pixels make a dot only.
    deliver(Post::Move, 3, 0.5, 0.5);

    const TouchRecorder::Report &report = m_recorder->reports.last();
    const QImage &image = m_canvas->image();
    QCOMPARE(image.pixelColor(report.pixelX, report.pixelY), QColor(Qt::yellow));
    QCOMPARE(countOf(image, Qt::yellow), 16);
    QCOMPARE(countOf(image, Qt::red), 0);
}

void TestQPaintWidget::postedReports_data()
{
    QTest::addColumn<Post>("op");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<TouchInputKind>("state");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPointF>("normalized");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto down = TouchInputKind::TouchDown;
    constexpr auto moved = TouchInputKind::TouchMove;
    // The pixel is the normalised value times the size, truncated: 0.5 × 575 = 287.5 gives 287,
    // and 0.25 × 454 = 113.5 gives 113.
    QTest::newRow("halves truncated") << Post::Press << 0.5 << 0.25 << down << QPoint(287, 113)
                                      << QPointF(0.5, 0.25);
    // A value of 1.0 gives 575, 454, one past the last pixel, not limited to it.
    QTest::newRow("far edge is one past") << Post::Move << 1.0 << 1.0 << moved << QPoint(575, 454)
                                          << QPointF(1.0, 1.0);
    // -0.575 and -0.454 truncate toward zero, giving 0.
    QTest::newRow("slightly negative") << Post::Move << -0.001 << -0.001 << moved << QPoint(0, 0)
                                       << QPointF(-0.001, -0.001);
    // A release reports zeros for both pixel and normalised position, whatever is passed.
    QTest::newRow("release carries zeros") << Post::Release << 0.7 << 0.7 << TouchInputKind::TouchUp
                                           << QPoint(0, 0) << QPointF(0.0, 0.0);
    // Positions come from the network: a wild one must not overflow the conversion.
    QTest::newRow("huge is bounded") << Post::Press << 1e30 << -1e30 << down << QPoint(1 << 20, -(1 << 20))
                                     << QPointF(1e30, -1e30);
    // A NaN x gives pixel 0; y gives 0.5 × 454 = 227.
    QTest::newRow("not a number") << Post::Press << nan << 0.5 << down << QPoint(0, 227) << QPointF(nan, 0.5);
}

// Posted from another thread, as the TUIO listener does.
void TestQPaintWidget::postedReports()
{
    QFETCH(Post, op);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(TouchInputKind, state);
    QFETCH(QPoint, pixel);
    QFETCH(QPointF, normalized);

    // The thread runs the post and ends; after it is joined, the test polls for delivery on the
    // GUI thread.
    std::unique_ptr<QThread> poster(QThread::create([&] { post(*m_canvas, op, 7, x, y); }));
    poster->start();
    QVERIFY(poster->wait(5000));
    QTRY_COMPARE(m_recorder->reports.size(), 1);

    const TouchRecorder::Report &report = m_recorder->reports.first();
    QCOMPARE(report.state, state);
    QCOMPARE(report.id, 7);
    QCOMPARE(QPoint(report.pixelX, report.pixelY), pixel);
    // NaN never equals itself, so it is checked with std::isnan.
    if (std::isnan(x))
        QVERIFY(std::isnan(report.normalizedX));
    else
        QCOMPARE(report.normalizedX, normalized.x());
    QCOMPARE(report.normalizedY, normalized.y());
}

void TestQPaintWidget::imageGrowth_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QSize>("imageSize");

    // 703 by 582.
    const QSize first = canvasSize + QSize(reservePx, reservePx);
    QTest::newRow("first show") << QList<QSize>{} << first;
    // Shrinking never makes the image smaller.
    QTest::newRow("shrink keeps the image") << QList<QSize>{{200, 150}} << first;
    QTest::newRow("shrink then enlarge") << QList<QSize>{{200, 150}, canvasSize} << first;
    // 700 by 580 fits inside 703 by 582, so the image does not grow.
    QTest::newRow("enlarge within the reserve") << QList<QSize>{{700, 580}} << first;
    // The image grows only when the widget exceeds it, and then each side becomes the larger of
    // its current size and the widget's plus 128. Here the width becomes 800 + 128 = 928, and the
    // height stays 582 because 300 + 128 = 428 is smaller.
    QTest::newRow("wider only") << QList<QSize>{{800, 300}} << QSize(928, first.height());
    QTest::newRow("wider and taller") << QList<QSize>{{900, 700}} << QSize(1028, 828);
    // 928 by 582 comes first. Then 820 by 800 gives a width of max(928, 948) = 948 and a height of
    // max(582, 928) = 928.
    QTest::newRow("grow twice") << QList<QSize>{{800, 300}, {820, 800}} << QSize(948, 928);
}

// The image only grows, in white, and keeps the drawing at its top-left.
void TestQPaintWidget::imageGrowth()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QSize, imageSize);
    const QPoint dot(500, 400);
    const QColor red(152, 0, 0);
    // The dot is drawn before any resize and checked after all of them.
    QTest::mouseClick(m_canvas, Qt::LeftButton, Qt::NoModifier, dot);

    for (const QSize &size : sizes)
        m_canvas->resize(size);

    const QImage &image = m_canvas->image();
    QCOMPARE(image.size(), imageSize);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.pixelColor(dot), red);
    QCOMPARE(countOf(image, red), 16);
    // Every pixel except the dot is white, so the grown area is filled white.
    QCOMPARE(countOf(image, Qt::white), imageSize.width() * imageSize.height() - 16);
    // After a shrink to 200 by 150 the dot lies outside the widget, so only the image is checked.
    if (m_canvas->rect().contains(dot))
        QCOMPARE(CanvasTest::grabbed(*m_canvas, m_canvas->rect()).pixelColor(dot), red);
}

void TestQPaintWidget::touchTrace_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("off by default") << QString() << QStringList();
    // Positions convert as in postedReports: 0.25 × 575 = 143.75 gives 143, and 0.5 × 454 gives
    // 227. A release logs no position.
    QTest::newRow("switched on") << "scrivana.touch.debug=true"
                                 << QStringList{"scrivana.touch: pressed 0 287 113",
                                                "scrivana.touch: moved 0 143 227", "scrivana.touch: released 0"};
}

void TestQPaintWidget::touchTrace()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, lines);
    QLoggingCategory::setFilterRules(rules);
    LogRecorder log("scrivana.touch");

    deliver(Post::Press, 0, 0.5, 0.25);
    deliver(Post::Move, 0, 0.25, 0.5);
    deliver(Post::Release, 0);

    QCOMPARE(log.lines, lines);
}

// A flood faster than the GUI thread draws: moves beyond the backlog of frames are dropped, a press and a
// release never are, and once the backlog is delivered moves are taken again.
void TestQPaintWidget::moveBacklogIsBounded()
{
    constexpr int excessFrames = 100;
    post(*m_canvas, Post::Press, 3, 0.1, 0.1);
    // The moves are posted without waiting, faster than the GUI thread drains them.
    for (int i = 0; i < TouchFrameQueue::maxUndeliveredFrames + excessFrames; ++i)
        post(*m_canvas, Post::Move, 3, 0.2, 0.2);
    post(*m_canvas, Post::Release, 3, 0.0, 0.0);
    // The press's frame is one of those on their way, the release's one beyond them.
    QTRY_COMPARE(m_recorder->reports.size(), TouchFrameQueue::maxUndeliveredFrames + 1);
    QCOMPARE(m_recorder->reports.first().state, TouchInputKind::TouchDown);
    QCOMPARE(m_recorder->reports.last().state, TouchInputKind::TouchUp);

    // Once the backlog has been delivered, a new move is accepted again.
    deliver(Post::Move, 3, 0.3, 0.3);
    QCOMPARE(m_recorder->reports.last().state, TouchInputKind::TouchMove);
}

// Beyond the backlog a frame keeps its presses and releases, in their order, and loses only its moves.
void TestQPaintWidget::fullBacklogKeepsPressesAndReleases()
{
    auto frame = [](std::initializer_list<TouchChange> changes) {
        TouchFrame made;
        made.changes = changes;
        return made;
    };
    // Fills the backlog with single-move frames, without waiting.
    for (int i = 0; i < TouchFrameQueue::maxUndeliveredFrames; ++i)
        m_canvas->postTouchFrame(frame({{TouchInputKind::TouchMove, 1, 0.2, 0.2}}));
    m_canvas->postTouchFrame(frame({{TouchInputKind::TouchMove, 1, 0.4, 0.4},
                                    {TouchInputKind::TouchDown, 2, 0.5, 0.5},
                                    {TouchInputKind::TouchMove, 1, 0.6, 0.6},
                                    {TouchInputKind::TouchUp, 4, 0.0, 0.0}}));
    // The overfull frame is still delivered, as one more frame.
    QTRY_COMPARE(m_recorder->frames, TouchFrameQueue::maxUndeliveredFrames + 1);

    // The first maxUndeliveredFrames reports come from the single-move frames; the rest come from
    // the overfull frame.
    const QList<TouchRecorder::Report> last = m_recorder->reports.mid(TouchFrameQueue::maxUndeliveredFrames);
    // Both moves are dropped; the press of id 2 and the release of id 4 remain, in order.
    QCOMPARE(last.size(), 2);
    QCOMPARE(last.at(0).state, TouchInputKind::TouchDown);
    QCOMPARE(last.at(0).id, 2);
    QCOMPARE(last.at(1).state, TouchInputKind::TouchUp);
    QCOMPARE(last.at(1).id, 4);
}

// The touches of one frame are handled in order, drawn with one repaint request between them.
void TestQPaintWidget::frameHandledInOrder()
{
    LogRecorder log("scrivana.touch");
    QLoggingCategory::setFilterRules("scrivana.touch.debug=true");
    TouchFrame frame;
    frame.changes = {{TouchInputKind::TouchDown, 0, 0.5, 0.25},
                     {TouchInputKind::TouchDown, 1, 0.25, 0.5},
                     {TouchInputKind::TouchMove, 0, 0.5, 0.5},
                     {TouchInputKind::TouchUp, 1, 0.25, 0.5}};
    m_canvas->postTouchFrame(std::move(frame));
    QTRY_COMPARE(m_recorder->frames, 1);

    // 0.5, 0.25 gives 287, 113; 0.25, 0.5 gives 143, 227; 0.5, 0.5 gives 287, 227.
    QCOMPARE(log.lines, (QStringList{"scrivana.touch: pressed 0 287 113", "scrivana.touch: pressed 1 143 227",
                                     "scrivana.touch: moved 0 287 227", "scrivana.touch: released 1"}));
    const QImage &image = m_canvas->image();
    // y 170 lies between 113 and 227 on touch 0's vertical stroke.
    QCOMPARE(image.pixelColor(287, 170), QColor(Qt::red)); // touch 0's stroke, down the middle
    // Touch 1 is only pressed and released, so it leaves a dot.
    QCOMPARE(image.pixelColor(143, 227), QColor(Qt::blue)); // touch 1's dot
}

void TestQPaintWidget::liftingAllFingersRestartsTheAverages_data()
{
    QTest::addColumn<QList<int>>("pressed");
    QTest::addColumn<QList<int>>("released");
    QTest::addColumn<QString>("line"); // after a zoom of -1 that follows three of +1

    // After a full lift, the -1 alone gives pinch; otherwise the window holds 1, 1, 1, -1 with a
    // mean of 0.5, giving spread.
    QTest::newRow("last finger lifted") << QList<int>{0} << QList<int>{0} << "Current gesture: zoom (pinch)";
    QTest::newRow("all of three lifted") << QList<int>{0, 1, 2} << QList<int>{2, 0, 1}
                                         << "Current gesture: zoom (pinch)";
    QTest::newRow("one of two lifted") << QList<int>{0, 1} << QList<int>{1} << "Current gesture: zoom (spread)";
    QTest::newRow("lift of a touch never down") << QList<int>{} << QList<int>{3} << "Current gesture: zoom (spread)";
}

// Through the canvas's own touch handling. The touches stand still, so the engine reports no zoom of its own.
void TestQPaintWidget::liftingAllFingersRestartsTheAverages()
{
    QFETCH(QList<int>, pressed);
    QFETCH(QList<int>, released);
    QFETCH(QString, line);
    GestureReadout &readout = m_recognition->readout();
    GestureResult spread;
    spread.zoomDelta = 1.0;
    GestureResult pinch;
    pinch.zoomDelta = -1.0;
    for (int i = 0; i < 3; ++i)
        readout.onGestureResult(GestureKind::Zoom, spread);

    for (int id : pressed)
        m_canvas->touchPressed(id, 0.2 + 0.2 * id, 0.5);
    for (int id : released)
        m_canvas->touchReleased(id);
    // Waits for every press and release to be handled before the closing zoom.
    QTRY_COMPARE(m_recorder->reports.size(), pressed.size() + released.size());
    readout.onGestureResult(GestureKind::Zoom, pinch);

    QCOMPARE(readout.text(), line);
}

// A release is fed to the engine, which then has no touch down and reports no gesture: a line held past its
// hold goes.
void TestQPaintWidget::releaseEndsTheHeldReadout()
{
    qint64 nowMs = 0;
    GestureReadout &readout = m_recognition->readout();
    // A fake clock: the drag is shown at 0, and the clock then moves to 2000, past the 800 ms
    // hold.
    readout.setClock([&nowMs] { return nowMs; });
    readout.onGestureResult(GestureKind::Drag, GestureResult{});
    nowMs = 2000;

    // The release of id 0, never pressed, is still handled and fed to the engine.
    deliver(Post::Release, 0);

    QCOMPARE(readout.state(), GestureReadout::State::Hidden);
}

void TestQPaintWidget::engineSlots_data()
{
    QTest::addColumn<QList<PostedTouch>>("touches");
    QTest::addColumn<int>("peak"); // most touches the engine had down at once since it last had none

    constexpr int limit = GestureEngine::maxTouches;
    QList<PostedTouch> filledAndEmptied;
    // Ids from 100 upward, so none matches the id 1 pressed afterwards.
    for (int id = 0; id < limit; ++id)
        filledAndEmptied.append({Post::Press, 100 + id});
    // Copied before the releases are added: all slots are filled, then one more press follows.
    QList<PostedTouch> beyondTheLimit = filledAndEmptied;
    beyondTheLimit.append({Post::Press, 1});
    for (int id = 0; id < limit; ++id)
        filledAndEmptied.append({Post::Release, 100 + id});
    // After every touch is released, a single press makes the peak 1 again.
    filledAndEmptied.append({Post::Press, 1});

    // Ids 7 and 70000 are far apart, yet both get slots, for a peak of 2.
    QTest::newRow("ids far apart get slots") << QList<PostedTouch>{{Post::Press, 7}, {Post::Press, 70000}} << 2;
    QTest::newRow("pressed again keeps one slot") << QList<PostedTouch>{{Post::Press, 3}, {Post::Press, 3}} << 1;
    QTest::newRow("first seen moving gets a slot") << QList<PostedTouch>{{Post::Move, 4}} << 1;
    // The release of id 5, never down, frees nothing, so id 6 takes a second slot next to id 4's.
    QTest::newRow("release never seen down frees nothing")
        << QList<PostedTouch>{{Post::Press, 4}, {Post::Release, 5}, {Post::Press, 6}} << 2;
    // The extra press gets no slot, so the peak stays at the limit.
    QTest::newRow("beyond the limit gets none") << beyondTheLimit << limit;
    QTest::newRow("released slots are taken again") << filledAndEmptied << 1;
}

// The engine knows touches by slots below its limit, handed out lowest free first whatever the touch ids.
void TestQPaintWidget::engineSlots()
{
    QFETCH(QList<PostedTouch>, touches);
    QFETCH(int, peak);

    for (const auto &[op, id] : touches)
        post(*m_canvas, op, id, 0.5, 0.5);
    QTRY_COMPARE(m_recorder->reports.size(), touches.size());

    QCOMPARE(m_recognition->session.engine().peakTouchCount(), peak);
}

// The line is drawn at (15, height - 30) on the widget, never into the image.
void TestQPaintWidget::readoutPainting()
{
    const QRect line(15, canvasSize.height() - 30, 500, 16);
    const QRect above(0, 0, canvasSize.width(), line.top());
    // Drives the readout directly, with no touch behind it.
    m_recognition->readout().onGestureResult(GestureKind::PressAndTap, GestureResult{});

    const QImage reference = CanvasTest::renderedText(*m_canvas, "Current gesture: press and tap", line);
    QVERIFY(!CanvasTest::isBlank(reference));
    QCOMPARE(CanvasTest::grabbedText(*m_canvas, line), reference);
    QVERIFY(CanvasTest::isBlank(CanvasTest::grabbed(*m_canvas, above)));
    QVERIFY(CanvasTest::isBlank(m_canvas->image().copy(line)));

    m_recognition->readout().clearGestureText();
    QVERIFY(CanvasTest::isBlank(CanvasTest::grabbedText(*m_canvas, line)));
}

void TestQPaintWidget::mouseEventsMadeOfTouchesDrawNothing_data()
{
    QTest::addColumn<int>("source"); // Qt::MouseEventSource
    QTest::addColumn<bool>("touchDevice");
    QTest::addColumn<int>("pixels"); // of the left button's colour

    // Only an event that is not synthesized and comes from a device other than a touch screen
    // draws. The real mouse's 40-pixel move plus the dot's 4-pixel width gives 44 columns by 4
    // rows, 176 pixels.
    QTest::newRow("made by Qt of a touch") << int(Qt::MouseEventSynthesizedByQt) << true << 0;
    QTest::newRow("made by the system") << int(Qt::MouseEventSynthesizedBySystem) << false << 0;
    QTest::newRow("from a touch screen device") << int(Qt::MouseEventNotSynthesized) << true << 0;
    QTest::newRow("a real mouse") << int(Qt::MouseEventNotSynthesized) << false << 4 * 44;
}

void TestQPaintWidget::mouseEventsMadeOfTouchesDrawNothing()
{
    QFETCH(int, source);
    QFETCH(bool, touchDevice);
    QFETCH(int, pixels);
    // Static, so every row reuses one registered device.
    static QPointingDevice *const touchScreen = QTest::createTouchDevice();
    const QPointingDevice *device = touchDevice ? touchScreen : QPointingDevice::primaryPointingDevice();
    const auto origin = static_cast<Qt::MouseEventSource>(source);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The global position comes from mapToGlobal, so the event is consistent with the widget's
        // place on screen.
        QMouseEvent event(type, at, at, m_canvas->mapToGlobal(at), button, buttons, Qt::NoModifier, origin, device);
        QCoreApplication::sendEvent(m_canvas, &event);
    };

    send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(140, 100), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(140, 100), Qt::LeftButton, Qt::NoButton);

    QCOMPARE(countOf(m_canvas->image(), QColor(152, 0, 0)), pixels);
}

// A finger on the screen draws its touch stroke, and Qt makes no mouse stroke of it beside.
void TestQPaintWidget::screenTouchDrawsOnce()
{
    static QPointingDevice *const touchScreen = QTest::createTouchDevice();
    QTest::touchEvent(m_canvas, touchScreen).press(5, QPoint(200, 100), m_canvas);
    QTest::touchEvent(m_canvas, touchScreen).move(5, QPoint(260, 100), m_canvas);
    QTest::touchEvent(m_canvas, touchScreen).release(5, QPoint(260, 100), m_canvas);
    // Handles any pending events, including any mouse events Qt might make from the touches,
    // before the check.
    QCoreApplication::processEvents();

    const QImage &image = m_canvas->image();
    const QRect stroke = pixelsOf(image, Qt::red); // touch number 0's colour
    QVERIFY(stroke.contains(QPoint(200, 100)));
    QVERIFY(stroke.contains(QPoint(260, 100)));
    // A height of 4 means a single horizontal stroke.
    QCOMPARE(stroke.height(), 4);
    // No pixels in the left button's colour, so no mouse stroke was drawn from the touch.
    QCOMPARE(countOf(image, QColor(152, 0, 0)), 0);
}

void TestQPaintWidget::onlyTouchScreensDraw_data()
{
    QTest::addColumn<QInputDevice::DeviceType>("device");
    QTest::addColumn<bool>("draws"); // in touch number 0's colour

    // A touch screen draws in touch number 0's colour; a touch pad does not.
    QTest::newRow("touch screen") << QInputDevice::DeviceType::TouchScreen << true;
    QTest::newRow("touch pad") << QInputDevice::DeviceType::TouchPad << false;
}

// A touch pad's points are positions on the pad: they do not draw where they would fall on the canvas.
void TestQPaintWidget::onlyTouchScreensDraw()
{
    QFETCH(QInputDevice::DeviceType, device);
    QFETCH(bool, draws);
    const std::unique_ptr<QPointingDevice> touchDevice(QTest::createTouchDevice(device)); // ours to delete
    const QPointF at(120, 90);
    QTouchEvent press(QEvent::TouchBegin, touchDevice.get(), Qt::NoModifier,
                      {QEventPoint(1, QEventPoint::Pressed, at, m_canvas->mapToGlobal(at))});

    // Sent straight here, the point has no canvas position of its own (Qt adds it on delivery): whether it
    // draws is what counts.
    QCoreApplication::sendEvent(m_canvas, &press);

    // Compares whether any pixel of touch number 0's colour appears with the row's expectation.
    QCOMPARE(countOf(m_canvas->image(), Qt::red) > 0, draws);
}

QTEST_MAIN(TestQPaintWidget)
#include "tst_qpaintwidget.moc"
