#include "app/Scrivana.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/QPaintWidget.h"
#include "tuio/TuioClient.h"

#include <QGridLayout>
#include <QtTest>

#include <memory>

namespace {

// A client without a socket: the window needs no free port.
std::unique_ptr<TUIO::TuioClient> offlineClient()
{
    return std::make_unique<TUIO::TuioClient>();
}

} // namespace

class TestScrivana : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void title();
    void touchLabels_data();
    void touchLabels();
};

void TestScrivana::layout()
{
    Scrivana window(offlineClient());
    QCOMPARE(window.size(), QSize(575, 454));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.objectName(), QString("Scrivana"));
    QCOMPARE(window.size(), QSize(575, 454));
    auto *grid = window.findChild<QGridLayout *>("gridLayout");
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(grid->spacing(), 6);
    QCOMPARE(grid->count(), 1);
    auto *canvas = window.findChild<QPaintWidget *>("paintWidget");
    QVERIFY(canvas);
    QCOMPARE(canvas->geometry(), window.rect());
}

void TestScrivana::title()
{
    Scrivana window(offlineClient());
    const QString title = window.windowTitle();
    const QString opening = QStringLiteral("Scrivana (");

    QVERIFY2(title.startsWith(opening), qPrintable(title));
    QCOMPARE(title.at(opening.size()), QChar(0x00A9));
    QVERIFY(title.endsWith(QLatin1Char(')')));
    QVERIFY(title.size() > opening.size() + 2); // a notice between the sign and the parenthesis
}

void TestScrivana::touchLabels_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("label");

    QTest::newRow("id 0") << 0 << "TUIO Cursor 1";
    QTest::newRow("id 4") << 4 << "TUIO Cursor 5";
}

void TestScrivana::touchLabels()
{
    QFETCH(int, id);
    QFETCH(QString, label);
    Scrivana window(offlineClient());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *canvas = window.findChild<QPaintWidget *>("paintWidget");
    QVERIFY(canvas);
    CanvasTest::TouchRecorder touches(canvas);

    canvas->touchPressed(id, 0.2, 0.5);
    QTRY_COMPARE(touches.reports.size(), 1);

    const QPoint at(touches.reports.first().pixelX, touches.reports.first().pixelY);
    const QRect box(at + QPoint(8, -8), QSize(500, 16));
    QCOMPARE(CanvasTest::grabbedText(*canvas, box), CanvasTest::renderedText(*canvas, label, box));
}

QTEST_MAIN(TestScrivana)
#include "tst_scrivana.moc"
