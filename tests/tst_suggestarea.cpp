// Test areas for the planimetric count: their geometry from the settings,
// the rule for marking a grain, the fields file with test areas, and the
// suggested grains on hand-drawn grains whose count is known (a circle's
// half rule, a rectangle's corner rule, grains beside an excluded rectangle)
// and on synthetic micrographs of known grain density.

#include "imaging/fields.h"
#include "imaging/suggestarea.h"
#include "tests/synth/synth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

namespace {

// Light grains about 96 pixels square between dark boundaries two pixels
// wide at x and y = 99..100, 199..200 and 299..300 (the map takes a pixel or
// two more on each side): four middle grains, eight along the edges and four
// in the corners of a 400 x 400 image. A little texture over everything,
// since perfectly uniform straight bars are what a burned-in scale bar looks
// like.
QImage GridImage()
{
    QImage image(400, 400, QImage::Format_Grayscale8);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            const bool boundary = (x % 100 == 99 || x % 100 == 0) && x > 0 && x < 399;
            const bool across = (y % 100 == 99 || y % 100 == 0) && y > 0 && y < 399;
            image.scanLine(y)[x] = static_cast<uchar>((boundary || across ? 50 : 200) + (x * 7 + y * 13) % 21 - 10);
        }
    }
    return image;
}

int WithWeight(const QVector<TMark> &marks, double weight)
{
    return static_cast<int>(std::count_if(marks.begin(), marks.end(), [&](const TMark &m) { return m.Weight == weight; }));
}

} // namespace

class TestSuggestArea : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeFromSettings_data();
    void sizeFromSettings();
    void placedInsideTheImage_data();
    void placedInsideTheImage();
    void markRule_data();
    void markRule();
    void fieldsFileKeepsTestAreas();
    void fieldsFileRefusesBadAreaFields_data();
    void fieldsFileRefusesBadAreaFields();
    void handDrawnGrains_data();
    void handDrawnGrains();
    void nothingForTestLines();
    void voronoiDensity_data();
    void voronoiDensity();
};

void TestSuggestArea::sizeFromSettings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("mag");
    QTest::addColumn<double>("umPerPixel");
    QTest::addColumn<double>("pixels");
    // 5000 mm² at x100 is 0.5 mm² = 500000 µm² of specimen; at 0.5 µm/px a
    // pixel is 0.25 µm².
    QTest::newRow("circle 5000 mm² x100") << int(TPatternKind::TestCircle) << 5000.0 << 100.0 << 0.5 << 2e6;
    QTest::newRow("rectangle 5000 mm² x100") << int(TPatternKind::TestRectangle) << 5000.0 << 100.0 << 0.5 << 2e6;
    // 1000 mm² at x500: 0.004 mm² = 4000 µm²; at 2 µm/px, 4 µm² a pixel.
    QTest::newRow("circle 1000 mm² x500") << int(TPatternKind::TestCircle) << 1000.0 << 500.0 << 2.0 << 1000.0;
    // The test lines keep their length: 100 mm at x1000 = 100 µm = 200 px.
    QTest::newRow("circles 100 mm x1000") << int(TPatternKind::Circles) << 100.0 << 1000.0 << 0.5 << 200.0;
    QTest::newRow("no calibration") << int(TPatternKind::TestCircle) << 5000.0 << 100.0 << 0.0 << 0.0;
    QTest::newRow("no magnification") << int(TPatternKind::TestCircle) << 5000.0 << 0.0 << 0.5 << 0.0;
}

void TestSuggestArea::sizeFromSettings()
{
    QFETCH(int, kind);
    QFETCH(double, size);
    QFETCH(double, mag);
    QFETCH(double, umPerPixel);
    QFETCH(double, pixels);
    const double got = PatternSizePixels(TPatternKind(kind), size, mag, umPerPixel);
    QVERIFY2(std::abs(got - pixels) <= 1e-9 * pixels, qPrintable(QString::number(got, 'g', 17)));
    if (pixels > 0 && IsAreaPattern(TPatternKind(kind))) {
        const TTestPattern p = MakePattern(TPatternKind(kind), got, QPointF(5000, 5000));
        QVERIFY(std::abs(PatternArea(p) - pixels) <= 1e-9 * pixels);
    }
}

void TestSuggestArea::placedInsideTheImage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("area");
    QTest::addColumn<bool>("justFits");
    QTest::newRow("circle") << int(TPatternKind::TestCircle) << 40000.0 << false;
    QTest::newRow("rectangle") << int(TPatternKind::TestRectangle) << 40000.0 << false;
    // 299 px across on a side of 300: 1 % more area does not fit.
    QTest::newRow("circle just fits") << int(TPatternKind::TestCircle) << M_PI * 149.5 * 149.5 << true;
    QTest::newRow("square just fits") << int(TPatternKind::TestRectangle) << 299.0 * 299 << true;
}

