// vorb-cli on a micrograph: fields placed from a seed and described in
// image pixels, the overlay picture, the suggested counts evaluated exactly
// as the same counts from a file would be, and the refusals (exit status 2
// with a message that says what is wrong).

#include "imaging/boundarymap.h"
#include "imaging/micrograph.h"
#include "imaging/overlay.h"
#include "imaging/pattern.h"
#include "imaging/suggest.h"
#include "imaging/suggestarea.h"
#include "tests/imagingfixture.h"
#include "tests/synth/synth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The result of one run of the command line tool. Status stays -1 when the run does not finish in
// time, because RunCli then returns a default TRun, and that fails every status comparison.
struct TRun
{
    int Status = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the tool with LC_ALL set to US English UTF-8, so messages and numbers do not depend on the
// machine's locale, and waits up to a minute for it to finish.
TRun RunCli(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORB_CLI_PATH), arguments);
    // Standard input is closed at once, so a run that reads counts from "-" meets the end of input
    // instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// If standard output is not a JSON object, this yields an empty object. Every lookup then gives an
// undefined value, and the comparison that uses it fails.
QJsonObject Json(const TRun &run)
{
    return QJsonDocument::fromJson(run.Out).object();
}

// Rebuilds the pattern a field describes from its JSON form, so the test can measure it and redo
// the tool's work on it. "pattern" names the kind. Each entry of "lines" holds the two end points
// in image pixels, and each entry of "circles" holds the centre and the radius.
TTestPattern PatternFromJson(const QJsonObject &field)
{
    TTestPattern pattern;
    PatternKindFromName(field.value(QStringLiteral("pattern")).toString(), &pattern.Kind);
    for (const QJsonValue &v : field.value(QStringLiteral("lines")).toArray()) {
        const QJsonArray a = v.toArray();
        pattern.Lines.append(QLineF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()));
    }
    for (const QJsonValue &v : field.value(QStringLiteral("circles")).toArray()) {
        const QJsonArray a = v.toArray();
        pattern.Circles.append({QPointF(a[0].toDouble(), a[1].toDouble()), a[2].toDouble()});
    }
    return pattern;
}

} // namespace

class TestCliMicrograph : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fieldsInImagePixels_data();
    void fieldsInImagePixels();
    void overlayPicture();
    void suggestedCountsAreEvaluatedAsTheGridWould();
    void boundaryMapPicture();
    void testAreaFields_data();
    void testAreaFields();
    void suggestedGrainsAreEvaluatedAsTheGridWould_data();
    void suggestedGrainsAreEvaluatedAsTheGridWould();
    void refusals_data();
    void refusals();
    void microscopeTagsOpenQuietly_data();
    void microscopeTagsOpenQuietly();
    void realMicrographOpensQuietly();

private:
    // The arguments that open the synthetic image with its calibration; each test adds its own
    // options after them.
    QStringList base() const;

    QTemporaryDir m_dir;
    // The synthetic micrograph, written once by initTestCase and opened by the tool and by the
    // test in every later test.
    QString m_image;
};

// Synthesises a 640 x 480 micrograph whose grains average 30 pixels across, from a fixed seed, and
// saves it as a PNG.
void TestCliMicrograph::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 30;
    params.Seed = 11;
    m_image = m_dir.filePath(QStringLiteral("synthetic.png"));
    QVERIFY(TSynthMicrograph(params).Image().save(m_image, "png"));
}

// With this calibration the default pattern length is 400 pixels, which fieldsInImagePixels checks
// for every pattern.
QStringList TestCliMicrograph::base() const
{
    // 100 mm at x100: 1000 µm, 400 pixels at 2.5 µm a pixel.
    return {QStringLiteral("--micrograph"), m_image, QStringLiteral("--um-per-px"), QStringLiteral("2.5")};
}

