// The window's keys on an offscreen canvas: the tracker status box toggles, clearing keeps the labels of
// touches still down, and a save writes a PNG that holds the trails.

#include "app/DrawingFile.h"
#include "app/WindowKeys.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/NoticeOverlay.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"
#include "touch/TouchFrame.h"

#include <QGridLayout>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The window is resized to these. Because the grid has no margins, the canvas gets the same size,
// and the test rectangles below are worked out from them.
constexpr int canvasWidthPx = 400;
constexpr int canvasHeightPx = 300;

// A window holding only a canvas, as the program's window does, without its TUIO client.
struct Window
{
    QWidget window;
    QPaintWidget *canvas = new QPaintWidget(&window);
    WindowKeys *keys = new WindowKeys(&window, canvas);

    // Zero margins let the canvas fill the window, so canvas size and canvas coordinates match the
    // window's.
    Window()
    {
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(canvas);
        window.resize(canvasWidthPx, canvasHeightPx);
    }

    // Waits until the window is active, not just exposed, before the tests send key clicks to it.
    // Returns false if it never becomes active.
    bool open()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }

    // Press, a move to the midpoint, a move to the end, then release. For (20,200) to (200,220)
    // the midpoint is (110,210).
    void stroke(QPoint from, QPoint to)
    {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }

    // Grabs the canvas as rendered, overlays included, over its whole rect.
    QImage shown() { return CanvasTest::grabbed(*canvas, canvas->rect()); }
    // What the window last painted at rect (canvas coordinates), as the screen has it.
    QImage onScreen(const QRect &rect)
    {
        // grabWindow takes coordinates in the window, so the rect's corner is mapped from the
        // canvas into the window first.
        const QPoint at = canvas->mapTo(&window, rect.topLeft());
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), rect.width(), rect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

class TestWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void statusBoxToggles();
    void clearKeepsLabelsOfTouchesDown();
    void saveWritesTheTrails();
    void saveNeverOverwrites();
    void saveIntoAFileFails();
    void startHintUntilTheFirstTouch();
    void helpKeys_data();
    void helpKeys();
    void fullScreenAndQuitKeys();
    void toastSaysWhereAFileWent();
};

// The status is captured by reference, so changing it below changes what the box reads next.
void TestWindowKeys::statusBoxToggles()
{
    Window w;
    QVERIFY(w.open());
    TrackerStatus status;
    status.sender = "127.0.0.1:50000";
    status.cursors = 2;
    w.keys->trackerStatus().setSource([&status] { return status; });
    QVERIFY(!w.keys->trackerStatus().isShown()); // off at start: the window looks as always
    const QImage before = w.shown();

    // T shows the box with the lines formatted from the source, and paints a non-blank area.
    QTest::keyClick(&w.window, Qt::Key_T);
    QVERIFY(w.keys->trackerStatus().isShown());
    const QRect box = w.keys->trackerStatus().area();
    QVERIFY(!box.isEmpty());
    QCOMPARE(w.keys->trackerStatus().lines(), TrackerStatusOverlay::format(status));
    QVERIFY(!CanvasTest::isBlank(CanvasTest::grabbed(*w.canvas, box)));

    // Read again while shown, on its timer.
    status.cursors = 3;
    // The change shows up only when the box reads again on its timer, so QTRY polls until the
    // lines match.
    QTRY_COMPARE(w.keys->trackerStatus().lines(), TrackerStatusOverlay::format(status));

    // Hiding restores the canvas exactly as it was before the box was first shown.
    QTest::keyClick(&w.window, Qt::Key_T);
    QVERIFY(!w.keys->trackerStatus().isShown());
    QCOMPARE(w.shown(), before);

    // Shown again with the same text, it is painted again: what the screen shows, not a fresh render.
    QTRY_VERIFY(CanvasTest::isBlank(w.onScreen(box)));
    QTest::keyClick(&w.window, Qt::Key_T);
    // Same text, so same area, and the screen must show it painted again.
    QCOMPARE(w.keys->trackerStatus().area(), box);
    QTRY_VERIFY(!CanvasTest::isBlank(w.onScreen(box)));
}