void TestSuggestArea::placedInsideTheImage()
{
    QFETCH(int, kind);
    QFETCH(double, area);
    QFETCH(bool, justFits);
    const QSizeF image(500, 300);
    const QRectF inside(QPointF(0, 0), image);
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        TTestPattern p;
        QVERIFY(PatternFromSeed(TPatternKind(kind), area, image, seed, &p));
        QCOMPARE(int(p.Kind), kind);
        QVERIFY(inside.contains(PatternBounds(p)));
        QVERIFY(std::abs(PatternArea(p) - area) < 1e-6 * area);
        QVERIFY(InsideTestArea(p, PatternCentre(p)));
    }
    TTestPattern p;
    QCOMPARE(PatternFromSeed(TPatternKind(kind), area * 1.01, image, 0, &p), !justFits);
}

void TestSuggestArea::markRule_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<double>("weight");
    QTest::addColumn<bool>("accepted");
    const int circle = int(TPatternKind::TestCircle), square = int(TPatternKind::TestRectangle);
    // Both test areas centred on (100, 100): a circle of radius 50 and a
    // square of side 100 (50..150).
    QTest::newRow("circle: whole grain inside") << circle << QPointF(120, 110) << 1.0 << true;
    QTest::newRow("circle: cut grain's inside part") << circle << QPointF(100, 148) << 0.5 << true;
    QTest::newRow("circle: on the outline") << circle << QPointF(150, 100) << 0.5 << true;
    QTest::newRow("circle: in the bounds, outside the circle") << circle << QPointF(140, 140) << 1.0 << false;
    QTest::newRow("circle: a triple point is no grain") << circle << QPointF(100, 100) << 1.5 << false;
    QTest::newRow("square: near a corner, inside") << square << QPointF(145, 145) << 1.0 << true;
    QTest::newRow("square: outside") << square << QPointF(151, 100) << 0.5 << false;
    QTest::newRow("square: weight 2") << square << QPointF(100, 100) << 2.0 << false;
}

void TestSuggestArea::markRule()
{
    QFETCH(int, kind);
    QFETCH(QPointF, at);
    QFETCH(double, weight);
    QFETCH(bool, accepted);
    const double area = kind == int(TPatternKind::TestCircle) ? M_PI * 50 * 50 : 100.0 * 100;
    const TTestPattern p = MakePattern(TPatternKind(kind), area, QPointF(100, 100));
    QCOMPARE(AcceptsMark(p, at, weight), accepted);
    QCOMPARE(AreaMarkWeight(false), 1.0);
    QCOMPARE(AreaMarkWeight(true), 0.5);
}

void TestSuggestArea::fieldsFileKeepsTestAreas()
{
    TFieldsFile f;
    f.Images.append({QStringLiteral("/data/a.png"), QByteArray(64, 'a'), QSize(2000, 1500), 0.5});
    for (TPatternKind kind : {TPatternKind::TestCircle, TPatternKind::TestRectangle}) {
        TField field;
        field.Row = f.Fields.size() + 1;
        field.Seed = 41 + f.Fields.size();
        QVERIFY(PatternFromSeed(kind, 250000, QSizeF(2000, 1500), field.Seed, &field.Pattern));
        const QPointF c = PatternCentre(field.Pattern);
        field.Marks = {{c, 1}, {c + QPointF(30, -20), 1}, {c + QPointF(0, 240), 0.5}};
        f.Fields.append(field);
    }
    TFieldsFile back;
    QString reason;
    QVERIFY2(ReadFieldsFile(WriteFieldsFile(f), &back, &reason), qPrintable(reason));
    QCOMPARE(back.Fields.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(back.Fields[i].Pattern.Kind, f.Fields[i].Pattern.Kind);
        QCOMPARE(PatternBounds(back.Fields[i].Pattern), PatternBounds(f.Fields[i].Pattern));
        QCOMPARE(MarksTotal(back.Fields[i].Marks), 2.5);
    }
    const QJsonObject root = QJsonDocument::fromJson(WriteFieldsFile(f)).object();
    QCOMPARE(root.value(QStringLiteral("fields")).toArray()[1].toObject().value(QStringLiteral("pattern")).toString(),
             QStringLiteral("test rectangle"));
}