// Each row gives a pattern name and how many lines and circles one field of it holds.
void TestCliMicrograph::fieldsInImagePixels_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("circles");
    QTest::newRow("circles") << QStringLiteral("circles") << 0 << 3;
    QTest::newRow("lines") << QStringLiteral("lines") << 4 << 0;
    QTest::newRow("line") << QStringLiteral("line") << 1 << 0;
}

void TestCliMicrograph::fieldsInImagePixels()
{
    QFETCH(QString, pattern);
    QFETCH(int, lines);
    QFETCH(int, circles);
    // The seed is the largest 64-bit value, so the seed of any later field has to wrap past zero.
    const QStringList args = base() + QStringList{QStringLiteral("--pattern"), pattern, QStringLiteral("--fields"),
                                                  QStringLiteral("3"), QStringLiteral("--seed"),
                                                  QStringLiteral("18446744073709551615"), QStringLiteral("--json")};
    const TRun run = RunCli(args);
    QCOMPARE(run.Status, 0);
    const QJsonObject json = Json(run);
    const QJsonObject micrograph = json.value(QStringLiteral("micrograph")).toObject();
    QCOMPARE(micrograph.value(QStringLiteral("file")).toString(), QFileInfo(m_image).absoluteFilePath());
    QCOMPARE(micrograph.value(QStringLiteral("width")).toInt(), 640);
    QCOMPARE(micrograph.value(QStringLiteral("height")).toInt(), 480);
    QCOMPARE(micrograph.value(QStringLiteral("um_per_px")).toDouble(), 2.5);
    // The usual results are still there, empty of samples.
    QCOMPARE(json.value(QStringLiteral("results")).toObject().value(QStringLiteral("SampleCount")).toDouble(), 0.0);

    const QJsonArray fields = json.value(QStringLiteral("fields")).toArray();
    QCOMPARE(fields.size(), 3);
    // Seeds follow on from the one given, wrapping as 64-bit numbers do.
    QVector<QRectF> bounds;
    // Unsigned subtraction wraps as well. So when the seed steps from the largest value to 0, seed
    // - previous is 1 and the gap check still holds.
    std::uint64_t previous = 0;
    for (int k = 0; k < fields.size(); ++k) {
        const QJsonObject field = fields[k].toObject();
        QCOMPARE(field.value(QStringLiteral("field")).toInt(), k + 1);
        QCOMPARE(field.value(QStringLiteral("pattern")).toString(), pattern);
        // The first field takes the seed given; later ones the seeds after
        // it, wrapping as 64-bit numbers do.
        bool ok = false;
        const std::uint64_t seed = field.value(QStringLiteral("seed")).toString().toULongLong(&ok);
        QVERIFY(ok);
        if (k == 0)
            QCOMPARE(seed, std::uint64_t(18446744073709551615ull));
        else
            QVERIFY(seed - previous >= 1 && seed - previous < 1000);
        previous = seed;
        // Without --suggest a field carries no count.
        QVERIFY(!field.contains(QStringLiteral("count")));
        const TTestPattern p = PatternFromJson(field);
        QCOMPARE(p.Lines.size(), lines);
        QCOMPARE(p.Circles.size(), circles);
        // The pattern is 400 pixels long, which is 1000 µm at 2.5 µm a pixel. The length is
        // checked in the JSON and again on the rebuilt lines and circles.
        QVERIFY(std::abs(field.value(QStringLiteral("length_px")).toDouble() - 400) < 1e-6);
        QVERIFY(std::abs(field.value(QStringLiteral("length_um")).toDouble() - 1000) < 1e-6);
        QVERIFY(std::abs(PatternLength(p) - 400) < 1e-6);
        const QRectF b = PatternBounds(p);
        // Each field lies wholly inside the 640 x 480 image.
        QVERIFY(QRectF(0, 0, 640, 480).contains(b));
        // Each field is the window's placement from its seed alone, clear
        // of the fields before it.
        TTestPattern expected;
        TPatternKind kind;
        QVERIFY(PatternKindFromName(pattern, &kind));
        // Placing the pattern again from the field's seed, its length and the image size alone
        // must give the same bounds the tool reported.
        QVERIFY(PatternFromSeed(kind, 400, QSizeF(640, 480), seed, &expected));
        QCOMPARE(PatternBounds(expected), b);
        // The field must keep clear of every earlier field, whose bounds gather in this list.
        QVERIFY(KeepsClear(b, bounds));
        bounds.append(b);
    }
    // The same seed places the same fields.
    QCOMPARE(Json(RunCli(args)).value(QStringLiteral("fields")), json.value(QStringLiteral("fields")));
}

