// Where windows go: wholly inside the screen's free area, moved no further
// than they must be, beside their anchor window where there is room.

#include "platform/windowfit.h"

#include <QtTest>

class TestWindowFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepInside_data();
    void keepInside();
    void placeBeside_data();
    void placeBeside();
};

void TestWindowFit::keepInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");

    const QRect screen(0, 30, 1366, 738); // a laptop with a panel at the top
    QTest::newRow("inside stays") << QRect(100, 100, 640, 480) << screen << QPoint(100, 100);
    QTest::newRow("off the right") << QRect(1000, 100, 640, 480) << screen << QPoint(726, 100);
    QTest::newRow("off the bottom") << QRect(100, 500, 640, 480) << screen << QPoint(100, 288);
    QTest::newRow("under the panel") << QRect(100, 0, 640, 480) << screen << QPoint(100, 30);
    QTest::newRow("off the left and top") << QRect(-50, -50, 640, 480) << screen << QPoint(0, 30);
    // Taller than the screen: the title bar stays reachable.
    QTest::newRow("larger than the area") << QRect(300, 300, 640, 900) << screen << QPoint(300, 30);
    QTest::newRow("second screen") << QRect(2900, 100, 640, 480) << QRect(1366, 0, 1920, 1080)
                                   << QPoint(2646, 100);
}

void TestWindowFit::keepInside()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);

    const QPoint at = KeepInside(frame, available);
    QCOMPARE(at, topLeft);
    if (frame.height() <= available.height())
        QVERIFY(available.contains(QRect(at, frame.size())));
}

void TestWindowFit::placeBeside_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("topLeft");

    // A 640 x 480 frame on a 1400 x 1000 screen.
    QTest::newRow("room on the right") << QRect(100, 100, 500, 340) << QPoint(600, 100);
    QTest::newRow("room only on the left") << QRect(800, 100, 500, 340) << QPoint(160, 100);
    QTest::newRow("room on neither side") << QRect(450, 100, 500, 340) << QPoint(760, 100);
    QTest::newRow("low on the screen") << QRect(100, 800, 500, 340) << QPoint(600, 520);
}

void TestWindowFit::placeBeside()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, topLeft);

    const QRect screen(0, 0, 1400, 1000);
    const QPoint at = PlaceBeside(anchor, QSize(640, 480), screen);
    QCOMPARE(at, topLeft);
    QVERIFY(screen.contains(QRect(at, QSize(640, 480))));
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