void TestSuggestArea::fieldsFileRefusesBadAreaFields_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("reason");
    // Field 1 is a test circle of radius 100 at (500, 500).
    QTest::newRow("mark outside the circle") << QStringLiteral("marks") << QJsonValue(QJsonArray{QJsonArray{590, 590, 1}})
                                             << "outside its test area";
    QTest::newRow("mark of 1 1/2") << QStringLiteral("marks") << QJsonValue(QJsonArray{QJsonArray{500, 500, 1.5}})
                                   << "outside its test area or of weight 1 1/2";
    QTest::newRow("two circles") << QStringLiteral("circles")
                                 << QJsonValue(QJsonArray{QJsonArray{500, 500, 100}, QJsonArray{500, 500, 200}})
                                 << "not one circle";
    QTest::newRow("a rectangle that is no square")
        << QStringLiteral("pattern") << QJsonValue(QStringLiteral("test rectangle")) << "four sides of a square";
}

void TestSuggestArea::fieldsFileRefusesBadAreaFields()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, reason);
    TFieldsFile f;
    f.Images.append({QStringLiteral("/data/a.png"), QByteArray(64, 'a'), QSize(2000, 1500), 0.5});
    TField field;
    field.Row = 1;
    field.Pattern = MakePattern(TPatternKind::TestCircle, M_PI * 100 * 100, QPointF(500, 500));
    f.Fields.append(field);
    QJsonObject root = QJsonDocument::fromJson(WriteFieldsFile(f)).object();
    QJsonArray fields = root.value(QStringLiteral("fields")).toArray();
    QJsonObject one = fields[0].toObject();
    one.insert(key, value);
    if (key == QLatin1String("marks"))
        one.insert(QStringLiteral("count"), value.toArray()[0].toArray()[2]);
    if (key == QLatin1String("pattern")) // four sides 200 by 100
        one.insert(QStringLiteral("lines"), QJsonArray{QJsonArray{400, 450, 600, 450}, QJsonArray{600, 450, 600, 550},
                                                       QJsonArray{600, 550, 400, 550}, QJsonArray{400, 550, 400, 450}}),
            one.insert(QStringLiteral("circles"), QJsonArray());
    fields[0] = one;
    root.insert(QStringLiteral("fields"), fields);
    TFieldsFile back;
    QString got;
    QVERIFY(!ReadFieldsFile(QJsonDocument(root).toJson(), &back, &got));
    QVERIFY2(got.contains(reason), qPrintable(got));
    // The unchanged field reads.
    QVERIFY2(ReadFieldsFile(WriteFieldsFile(f), &back, &got), qPrintable(got));
}

void TestSuggestArea::handDrawnGrains_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("size"); // circle radius or square side
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<QRectF>("excluded");
    QTest::addColumn<int>("whole");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("leftOut");
    const int circle = int(TPatternKind::TestCircle), square = int(TPatternKind::TestRectangle);
    const QPointF mid(200, 200);
    // The circle about the grid's centre: the four middle grains reach about
    // 138 px from it, the corner grains begin about 145 px away.
    QTest::newRow("r150: 4 middle whole, 8 edge and 4 corner grains cut")
        << circle << 150.0 << mid << QRectF() << 4 << 12 << 0;
    QTest::newRow("r125: the middle grains cut too, the corners untouched")
        << circle << 125.0 << mid << QRectF() << 0 << 12 << 0;
    QTest::newRow("r90: four grains cut") << circle << 90.0 << mid << QRectF() << 0 << 4 << 0;
    // A circle inside one grain still only cuts it: half a grain.
    QTest::newRow("r40 within one grain") << circle << 40.0 << QPointF(150, 150) << QRectF() << 0 << 1 << 0;
    QTest::newRow("r150, an edge grain excluded")
        << circle << 150.0 << mid << QRectF(140, 20, 20, 20) << 4 << 11 << 1;
    // The square 80..320: the four corner grains hold its corners and get no
    // mark; the four middle ones are whole, the eight edge ones cut.
    QTest::newRow("square 240: corners unmarked") << square << 240.0 << mid << QRectF() << 4 << 8 << 0;
    // 120..280 lies across the four middle grains, each holding a corner.
    QTest::newRow("square 160: every grain a corner one") << square << 160.0 << mid << QRectF() << 0 << 0 << 0;
    QTest::newRow("square 240, an edge grain excluded")
        << square << 240.0 << mid << QRectF(340, 150, 10, 20) << 4 << 7 << 1;
}