void TestCliMicrograph::overlayPicture()
{
    const QString overlay = m_dir.filePath(QStringLiteral("overlay.png"));
    // With no --fields the run still yields at least a first field, whose pattern the test
    // rebuilds below.
    const TRun run = RunCli(base() + QStringList{QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--json"),
                                                 QStringLiteral("--overlay"), overlay});
    QCOMPARE(run.Status, 0);
    const QImage picture(overlay);
    // The overlay has the image's size.
    QCOMPARE(picture.size(), QSize(640, 480));
    const QImage source(m_image);
    const TTestPattern p = PatternFromJson(Json(run).value(QStringLiteral("fields")).toArray().first().toObject());
    // The outer circle is drawn in the pattern's yellow over the grey image.
    const TPatternCircle outer = p.Circles.last();
    // The top point of the last circle is its centre moved up by its radius, since image y grows
    // downwards. Its colour must be yellowish: red and green above 150 and blue below 120.
    const QColor on = picture.pixelColor((outer.Centre + QPointF(0, -outer.Radius)).toPoint());
    QVERIFY2(on.red() > 150 && on.green() > 150 && on.blue() < 120, qPrintable(on.name()));
    // Far from the pattern and the scale bar the image is untouched.
    const QPoint far = outer.Centre.x() < 320 ? QPoint(600, 20) : QPoint(40, 20);
    QCOMPARE(picture.pixelColor(far), source.pixelColor(far));
}

