// The graph's fitting arithmetic, without a window.

#include "core/graphfit.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestGraphFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void curveStart_data();
    void curveStart();
    void lengthUnits_data();
    void lengthUnits();
};

void TestGraphFit::curveStart_data()
{
    QTest::addColumn<double>("m");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("x0");

    QTest::newRow("three below the mean is the axis start") << 19.5 << 4.0 << 7.5;
    QTest::newRow("axis start raised to 0") << 19.5 << 4.0 << 0.0;
    QTest::newRow("three below is left of the start") << 19.5 << 4.0 << 8.0;
    QTest::newRow("quotient next to a whole number") << 20.0 << 0.3 << 18.5;
    QTest::newRow("a billion steps") << 20.0 << 1e-9 << 19.0;
    QTest::newRow("beyond counting") << 1e6 << 1e-20 << 0.0;
}

void TestGraphFit::curveStart()
{
    QFETCH(double, m);
    QFETCH(double, s);
    QFETCH(double, x0);

    const long double start = GraphFit::CurveStart(m, s, x0);
    // The first m - i s at or left of x0, with i at least 3: so not a full
    // step left of x0 unless m - 3 s itself is.
    QVERIFY(start <= x0);
    QVERIFY(start <= m - 3.0L * s);
    const long double rounding = 8 * std::numeric_limits<long double>::epsilon() * std::fabs(static_cast<long double>(m));
    QVERIFY(start > x0 - s - rounding || std::fabs(start - (m - 3.0L * s)) <= rounding);
}

void TestGraphFit::lengthUnits_data()
{
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("mm");
    QTest::addColumn<double>("scaled");
    QTest::addColumn<QString>("label");

    QTest::newRow("nanometres below 0.001 mm") << 0.0005 << 0.0011 << 1100.0 << "Mean Lineal Intercept, nanometers";
    QTest::newRow("microns from 0.001 mm") << 0.001 << 0.0195 << 19.5 << "Mean Lineal Intercept, microns";
    QTest::newRow("millimetres from 1 mm") << 1.0 << 2.5 << 2.5 << "Mean Lineal Intercept, millimeters";
    QTest::newRow("metres from 100 mm") << 100.0 << 150.0 << 0.15 << "Mean Lineal Intercept, meters";
}

void TestGraphFit::lengthUnits()
{
    QFETCH(double, mean);
    QFETCH(double, mm);
    QFETCH(double, scaled);
    QFETCH(QString, label);

    // The unit follows the mean, never the value being scaled.
    QCOMPARE(ScaleLength(mm, mean), scaled);
    QCOMPARE(LengthAxisLabel(mean), label);
}

QTEST_GUILESS_MAIN(TestGraphFit)
#include "tst_graphfit.moc"