void TestWindowKeys::clearKeepsLabelsOfTouchesDown()
{
    Window w;
    QVERIFY(w.open());
    // The stroke runs from y 200 to 220, inside this strip.
    const QRect mouseStrokeArea(0, 190, canvasWidthPx, 40); // above the gesture readout's line
    const QRect touchLabelArea(240, 100, 160, 50);          // right of and above the touch at (0.6, 0.5)
    w.stroke({20, 200}, {200, 220});
    QVERIFY(!CanvasTest::isBlank(w.shown().copy(mouseStrokeArea)));
    // Touch positions are fractions of the canvas: 0.6 of 400 px is x 240, where touchLabelArea
    // begins.
    w.canvas->touchPressed(0, 0.5, 0.5);
    w.canvas->touchMoved(0, 0.6, 0.5);
    // Touch calls post their work to the canvas, so the posted events are delivered before the
    // image is checked.
    QCoreApplication::sendPostedEvents(w.canvas);
    QVERIFY(!CanvasTest::isBlank(w.canvas->image()));

    // C empties the drawing image while touches stay down.
    QTest::keyClick(&w.window, Qt::Key_C);
    QVERIFY(CanvasTest::isBlank(w.canvas->image()));
    // The touch still down keeps its label; the mouse stroke is gone.
    const QImage shown = w.shown();
    QVERIFY(!CanvasTest::isBlank(shown.copy(touchLabelArea)));
    QVERIFY(CanvasTest::isBlank(shown.copy(mouseStrokeArea)));

    // The touch draws on from where it is.
    w.canvas->touchMoved(0, 0.7, 0.5);
    // The touch held through the clear draws again from its place at 0.6, so ink returns after the
    // next move.
    QCoreApplication::sendPostedEvents(w.canvas);
    QVERIFY(!CanvasTest::isBlank(w.canvas->image()));
}

void TestWindowKeys::saveWritesTheTrails()
{
    QTemporaryDir dir;
    Window w;
    w.keys->setSaveDirectory(dir.path());
    QVERIFY(w.open());
    w.stroke({20, 20}, {300, 250});

    // Ctrl+S writes exactly one file, named scrivana-YYYY-MM-DD-HHMMSS.png.
    QTest::keyClick(&w.window, Qt::Key_S, Qt::ControlModifier);
    const QStringList saved = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(saved.size(), 1);
    QVERIFY2(QRegularExpression("^scrivana-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.png$").match(saved.first()).hasMatch(),
             qPrintable(saved.first()));
    const QImage loaded(dir.filePath(saved.first()));
    QCOMPARE(loaded.size(), w.canvas->size());
    QVERIFY(!CanvasTest::isBlank(loaded.convertToFormat(QImage::Format_RGB32)));
    // The canvas image is cropped to the widget's rect, and both sides are converted to RGB32, so
    // only the pixels are compared.
    QCOMPARE(loaded.convertToFormat(QImage::Format_RGB32),
             w.canvas->image().copy(w.canvas->rect()).convertToFormat(QImage::Format_RGB32));
}

// Two saves with the same time give the same base name. The second adds "-2" before ".png", and
// both files exist.
void TestWindowKeys::saveNeverOverwrites()
{
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QDateTime time = QDateTime::currentDateTime();
    QString error;
    const QString first = DrawingFile::save(image, dir.path(), time, error);
    const QString second = DrawingFile::save(image, dir.path(), time, error);
    QCOMPARE(first, dir.filePath(DrawingFile::fileName(time)));
    QCOMPARE(second, dir.filePath(DrawingFile::fileName(time).replace(".png", "-2.png")));
    QVERIFY(QFile::exists(first) && QFile::exists(second));
}

// A plain file stands where the folder should be. Save returns an empty path and names the folder
// it could not make in error.
void TestWindowKeys::saveIntoAFileFails()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    const QString path =
        DrawingFile::save(QImage(8, 8, QImage::Format_RGB32), blocker.fileName(), QDateTime::currentDateTime(), error);
    QVERIFY(path.isEmpty());
    QCOMPARE(error, "cannot make the folder " + blocker.fileName());
}