void TestCliMicrograph::suggestedCountsAreEvaluatedAsTheGridWould()
{
    const QString overlay = m_dir.filePath(QStringLiteral("suggested.png"));
    // Five fields from seed 3, with suggestions, JSON output and an overlay picture in one run.
    const TRun run = RunCli(base() + QStringList{QStringLiteral("--fields"), QStringLiteral("5"), QStringLiteral("--seed"),
                                                 QStringLiteral("3"), QStringLiteral("--suggest"), QStringLiteral("--json"),
                                                 QStringLiteral("--overlay"), overlay});
    QCOMPARE(run.Status, 0);
    const QJsonObject json = Json(run);
    TMicrograph image;
    QString error;
    // The test loads the same image itself so it can recompute the suggestions it expects.
    QVERIFY2(LoadMicrograph(m_image, &image, &error), qPrintable(error));

    // Every field reads the one boundary map of the whole image.
    const TBoundaryMap map(image.Display, TSuggestOptions());
    QByteArray counts;
    const QJsonArray fields = json.value(QStringLiteral("fields")).toArray();
    QCOMPARE(fields.size(), 5);
    for (const QJsonValue &value : fields) {
        const QJsonObject field = value.toObject();
        const TTestPattern pattern = PatternFromJson(field);
        // The marks are the suggestion on the image along the field, each
        // on its pattern; the count is their weights' sum.
        const QVector<TMark> expected = SuggestIntercepts(map, pattern);
        const QJsonArray marks = field.value(QStringLiteral("marks")).toArray();
        // The marks must agree in number and order, and each mark in position and weight, with the
        // suggestion recomputed here.
        QCOMPARE(marks.size(), expected.size());
        double sum = 0;
        for (int i = 0; i < marks.size(); ++i) {
            const QJsonArray m = marks[i].toArray();
            QCOMPARE(QPointF(m[0].toDouble(), m[1].toDouble()), expected[i].Pos);
            QCOMPARE(m[2].toDouble(), expected[i].Weight);
            // On the pattern, to the chords a circle is sampled along.
            QVERIFY(NearestOnPattern(pattern, expected[i].Pos).Distance < 0.05);
            sum += m[2].toDouble();
        }
        const double count = field.value(QStringLiteral("count")).toDouble();
        QCOMPARE(count, sum);
        QVERIFY2(count > 0, "a field of this micrograph crosses boundaries");
        // Each count is appended as a line of text in QByteArray::number's default form, which is
        // six significant digits. That line is the form the counts file is read back in.
        counts += QByteArray::number(count) + '\n';
    }
    // Every count is below 50: the grid's warning goes to standard error.
    QVERIFY(run.Err.contains("row 5:"));

    // The same counts from a file give the same panels and results.
    const QString countsPath = m_dir.filePath(QStringLiteral("counts.txt"));
    // The counts are written one per line to a file. A run that reads that file, with no image,
    // must give the same settings, results, histogram and texts.
    QFile file(countsPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(counts);
    file.close();
    const TRun byHand = RunCli({QStringLiteral("--counts"), countsPath, QStringLiteral("--json")});
    QCOMPARE(byHand.Status, 0);
    // The micrograph and field keys exist only in the image run, so they are left out of the
    // comparison.
    for (const QString &key : {QStringLiteral("settings"), QStringLiteral("results"), QStringLiteral("histogram"),
                               QStringLiteral("texts")})
        QCOMPARE(json.value(key), Json(byHand).value(key));
    // One sample per field: five fields give five samples.
    QCOMPARE(json.value(QStringLiteral("results")).toObject().value(QStringLiteral("SampleCount")).toDouble(), 5.0);

    // The overlay carries the marks: a filled mark covers its crossing.
    const QImage picture(overlay);
    // The first mark of the first field, as x, y and weight.
    const QJsonArray first = fields.first().toObject().value(QStringLiteral("marks")).toArray().first().toArray();
    const QColor mark = picture.pixelColor(QPointF(first[0].toDouble(), first[1].toDouble()).toPoint());
    // The overlay pixel under the mark must come within 60 of the colour for that weight, summed
    // over red, green and blue.
    const QColor colour = MarkColour(first[2].toDouble());
    QVERIFY2(std::abs(mark.red() - colour.red()) + std::abs(mark.green() - colour.green())
                     + std::abs(mark.blue() - colour.blue())
                 < 60,
             qPrintable(mark.name() + QStringLiteral(" for ") + colour.name()));
}

// --boundaries writes the map the suggestions read, white on black, with
// the sensitivity and polarity given; an unwritable path fails with status 1.
void TestCliMicrograph::boundaryMapPicture()
{
    const QString path = m_dir.filePath(QStringLiteral("boundaries.png"));
    // A boundary map alone, with sensitivity 0.7, needs no fields or suggestions.
    TRun run = RunCli(base() + QStringList{QStringLiteral("--boundaries"), path, QStringLiteral("--sensitivity"),
                                           QStringLiteral("0.7")});
    QCOMPARE(run.Status, 0);
    // The written picture is converted to 8-bit grey so that it can be compared whole with the map
    // built here with the same sensitivity.
    const QImage written = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    TMicrograph image;
    QString error;
    QVERIFY2(LoadMicrograph(m_image, &image, &error), qPrintable(error));
    TSuggestOptions options;
    options.Sensitivity = 0.7;
    QCOMPARE(written, TBoundaryMap(image.Display, options).BlackAndWhite());
    // Pixels at 255 count as white. More than one in fifty must be white, which is more than 6144
    // of the 640 x 480 pixels.
    int white = 0;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x)
            white += written.constScanLine(y)[x] == 255;
    QVERIFY(white > written.width() * written.height() / 50);

    // The arguments are valid but writing fails, so the status is 1 and not the refusal status 2.
    run = RunCli(base() + QStringList{QStringLiteral("--boundaries"), QStringLiteral("/nonexistent/dir/b.png")});
    QCOMPARE(run.Status, 1);
    QVERIFY2(QString::fromUtf8(run.Err).contains(QStringLiteral("Unable to write the boundary map")), run.Err.constData());
}