void TestSuggestArea::handDrawnGrains()
{
    QFETCH(int, kind);
    QFETCH(double, size);
    QFETCH(QPointF, centre);
    QFETCH(QRectF, excluded);
    QFETCH(int, whole);
    QFETCH(int, cut);
    QFETCH(int, leftOut);
    TBoundaryMap map(GridImage(), TSuggestOptions());
    QVERIFY(!map.IsNull());
    QVERIFY(map.Annotations().isEmpty());
    QVERIFY(map.At(99, 50) && map.At(50, 200) && !map.At(50, 50) && !map.At(150, 150));
    if (!excluded.isNull())
        map.SetExclusions({excluded});
    const double area = kind == int(TPatternKind::TestCircle) ? M_PI * size * size : size * size;
    const TTestPattern p = MakePattern(TPatternKind(kind), area, centre);
    const TAreaSuggestion s = SuggestGrains(map, p);
    QCOMPARE(WithWeight(s.Marks, 1), whole);
    QCOMPARE(WithWeight(s.Marks, 0.5), cut);
    QCOMPARE(s.Marks.size(), whole + cut);
    QCOMPARE(s.LeftOut.size(), leftOut);
    QCOMPARE(s.Specks, 0);
    for (const TMark &m : s.Marks) {
        QVERIFY(AcceptsMark(p, m.Pos, m.Weight));
        QVERIFY(!map.At(int(m.Pos.x()), int(m.Pos.y())));
    }
    // One mark per grain: no two marks share a grain square.
    QSet<int> cells;
    for (const TMark &m : s.Marks)
        cells.insert(int(m.Pos.x()) / 100 * 10 + int(m.Pos.y()) / 100);
    QCOMPARE(cells.size(), s.Marks.size());
    for (const QPointF &at : s.LeftOut)
        QVERIFY(InsideTestArea(p, at));
}

void TestSuggestArea::nothingForTestLines()
{
    const TBoundaryMap map(GridImage(), TSuggestOptions());
    const TAreaSuggestion s = SuggestGrains(map, MakePattern(TPatternKind::Circles, 900, QPointF(200, 200)));
    QVERIFY(s.Marks.isEmpty() && s.LeftOut.isEmpty());
    QVERIFY(SuggestGrains(TBoundaryMap(), MakePattern(TPatternKind::TestCircle, 900, QPointF(200, 200))).Marks.isEmpty());
}

void TestSuggestArea::voronoiDensity_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("circle") << int(TPatternKind::TestCircle);
    QTest::newRow("rectangle") << int(TPatternKind::TestRectangle);
}

// The mean N_A of 20 fields of about 50 grains on synthetic grains of a known
// density lands within 6 % of it. A field's count varies with where the
// outline falls (its cut grains weigh 1/2 whatever their share inside): here
// from 44.5 to 53.5, about 5 % from field to field, so the mean of 20 spreads
// by about 1.1 %. The suggestion itself runs up to 3.5 % low on
// bench_planimetric's conditions (rectangles more than circles); 6 % is that
// plus two standard errors. These images measure -1.3 % (circle) and -2.2 %
// (rectangle).
void TestSuggestArea::voronoiDensity()
{
    QFETCH(int, kind);
    double sumNA = 0, sumLambda = 0;
    int fields = 0;
    for (int image = 0; image < 2; ++image) {
        TSynthParams params;
        params.Width = 1200;
        params.Height = 900;
        params.MeanGrainDiameter = 40;
        params.Seed = quint32(77 + image);
        const TSynthMicrograph m(params);
        const double pixels = double(params.Width) * params.Height;
        const double lambda = m.GrainCentres().size() / pixels; // grains per px²
        const TBoundaryMap map(m.Image(), TSuggestOptions());
        for (std::uint64_t k = 0; k < 10; ++k) {
            TTestPattern p;
            QVERIFY(PatternFromSeed(TPatternKind(kind), 50 * pixels / m.GrainCentres().size(), QSizeF(1200, 900),
                                    100 * image + k, &p));
            const TAreaSuggestion s = SuggestGrains(map, p);
            const double count = MarksTotal(s.Marks) + (kind == int(TPatternKind::TestRectangle) ? 1 : 0);
            QVERIFY(count > 30 && count < 70);
            sumNA += count / PatternArea(p);
            sumLambda += lambda;
            ++fields;
        }
    }
    const double error = sumNA / sumLambda - 1;
    QVERIFY2(std::abs(error) <= 0.06, qPrintable(QStringLiteral("mean N_A off by %1 %").arg(100 * error)));
}

QTEST_GUILESS_MAIN(TestSuggestArea)
#include "tst_suggestarea.moc"
