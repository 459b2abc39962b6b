// The pattern size for about 50 crossings per field, from the fields counted
// so far.

#include "imaging/patternsize.h"

#include <QtTest>

namespace {

// A straight line of `pixels` with `crossings` marks on it, on image `image`.
TField LineField(int image, double pixels, int crossings)
{
    TField field;
    field.Image = image;
    field.Pattern = MakePattern(TPatternKind::Line, pixels, QPointF(2000, 2000), 0);
    for (int i = 0; i < crossings; ++i)
        field.Marks.append(TMark{QPointF(i, 0), 1});
    return field;
}

TFieldImage Image(double umPerPixel)
{
    return TFieldImage{QStringLiteral("a.png"), QByteArray(), QSize(4000, 4000), umPerPixel};
}

} // namespace

Q_DECLARE_METATYPE(TField)
Q_DECLARE_METATYPE(TFieldImage)

class TestPatternSize : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proposal_data();
    void proposal();
    void text();
};

void TestPatternSize::proposal_data()
{
    QTest::addColumn<QVector<TFieldImage>>("images");
    QTest::addColumn<QVector<TField>>("fields");
    QTest::addColumn<double>("testLineMm");
    QTest::addColumn<double>("magnification");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("perMm");      // crossings per mm on the specimen
    QTest::addColumn<double>("proposedM");  // keeping the test line
    QTest::addColumn<double>("proposedMm"); // keeping the magnification

    // 1000 px at 1 µm/px is 1 mm of specimen with 25 crossings: P_L 25/mm.
    // 100 mm at x100 is 1 mm; for 50 crossings the field must be 2 mm: x50,
    // or 200 mm at x100.
    QTest::newRow("too few crossings") << QVector<TFieldImage>{Image(1)} << QVector<TField>{LineField(0, 1000, 25)}
                                       << 100.0 << 100.0 << true << 25.0 << 50.0 << 200.0;
    // 100 crossings on 1 mm: x200 or a 50 mm line.
    QTest::newRow("too many crossings") << QVector<TFieldImage>{Image(1)} << QVector<TField>{LineField(0, 1000, 100)}
                                        << 100.0 << 100.0 << true << 100.0 << 200.0 << 50.0;
    // Two images at their own calibrations: 30 on 0.5 mm and 10 on 1.5 mm
    // are 40 on 2 mm, 20/mm; a 250 mm line at x500 is 0.5 mm (10 crossings):
    // x100 or 1250 mm.
    QTest::newRow("two images, each at its calibration")
        << QVector<TFieldImage>{Image(0.5), Image(3)} << QVector<TField>{LineField(0, 1000, 30), LineField(1, 500, 10)}
        << 250.0 << 500.0 << true << 20.0 << 100.0 << 1250.0;
    // Never below x1 or 1 mm.
    QTest::newRow("a proposal below 1 rounds up to 1")
        << QVector<TFieldImage>{Image(1)} << QVector<TField>{LineField(0, 1000, 1)} << 10.0 << 1.0 << true << 1.0
        << 1.0 << 50.0;
    QTest::newRow("no crossings yet") << QVector<TFieldImage>{Image(1)} << QVector<TField>{LineField(0, 1000, 0)}
                                      << 100.0 << 100.0 << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("no fields") << QVector<TFieldImage>{Image(1)} << QVector<TField>{} << 100.0 << 100.0 << false
                               << 0.0 << 0.0 << 0.0;
    QTest::newRow("an image without calibration is left out")
        << QVector<TFieldImage>{Image(0)} << QVector<TField>{LineField(0, 1000, 25)} << 100.0 << 100.0 << false
        << 0.0 << 0.0 << 0.0;
}

void TestPatternSize::proposal()
{
    QFETCH(QVector<TFieldImage>, images);
    QFETCH(QVector<TField>, fields);
    QFETCH(double, testLineMm);
    QFETCH(double, magnification);
    QFETCH(bool, known);
    QFETCH(double, perMm);
    QFETCH(double, proposedM);
    QFETCH(double, proposedMm);
    const TPatternSizeProposal p = ProposePatternSize(fields, images, testLineMm, magnification);
    QCOMPARE(p.Known, known);
    if (!known)
        return;
    QVERIFY2(qAbs(p.CrossingsPerMm - perMm) < 1e-9 * perMm, qPrintable(QString::number(p.CrossingsPerMm)));
    QCOMPARE(p.Magnification, proposedM);
    QCOMPARE(p.TestLineMm, proposedMm);
}

void TestPatternSize::text()
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const TPatternSizeProposal p = ProposePatternSize({LineField(0, 1000, 25)}, {Image(1)}, 100, 100);
    QCOMPARE(PatternSizeText(p, 100, 100, locale),
             QStringLiteral("25.0 crossings per field so far (1 field). For about 50 per field: magnification "
                            "\u00d750 with the 100 mm test line, or a 200 mm test line at \u00d7100."));
    QVERIFY(PatternSizeText(TPatternSizeProposal(), 100, 100, locale).startsWith(QLatin1String("No crossings")));
}

QTEST_GUILESS_MAIN(TestPatternSize)
#include "tst_patternsize.moc"