// 2000 mm² at x100 is 0.2 mm² = 200000 µm² of specimen: 32000 pixels of
// 6.25 µm².
void TestCliMicrograph::testAreaFields_data()
{
    // Each row gives a shape, the pattern name the JSON reports for it, and the lines and circles
    // one field holds. The rectangle is drawn as four lines and the circle as one circle.
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("circles");
    QTest::newRow("circle") << QStringLiteral("circle") << QStringLiteral("test circle") << 0 << 1;
    QTest::newRow("rectangle") << QStringLiteral("rectangle") << QStringLiteral("test rectangle") << 4 << 0;
}

void TestCliMicrograph::testAreaFields()
{
    QFETCH(QString, shape);
    QFETCH(QString, pattern);
    QFETCH(int, lines);
    QFETCH(int, circles);
    // Planimetric method with a 2000 mm² test area: three fields from seed 9.
    const TRun run = RunCli(base() + QStringList{QStringLiteral("--method"), QStringLiteral("planimetric"),
                                                 QStringLiteral("--area"), QStringLiteral("2000"),
                                                 QStringLiteral("--area-shape"), shape, QStringLiteral("--fields"),
                                                 QStringLiteral("3"), QStringLiteral("--seed"), QStringLiteral("9"),
                                                 QStringLiteral("--json")});
    QCOMPARE(run.Status, 0);
    const QJsonObject json = Json(run);
    QCOMPARE(json.value(QStringLiteral("settings")).toObject().value(QStringLiteral("Method")).toString(),
             QStringLiteral("planimetric"));
    const QJsonArray fields = json.value(QStringLiteral("fields")).toArray();
    QCOMPARE(fields.size(), 3);
    QVector<QRectF> bounds;
    for (const QJsonValue &value : fields) {
        const QJsonObject field = value.toObject();
        QCOMPARE(field.value(QStringLiteral("pattern")).toString(), pattern);
        // Each field holds the 32000 pixels and 200000 µm² worked out in the comment above.
        QVERIFY(std::abs(field.value(QStringLiteral("area_px")).toDouble() - 32000) < 1e-6);
        QVERIFY(std::abs(field.value(QStringLiteral("area_um2")).toDouble() - 200000) < 1e-4);
        // An area field has no length, and without --suggest it has no count.
        QVERIFY(!field.contains(QStringLiteral("length_px")) && !field.contains(QStringLiteral("count")));
        const TTestPattern p = PatternFromJson(field);
        QCOMPARE(p.Lines.size(), lines);
        QCOMPARE(p.Circles.size(), circles);
        TTestPattern expected;
        // The same placement call takes the area in pixels here where the intercept fields took
        // the length. Placing from the field's seed must give the same bounds.
        QVERIFY(PatternFromSeed(p.Kind, 32000, QSizeF(640, 480),
                                field.value(QStringLiteral("seed")).toString().toULongLong(), &expected));
        QCOMPARE(PatternBounds(p), PatternBounds(expected));
        // Test areas, like line fields, never overlap an earlier field.
        QVERIFY(KeepsClear(PatternBounds(p), bounds));
        bounds.append(PatternBounds(p));
    }
}

void TestCliMicrograph::suggestedGrainsAreEvaluatedAsTheGridWould_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("circle") << QStringLiteral("circle");
    QTest::newRow("rectangle") << QStringLiteral("rectangle");
}