// The hint is set before the window opens, so it is drawn across the middle strip from the first
// paint.
void TestWindowKeys::startHintUntilTheFirstTouch()
{
    Window w;
    w.keys->notices().setStartHint(QStringLiteral("Waiting for a TUIO tracker on UDP port 3333."));
    QVERIFY(w.open());
    const QRect middle(canvasWidthPx / 2 - 40, canvasHeightPx / 2 - 5, 80, 10);
    QVERIFY(!CanvasTest::isBlank(w.shown().copy(middle)));

    // A frame that changes no touch (a tracker's alive message) is not a touch.
    w.keys->notices().touchFrame(TouchFrame{});
    QCOMPARE(w.keys->notices().startHint(), QStringLiteral("Waiting for a TUIO tracker on UDP port 3333."));

    // The first touch clears the hint and its pixels.
    w.canvas->touchPressed(0, 0.1, 0.1);
    QCoreApplication::sendPostedEvents(w.canvas);
    QVERIFY(w.keys->notices().startHint().isEmpty());
    QVERIFY(CanvasTest::isBlank(w.shown().copy(middle)));
    // Gone for good: the touch ending does not bring it back.
    w.canvas->touchReleased(0);
    QCoreApplication::sendPostedEvents(w.canvas);
    QVERIFY(w.keys->notices().startHint().isEmpty());
}

// The two rows differ only in key and modifiers: F1 alone, and ? with Shift. Both must toggle the
// same help text.
void TestWindowKeys::helpKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::addRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier);
    QTest::addRow("?") << int(Qt::Key_Question) << int(Qt::ShiftModifier);
}

void TestWindowKeys::helpKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Window w;
    w.keys->notices().setHelpText(QStringLiteral("Keys:\n  T  show or hide the tracker status"));
    QVERIFY(w.open());
    const QImage before = w.shown();
    QVERIFY(!w.keys->notices().isHelpShown());

    // The ints from the table are cast back to Qt's key and modifier types for the click.
    QTest::keyClick(&w.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(w.keys->notices().isHelpShown());
    // Opening help must change the canvas; the second click must restore it exactly.
    QVERIFY(w.shown() != before);
    QTest::keyClick(&w.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!w.keys->notices().isHelpShown());
    QCOMPARE(w.shown(), before);
}

void TestWindowKeys::fullScreenAndQuitKeys()
{
    Window w;
    QVERIFY(w.open());
    QVERIFY(!w.window.isFullScreen());
    // F11 toggles full screen on and off again; Ctrl+Q then hides the window.
    QTest::keyClick(&w.window, Qt::Key_F11);
    QVERIFY(w.window.isFullScreen());
    QTest::keyClick(&w.window, Qt::Key_F11);
    QVERIFY(!w.window.isFullScreen());

    QTest::keyClick(&w.window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.window.isVisible());
}

void TestWindowKeys::toastSaysWhereAFileWent()
{
    QTemporaryDir dir;
    Window w;
    w.keys->setSaveDirectory(dir.path());
    QVERIFY(w.open());
    w.stroke({20, 200}, {300, 250});
    // The stroke stays at y 200 and below, so the top 60 px are blank until the toast appears
    // there.
    const QRect top(0, 0, canvasWidthPx, 60);
    QVERIFY(CanvasTest::isBlank(w.shown().copy(top)));

    QTest::keyClick(&w.window, Qt::Key_S, Qt::ControlModifier);
    const QStringList saved = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(saved.size(), 1);
    // The toast names the full path of the file just written.
    QCOMPARE(w.keys->notices().toast(), "Saved the drawing to " + dir.filePath(saved.first()));
    QVERIFY(!CanvasTest::isBlank(w.shown().copy(top)));
    // The picture saved is the drawing, without the toast that names it.
    QVERIFY(CanvasTest::isBlank(QImage(dir.filePath(saved.first())).convertToFormat(QImage::Format_RGB32).copy(top)));

    // It goes by itself; a later one takes its place.
    w.keys->notices().showToast(QStringLiteral("a short one"), 50);
    // A later toast replaces the first at once. Given 50 as its time, it clears within QTRY's wait
    // and leaves the top strip blank.
    QCOMPARE(w.keys->notices().toast(), QStringLiteral("a short one"));
    QTRY_VERIFY(w.keys->notices().toast().isEmpty());
    QVERIFY(CanvasTest::isBlank(w.shown().copy(top)));
}

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