// The grains suggested on each field are those of the one boundary map of
// the image, and their counts give the results the same counts typed in
// would give.
void TestCliMicrograph::suggestedGrainsAreEvaluatedAsTheGridWould()
{
    QFETCH(QString, shape);
    // The by-hand run below reuses these options, so the settings of the two runs compare equal.
    const QStringList planimetric{QStringLiteral("--method"), QStringLiteral("planimetric"), QStringLiteral("--area"),
                                  QStringLiteral("2000"), QStringLiteral("--area-shape"), shape};
    const TRun run = RunCli(base() + planimetric
                            + QStringList{QStringLiteral("--fields"), QStringLiteral("3"), QStringLiteral("--seed"),
                                          QStringLiteral("5"), QStringLiteral("--suggest"), QStringLiteral("--json")});
    QCOMPARE(run.Status, 0);
    const QJsonObject json = Json(run);
    TMicrograph image;
    QString error;
    QVERIFY2(LoadMicrograph(m_image, &image, &error), qPrintable(error));
    const TBoundaryMap map(image.Display, TSuggestOptions());
    QByteArray counts;
    for (const QJsonValue &value : json.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject field = value.toObject();
        const TTestPattern pattern = PatternFromJson(field);
        // The grains are recomputed on one map of the whole image, built once before the loop.
        const TAreaSuggestion expected = SuggestGrains(map, pattern);
        const QJsonArray marks = field.value(QStringLiteral("marks")).toArray();
        QCOMPARE(marks.size(), expected.Marks.size());
        for (int i = 0; i < marks.size(); ++i) {
            const QJsonArray m = marks[i].toArray();
            QCOMPARE(QPointF(m[0].toDouble(), m[1].toDouble()), expected.Marks[i].Pos);
            QCOMPARE(m[2].toDouble(), expected.Marks[i].Weight);
            // Every suggested grain lies inside the field's test area.
            QVERIFY(InsideTestArea(pattern, expected.Marks[i].Pos));
        }
        // 32000 pixels hold about 35 grains of 30 pixels across.
        const double count = field.value(QStringLiteral("count")).toDouble();
        // The field's count is the total of its marks' weights.
        QCOMPARE(count, MarksTotal(expected.Marks));
        QVERIFY2(count > 20 && count < 55, qPrintable(QString::number(count)));
        QCOMPARE(field.value(QStringLiteral("left_out")).toArray().size(), 0);
        counts += QByteArray::number(count) + '\n';
    }
    const QString countsPath = m_dir.filePath(QStringLiteral("grains-") + shape + QStringLiteral(".txt"));
    QFile file(countsPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(counts);
    file.close();
    // Unlike the intercept test, the histogram is not among the keys compared here.
    const TRun byHand = RunCli(planimetric + QStringList{QStringLiteral("--counts"), countsPath, QStringLiteral("--json")});
    QCOMPARE(byHand.Status, 0);
    for (const QString &key : {QStringLiteral("settings"), QStringLiteral("results"), QStringLiteral("texts")})
        QCOMPARE(json.value(key), Json(byHand).value(key));
    // The results carry a positive mean of MeanNA.
    QVERIFY(json.value(QStringLiteral("results")).toObject().value(QStringLiteral("MeanNA")).toDouble() > 0);
}

void TestCliMicrograph::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    // When withImage is set, refusals() puts --micrograph and the synthetic image before the row's
    // arguments.
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<QString>("message");
    const QString um = QStringLiteral("--um-per-px");
    // The image cannot be read, so the message only has to name the file.
    QTest::newRow("unreadable image") << QStringList{QStringLiteral("--micrograph"), QStringLiteral("/nonexistent/x.png"),
                                                     um, QStringLiteral("1")}
                                      << false << QStringLiteral("x.png");
    QTest::newRow("no calibration") << QStringList{} << true << QStringLiteral("--micrograph needs the image's calibration");
    QTest::newRow("zero calibration") << QStringList{um, QStringLiteral("0")} << true
                                      << QStringLiteral("must be a positive number");
    // The "=" form of the option is parsed too, so -2 is refused as a value and not taken for
    // another option.
    QTest::newRow("negative calibration") << QStringList{QStringLiteral("--um-per-px=-2")} << true
                                          << QStringLiteral("must be a positive number");
    QTest::newRow("not a number") << QStringList{um, QStringLiteral("fine")} << true
                                  << QStringLiteral("must be a positive number");
    // At 0.1 µm a pixel the 1000 µm pattern is 10000 pixels long, which the refusal says does not
    // fit the image.
    QTest::newRow("does not fit") << QStringList{um, QStringLiteral("0.1")} << true << QStringLiteral("does not fit");
    // Six fields of 318 pixels across on 640 x 480: no more than two fit
    // apart, and fields are never laid on top of each other.
    QTest::newRow("no room for more fields")
        << QStringList{um, QStringLiteral("0.5"), QStringLiteral("--fields"), QStringLiteral("6")} << true
        << QStringLiteral("The image holds no more fields of this pattern; open another image or lower the magnification");
    // "grid" is no pattern name, so the message lists the names accepted.
    QTest::newRow("unknown pattern") << QStringList{um, QStringLiteral("1"), QStringLiteral("--pattern"), QStringLiteral("grid")}
                                     << true << QStringLiteral("line, lines or circles");
    // A field count of 0 lies outside the accepted range of 1 to 100.
    QTest::newRow("no fields") << QStringList{um, QStringLiteral("1"), QStringLiteral("--fields"), QStringLiteral("0")}
                               << true << QStringLiteral("1 to 100");
    // A sensitivity of 1.5 lies outside 0 to 1.
    QTest::newRow("sensitivity") << QStringList{um, QStringLiteral("1"), QStringLiteral("--suggest"),
                                                QStringLiteral("--sensitivity"), QStringLiteral("1.5")}
                                 << true << QStringLiteral("0 to 1");
    // Options that work on an image are refused without --micrograph, and no image is added for
    // these rows.
    QTest::newRow("suggest without micrograph") << QStringList{QStringLiteral("--suggest")} << false
                                                << QStringLiteral("--suggest needs --micrograph");
    QTest::newRow("overlay without micrograph") << QStringList{QStringLiteral("--overlay"), QStringLiteral("o.png")}
                                                << false << QStringLiteral("--overlay needs --micrograph");
    QTest::newRow("sensitivity without suggest") << QStringList{um, QStringLiteral("1"), QStringLiteral("--sensitivity"),
                                                                QStringLiteral("0.5")}
                                                 << true << QStringLiteral("--sensitivity needs --suggest or --boundaries");
    QTest::newRow("boundaries without micrograph") << QStringList{QStringLiteral("--boundaries"), QStringLiteral("b.png")}
                                                   << false << QStringLiteral("--boundaries needs --micrograph");
    const QStringList planimetric{QStringLiteral("--method"), QStringLiteral("planimetric")};
    // The intercept patterns are refused under the planimetric method, and test areas are refused
    // without it.
    QTest::newRow("pattern with planimetric")
        << planimetric + QStringList{um, QStringLiteral("1"), QStringLiteral("--pattern"), QStringLiteral("lines")}
        << true << QStringLiteral("--pattern belongs to the intercept method");
    QTest::newRow("test area with intercepts")
        << QStringList{um, QStringLiteral("1"), QStringLiteral("--pattern"), QStringLiteral("test circle")} << true
        << QStringLiteral("test areas need --method planimetric");
    // 5000 mm² at x100: 500000 µm², a circle 798 µm across, 798 px at 1 µm a
    // pixel on a 640 x 480 image.
    QTest::newRow("test area does not fit") << planimetric + QStringList{um, QStringLiteral("1")} << true
                                            << QStringLiteral("the test area (5000 mm\u00B2 at \u00D7100");
    QTest::newRow("test area shape") << planimetric + QStringList{um, QStringLiteral("1"), QStringLiteral("--area-shape"),
                                                                  QStringLiteral("hexagon")}
                                     << true << QStringLiteral("circle or rectangle");
    // Suggested counts and counts from a file cannot both be given.
    QTest::newRow("suggest and counts") << QStringList{um, QStringLiteral("1"), QStringLiteral("--suggest"),
                                                       QStringLiteral("--counts"), QStringLiteral("-")}
                                        << true << QStringLiteral("give one of them");
}

void TestCliMicrograph::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withImage);
    QFETCH(QString, message);
    if (withImage)
        arguments = QStringList{QStringLiteral("--micrograph"), m_image} + arguments;
    const TRun run = RunCli(arguments);
    // Every refusal exits with status 2 and writes nothing to standard output.
    QCOMPARE(run.Status, 2);
    QVERIFY(run.Out.isEmpty());
    // The error is decoded as UTF-8 because some messages hold µ, ² and ×.
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
}

// Microscopes store their settings in private TIFF tags that the TIFF
// library does not know and warns about on standard error; those two are
// expected and say nothing to the operator, any other is still reported.
void TestCliMicrograph::microscopeTagsOpenQuietly_data()
{
    QTest::addColumn<QVector<std::uint16_t>>("tags");
    QTest::addColumn<QString>("warned");    // a tag the warnings name; empty: none
    QTest::addColumn<QString>("notWarned"); // a tag they must not name
    // The two microscope tags on their own must leave standard error empty, and no message may
    // name either tag.
    QTest::newRow("the microscope's two tags") << QVector<std::uint16_t>{34118, 34119} << QString()
                                               << QStringLiteral("3411");
    QTest::newRow("another tag") << QVector<std::uint16_t>{40000} << QStringLiteral("40000") << QString();
    // With both kinds of tag present, only the unknown tag is named.
    QTest::newRow("a microscope's tag and another") << QVector<std::uint16_t>{34119, 40000} << QStringLiteral("40000")
                                                    << QStringLiteral("34119");
}

void TestCliMicrograph::microscopeTagsOpenQuietly()
{
    QFETCH(QVector<std::uint16_t>, tags);
    QFETCH(QString, warned);
    QFETCH(QString, notWarned);
    // A 160 x 120 grey TIFF page, filled with 128, that carries the row's extra tags.
    imagingfixture::TTiffPage page;
    page.Width = 160;
    page.Height = 120;
    page.Data = imagingfixture::Grey8(page.Width, page.Height, 128);
    page.ExtraTags = tags;
    // The data tag is part of the file name, so each row writes a file of its own.
    const QString path = m_dir.filePath(QStringLiteral("tags-%1.tif").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(imagingfixture::Tiff({page})) > 0);
    file.close();

    // 1000 µm at 10 µm a pixel: circles that fit the small image.
    const TRun run = RunCli({QStringLiteral("--micrograph"), path, QStringLiteral("--um-per-px"), QStringLiteral("10"),
                             QStringLiteral("--json")});
    QCOMPARE(run.Status, 0);
    // A width of 160 shows that the TIFF was opened and not refused.
    QCOMPARE(Json(run).value(QStringLiteral("micrograph")).toObject().value(QStringLiteral("width")).toInt(), 160);
    const QString err = QString::fromUtf8(run.Err);
    // An empty "warned" means standard error must be empty as a whole.
    if (warned.isEmpty())
        QVERIFY2(err.isEmpty(), run.Err.constData());
    else
        QVERIFY2(err.contains(warned), run.Err.constData());
    if (!notWarned.isEmpty())
        QVERIFY2(!err.contains(notWarned), run.Err.constData());
}

void TestCliMicrograph::realMicrographOpensQuietly()
{
    const QString path = QStringLiteral(VORB_REAL_DATA "/ti-6al-4v-sem-1024x768.tif");
    // The test runs only when the real micrograph exists at the path the build defines.
    if (!QFileInfo::exists(path))
        QSKIP("the real micrographs are not beside the source tree");
    const TRun run = RunCli({QStringLiteral("--micrograph"), path, QStringLiteral("--um-per-px"), QStringLiteral("1"),
                             QStringLiteral("--json")});
    QCOMPARE(run.Status, 0);
    QCOMPARE(Json(run).value(QStringLiteral("micrograph")).toObject().value(QStringLiteral("width")).toInt(), 1024);
    // A real microscope TIFF must open with standard error empty.
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
}

// Unlike the log test, this test process runs with a GUI application object.
QTEST_MAIN(TestCliMicrograph)
#include "tst_climicrograph.moc"
