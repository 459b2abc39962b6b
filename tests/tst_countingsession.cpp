// The counting session without a window: what Next hands out and keeps,
// which row a field takes from the grid's answer, that marks not yet entered
// are never dropped unasked, the calibration a counted image keeps, seeds that
// reproduce their field, proposals that are seen before they are counted, one
// boundary map serving every field of an image, the areas left out of
// suggestions and placement, and the suggestion options each image keeps.

#include "imaging/countingsession.h"
#include "imaging/suggestarea.h"
#include "imaging/suggest.h"
#include "imaging/suggestmodule.h"
#include "tests/synth/synth.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A point a little way along the pattern's first line or outer circle.
QPointF OnPattern(const TTestPattern &p, double t)
{
    if (!p.Lines.isEmpty())
        return p.Lines.first().pointAt(t);
    const TPatternCircle &c = p.Circles.last();
    return c.Centre + c.Radius * QPointF(std::cos(2 * 3.14159265358979 * t), std::sin(2 * 3.14159265358979 * t));
}

struct TMessage
{
    TSessionMessageKind Kind;
    QString Text;
};

} // namespace

class TestCountingSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void nextKeepsTheRowTheGridAnswers_data();
    void nextKeepsTheRowTheGridAnswers();
    void marksAreNeverDroppedUnasked();
    void countedImageKeepsItsCalibration();
    void seedReproducesItsField();
    void fullImageSaysSo();
    void proposalsAreSeenBeforeTheyCount();
    void fieldsFileMustBelongToTheMeasurement_data();
    void fieldsFileMustBelongToTheMeasurement();
    void fieldsFileFindsItsImage();
    void fileCalibrationIsOfferedNotTaken();
    void testAreaCountsGrains_data();
    void testAreaCountsGrains();
    void testAreaNamesGrainsLeftOut();
    void oneMapServesEveryField();
    void excludedAreasAreNeitherSuggestedNorPlacedOn();
    void fieldsAvoidBurnedInAnnotations();
    void exclusionsTravelWithTheFields();
    void suggestOptionsBelongToTheImage();

private:
    // A session on a plain 1200 x 900 image at 0.5 µm a pixel, 100 µm of
    // pattern, with its messages recorded.
    void openCalibrated();
    double countOnPattern(int marks);
    // A synthetic etched micrograph saved as PNG, opened and calibrated.
    QString openSynthetic(const QString &name, TSynthParams params);

    QTemporaryDir m_dir;
    QString m_imagePath;
    TSuggestModule m_suggest{LinkedSuggestFunctions()};
    std::unique_ptr<TCountingSession> m_session;
    QVector<TMessage> m_told;
    QStringList m_asked;
    bool m_answer = false;
    std::uint64_t m_nextSeed = 1;
};

void TestCountingSession::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
    QImage image(1200, 900, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = static_cast<uchar>((x / 7 + y / 5) % 256);
    m_imagePath = m_dir.filePath(QStringLiteral("plain.png"));
    QVERIFY(image.save(m_imagePath, "png"));
}

void TestCountingSession::init()
{
    m_session = std::make_unique<TCountingSession>(&m_suggest);
    m_told.clear();
    m_asked.clear();
    m_answer = false;
    m_nextSeed = 1;
    m_session->Tell = [this](TSessionMessageKind kind, const QString &text) { m_told.append({kind, text}); };
    m_session->Ask = [this](const QString &question) {
        m_asked.append(question);
        return m_answer;
    };
    m_session->NewSeed = [this] { return m_nextSeed++; };
}

void TestCountingSession::openCalibrated()
{
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(m_imagePath));
    QVERIFY(m_session->SetCalibration(0.5));
    QVERIFY(m_session->HasPattern());
    QCOMPARE(PatternLength(m_session->CurrentPattern()), 200.0);
}

double TestCountingSession::countOnPattern(int marks)
{
    for (int i = 0; i < marks; ++i)
        m_session->ClickAt(OnPattern(m_session->CurrentPattern(), 0.05 + 0.9 * i / marks), i == 0 ? 0.5 : 1, 1);
    return m_session->CurrentTotal();
}

void TestCountingSession::nextKeepsTheRowTheGridAnswers_data()
{
    QTest::addColumn<QVector<int>>("answers");
    QTest::addColumn<QVector<int>>("rows");
    QTest::newRow("the grid's rows") << QVector<int>{4, 9} << QVector<int>{4, 9};
    QTest::newRow("no grid: after the last") << QVector<int>{-1, 7, -1} << QVector<int>{1, 7, 8};
    QTest::newRow("a row counted again replaces its field") << QVector<int>{3, 3} << QVector<int>{3};
}

void TestCountingSession::nextKeepsTheRowTheGridAnswers()
{
    QFETCH(QVector<int>, answers);
    QFETCH(QVector<int>, rows);
    openCalibrated();
    QVector<double> handedOut;
    for (int i = 0; i < answers.size(); ++i) {
        const double total = countOnPattern(i + 2);
        const TTestPattern pattern = m_session->CurrentPattern();
        QVERIFY(m_session->Next([&](double count) {
            handedOut.append(count);
            return answers[i];
        }));
        QCOMPARE(handedOut.last(), total);
        QCOMPARE(m_session->CurrentTotal(), 0.0);
        QVERIFY(!PatternBounds(m_session->CurrentPattern()).intersects(PatternBounds(pattern)));
    }
    QCOMPARE(m_session->Fields().size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(m_session->Fields()[i].Row, rows[i]);
    // The kept field is the last count handed out, marks and all.
    QCOMPARE(MarksTotal(m_session->Fields().last().Marks), handedOut.last());
    QCOMPARE(m_session->FieldImages().size(), 1);
    QCOMPARE(m_session->FieldImages().first().UmPerPixel, 0.5);
}

void TestCountingSession::marksAreNeverDroppedUnasked()
{
    openCalibrated();
    const double total = countOnPattern(3);
    const std::uint64_t seed = m_session->Seed();
    // No: every command that would lose the marks leaves them.
    QVERIFY(!m_session->PlaceNew());
    QVERIFY(!m_session->SetPatternKind(TPatternKind::Line));
    QVERIFY(!m_session->OpenImage(m_imagePath));
    QCOMPARE(m_asked.size(), 3);
    QCOMPARE(m_session->CurrentTotal(), total);
    QCOMPARE(m_session->Seed(), seed);
    QCOMPARE(m_session->PatternKind(), TPatternKind::Circles);
    // Without anyone to ask, the answer is no as well.
    m_session->Ask = nullptr;
    QVERIFY(!m_session->PlaceNew());
    QCOMPARE(m_session->CurrentTotal(), total);
    // A grid that refuses the count keeps the field for counting on.
    QVERIFY(!m_session->Next([](double) { return 0; }));
    QCOMPARE(m_session->CurrentTotal(), total);
    QVERIFY(m_session->Fields().isEmpty());
    // Yes: the pattern goes elsewhere and the marks with it.
    m_session->Ask = [](const QString &) { return true; };
    QVERIFY(m_session->PlaceNew());
    QCOMPARE(m_session->CurrentTotal(), 0.0);
    QVERIFY(m_session->Seed() != seed);
    QVERIFY(m_told.isEmpty());
}

void TestCountingSession::countedImageKeepsItsCalibration()
{
    openCalibrated();
    countOnPattern(2);
    QVERIFY(m_session->Next({}));
    QVERIFY(!m_session->SetCalibration(0.25));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().Kind, TSessionMessageKind::Error);
    QVERIFY2(m_told.first().Text.contains(QStringLiteral("cannot change now")), qPrintable(m_told.first().Text));
    QCOMPARE(m_session->UmPerPixel(), 0.5);
    // Nonsense is refused as well; the same value is no change.
    QVERIFY(!m_session->SetCalibration(-1));
    QVERIFY(m_session->SetCalibration(0.5));
    QCOMPARE(m_told.size(), 2);
    // New forgets the fields: the image may then be calibrated afresh.
    m_session->ClearFields();
    QVERIFY(m_session->SetCalibration(0.25));
    QCOMPARE(PatternLength(m_session->CurrentPattern()), 400.0);
}

void TestCountingSession::seedReproducesItsField()
{
    openCalibrated();
    QVERIFY(m_session->SetPatternKind(TPatternKind::Line));
    QVector<std::uint64_t> seeds;
    QVector<TTestPattern> patterns;
    for (int field = 0; field < 3; ++field) {
        seeds.append(m_session->Seed());
        patterns.append(m_session->CurrentPattern());
        countOnPattern(2);
        QVERIFY(m_session->Next({}));
    }
    // Whatever fields the image holds, a seed lays its own field: the third
    // with only the first kept, the second with none.
    m_session->ClearFields();
    QVERIFY(m_session->PlaceWithSeed(seeds[0]));
    countOnPattern(2);
    QVERIFY(m_session->Next({}));
    QVERIFY(m_session->PlaceWithSeed(seeds[2]));
    QCOMPARE(m_session->CurrentPattern().Lines, patterns[2].Lines);
    QCOMPARE(m_session->Seed(), seeds[2]);
    // A seed whose field lies on one already counted is refused, not moved.
    QVERIFY(!m_session->PlaceWithSeed(seeds[0]));
    QCOMPARE(m_told.size(), 1);
    QVERIFY2(m_told.first().Text.contains(QStringLiteral("overlaps or touches")), qPrintable(m_told.first().Text));
    QCOMPARE(m_session->Seed(), seeds[2]);
    m_session->ClearFields();
    QVERIFY(m_session->PlaceWithSeed(seeds[1]));
    QCOMPARE(m_session->CurrentPattern().Lines, patterns[1].Lines);
}

void TestCountingSession::fullImageSaysSo()
{
    // 100 µm at 0.045 µm a pixel: circles 354 pixels across on 1200 x 900,
    // of which at most six fit apart.
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(m_imagePath));
    QVERIFY(m_session->SetCalibration(0.045));
    int kept = 0;
    while (m_session->HasPattern() && kept < 10) {
        countOnPattern(1);
        QVERIFY(m_session->Next({}));
        ++kept;
    }
    QVERIFY2(kept >= 2 && kept <= 6, qPrintable(QString::number(kept)));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().Text, QStringLiteral("The image holds no more fields of this pattern; open another image "
                                                 "or lower the magnification."));
    for (int i = 0; i < kept; ++i)
        for (int j = i + 1; j < kept; ++j)
            QVERIFY(KeepsClear(PatternBounds(m_session->Fields()[i].Pattern), {PatternBounds(m_session->Fields()[j].Pattern)}));
    // New placements are refused the same way, and nothing is laid over a
    // field.
    QVERIFY(!m_session->PlaceNew());
    QVERIFY(!m_session->HasPattern());
}

void TestCountingSession::proposalsAreSeenBeforeTheyCount()
{
    // A synthetic micrograph gives the pattern crossings to propose.
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 30;
    params.Seed = 5;
    const QString path = m_dir.filePath(QStringLiteral("etched.png"));
    QVERIFY(TSynthMicrograph(params).Image().save(path, "png"));
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(path));
    QVERIFY(m_session->SetCalibration(0.2));
    QVERIFY(m_session->Suggest(TSuggestOptions(), 1));
    const double proposed = m_session->ProposedTotal();
    QVERIFY(proposed >= 4);
    QCOMPARE(m_session->CurrentTotal(), 0.0);
    // One turned off is not counted.
    const TMark off = m_session->Proposals().first();
    QVERIFY(m_session->ToggleProposalAt(off.Pos, 1));
    QVERIFY(!m_session->ProposalOn(0));
    // The first Next only accepts; nothing goes out until the second.
    QVector<double> handedOut;
    const auto sink = [&](double count) {
        handedOut.append(count);
        return 1;
    };
    QVERIFY(!m_session->Next(sink));
    QVERIFY(handedOut.isEmpty());
    QVERIFY(!m_session->HasProposals());
    QCOMPARE(m_session->CurrentTotal(), proposed - off.Weight);
    QVERIFY(m_session->Next(sink));
    QCOMPARE(handedOut, QVector<double>{proposed - off.Weight});
}

void TestCountingSession::fieldsFileMustBelongToTheMeasurement_data()
{
    QTest::addColumn<double>("testLineMm");
    QTest::addColumn<double>("gridRow2");
    QTest::addColumn<QString>("problem");
    QTest::newRow("as counted") << 100.0 << 2.5 << QString();
    QTest::newRow("another test line") << 120.0 << 2.5
                                       << QStringLiteral("the pattern of row 1 is 100.0 \u00B5m long at its "
                                                         "calibration, but the measurement's test line is 120.0 "
                                                         "\u00B5m on the specimen");
    QTest::newRow("another count in the grid") << 100.0 << 7.0
                                               << QStringLiteral("its field of row 2 counts 2.5, but row 2 of the "
                                                                 "count grid holds 7");
    QTest::newRow("an empty grid row") << 100.0 << 0.0
                                       << QStringLiteral("its field of row 2 counts 2.5, but row 2 of the count grid "
                                                         "is empty");
}

void TestCountingSession::fieldsFileMustBelongToTheMeasurement()
{
    QFETCH(double, testLineMm);
    QFETCH(double, gridRow2);
    QFETCH(QString, problem);
    openCalibrated();
    countOnPattern(1);
    QVERIFY(m_session->Next({}));
    countOnPattern(3);
    QVERIFY(m_session->Next({}));
    QByteArray bytes;
    QVERIFY(m_session->FieldsFile(&bytes));
    const QString path = m_dir.filePath(QStringLiteral("VRB001.fields.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // Another run of the program opens the fields under its own settings
    // and grid.
    init();
    m_session->SetMeasurement(testLineMm, 1000);
    m_session->RowCount = [gridRow2](int row, double *count) {
        *count = row == 1 ? 0.5 : gridRow2;
        return *count > 0;
    };
    const bool opened = m_session->OpenFields(path);
    QCOMPARE(opened, problem.isEmpty());
    if (opened) {
        QCOMPARE(m_session->Fields().size(), 2);
        QVERIFY2(m_session->StatusText().startsWith(QStringLiteral("Opened 2 fields from \"")),
                 qPrintable(m_session->StatusText()));
        // The image comes back with them, calibrated as counted.
        QCOMPARE(m_session->Image().FileName, QFileInfo(m_imagePath).absoluteFilePath());
        QCOMPARE(m_session->UmPerPixel(), 0.5);
        QVERIFY(m_session->HasPattern());
        QVERIFY(m_told.isEmpty());
        return;
    }
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().Text, QStringLiteral("Cannot open the fields file \"VRB001.fields.json\": %1.").arg(problem));
    QVERIFY(m_session->Fields().isEmpty());
    QVERIFY(!m_session->HasImage());
}

void TestCountingSession::fieldsFileFindsItsImage()
{
    QTemporaryDir elsewhere;
    const QString image = elsewhere.filePath(QStringLiteral("moved.png"));
    QVERIFY(QFile::copy(m_imagePath, image));
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(image));
    QVERIFY(m_session->SetCalibration(0.5));
    const QRectF excluded(0, 0, 100, 60);
    QVERIFY(m_session->AddExclusion(excluded));
    TSuggestOptions options;
    options.BrightBoundaries = true;
    options.Sensitivity = 0.8;
    QVERIFY(m_session->SetSuggestOptions(options));
    countOnPattern(2);
    QVERIFY(m_session->Next({}));
    QByteArray bytes;
    QVERIFY(m_session->FieldsFile(&bytes));
    const QString path = m_dir.filePath(QStringLiteral("moved.fields.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The image is gone from where it was and is not beside the fields.
    const QString hidden = m_dir.filePath(QStringLiteral("renamed.png"));
    QVERIFY(QFile::rename(image, hidden));
    init();
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenFields(path));
    QCOMPARE(m_session->StatusText(), QStringLiteral("Opened 1 field from \"moved.fields.json\"."));
    QCOMPARE(m_session->MissingImage(), QFileInfo(image).absoluteFilePath());
    QVERIFY(!m_session->HasImage());
    // Another image is refused; the right one, wherever it is, opens.
    m_told.clear();
    QImage other(50, 50, QImage::Format_Grayscale8);
    other.fill(9);
    const QString wrong = m_dir.filePath(QStringLiteral("wrong.png"));
    QVERIFY(other.save(wrong, "png"));
    QVERIFY(!m_session->LocateImage(wrong));
    QCOMPARE(m_told.size(), 1);
    QVERIFY(m_told.first().Text.contains(QStringLiteral("SHA-256 differs")));
    QVERIFY(m_session->LocateImage(hidden));
    QCOMPARE(m_session->Image().FileName, QFileInfo(hidden).absoluteFilePath());
    QCOMPARE(m_session->UmPerPixel(), 0.5);
    QCOMPARE(m_session->FieldImages().first().FileName, QFileInfo(hidden).absoluteFilePath());
    QVERIFY(m_session->MissingImage().isEmpty());
    // What the file kept for the image comes with it under its new name,
    // and is saved again.
    QCOMPARE(m_session->Exclusions(), QVector<QRectF>{excluded});
    QCOMPARE(m_session->SuggestOptions(), options);
    QVERIFY(m_session->FieldsFile(&bytes));
    TFieldsFile again;
    QString reason;
    QVERIFY2(ReadFieldsFile(bytes, &again, &reason), qPrintable(reason));
    QCOMPARE(again.Images.first().Exclusions, QVector<QRectF>{excluded});
    QCOMPARE(again.Images.first().SuggestOptions, options);
}

// A TIFF stating its pixel size: offered, shown with its source, taken only
// when the operator accepts it, and then kept as read from the file; a
// default resolution offers nothing, and an image calibrated once is not
// offered its file's size again.
void TestCountingSession::fileCalibrationIsOfferedNotTaken()
{
    QImage image(1200, 900, QImage::Format_Grayscale8);
    image.fill(128);
    image.setDotsPerMeterX(2000000); // 0.5 µm a pixel
    image.setDotsPerMeterY(2000000);
    const QString stated = m_dir.filePath(QStringLiteral("stated.tif"));
    QVERIFY(image.save(stated, "tiff"));
    QImage plain(1200, 900, QImage::Format_Grayscale8);
    plain.fill(128);
    const QString unstated = m_dir.filePath(QStringLiteral("unstated.tif"));
    QVERIFY(plain.save(unstated, "tiff"));

    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(unstated));
    QCOMPARE(m_session->OfferedCalibration().UmPerPixel, 0.0);
    QVERIFY(!m_session->AcceptOfferedCalibration());
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().Text, QStringLiteral("The image's file states no pixel size to take."));
    QCOMPARE(m_session->UmPerPixel(), 0.0);
    m_told.clear();

    QVERIFY(m_session->OpenImage(stated));
    QCOMPARE(m_session->OfferedCalibration().UmPerPixel, 0.5);
    QCOMPARE(m_session->OfferedCalibration().Source, QStringLiteral("the TIFF resolution: 20000 pixels per centimetre"));
    QVERIFY2(m_session->StatusText().contains(QStringLiteral("The file states 0.5 \u00B5m/px")),
             qPrintable(m_session->StatusText()));
    QCOMPARE(m_session->UmPerPixel(), 0.0);
    QVERIFY(!m_session->HasPattern());

    QVERIFY(m_session->AcceptOfferedCalibration());
    QCOMPARE(m_session->UmPerPixel(), 0.5);
    QCOMPARE(m_session->CalibrationSource(), TCalibrationSource::File);
    QVERIFY(m_session->HasPattern());
    countOnPattern(3);
    QVERIFY(m_session->Next({}));
    QCOMPARE(m_session->FieldImages().first().CalibrationSource, TCalibrationSource::File);
    QVERIFY(m_told.isEmpty());

    // Typed over on an image not counted on yet, the source follows.
    QVERIFY(m_session->OpenImage(m_imagePath));
    QVERIFY(m_session->SetCalibration(0.25));
    QCOMPARE(m_session->CalibrationSource(), TCalibrationSource::Typed);
    // Back on the calibrated image: its calibration stands, nothing offered.
    QVERIFY(m_session->OpenImage(stated));
    QCOMPARE(m_session->UmPerPixel(), 0.5);
    QCOMPARE(m_session->OfferedCalibration().UmPerPixel, 0.0);
}

// The planimetric method on the session: a test area of the measurement's
// size, grains marked inside it (1, or 1/2 with Shift), proposals of the
// grains, Next, and a fields file that only a measurement with the same
// test area opens.
void TestCountingSession::testAreaCountsGrains_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("test circle") << int(TPatternKind::TestCircle);
    QTest::newRow("test rectangle") << int(TPatternKind::TestRectangle);
}

void TestCountingSession::testAreaCountsGrains()
{
    QFETCH(int, kind);
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 30;
    params.Seed = 5;
    const QString path = m_dir.filePath(QStringLiteral("grains.png"));
    QVERIFY(TSynthMicrograph(params).Image().save(path, "png"));
    QVERIFY(m_session->SetPatternKind(TPatternKind(kind)));
    // 2000 mm² at x100: 200000 µm², 50000 pixels at 2 µm a pixel.
    m_session->SetMeasurement(2000, 100);
    QVERIFY(m_session->OpenImage(path));
    QVERIFY(m_session->SetCalibration(2));
    QVERIFY(m_session->HasPattern());
    const TTestPattern area = m_session->CurrentPattern();
    QCOMPARE(int(area.Kind), kind);
    QVERIFY(std::abs(PatternArea(area) - 50000) < 1e-6);

    // A grain is marked where it is clicked, inside the area only.
    const TAreaSuggestion all = SuggestGrains(TBoundaryMap(m_session->Image().Display, TSuggestOptions()), area);
    QVERIFY(all.Marks.size() > 20);
    const QPointF c = all.Marks.first().Pos;
    const QPointF centre = PatternCentre(area);
    QVERIFY(m_session->ClickAt(c, 1, 1));
    QVERIFY(m_session->ClickAt(centre + QPointF(0, 100), 0.5, 1));
    QCOMPARE(m_session->Marks().Marks().last().Pos, centre + QPointF(0, 100));
    QVERIFY(!m_session->ClickAt(centre + QPointF(0, 200), 1, 1));
    QVERIFY(m_session->StatusText().contains(QStringLiteral("inside the test area")));
    QVERIFY(!m_session->ClickAt(centre, 1.5, 1));
    QCOMPARE(m_session->CurrentTotal(), 1.5);
    QVERIFY(m_session->Undo());
    QCOMPARE(m_session->CurrentTotal(), 1.0);

    // Suggest proposes the grains; the one marked by hand is not proposed
    // again.
    QVERIFY(m_session->Suggest(TSuggestOptions(), 1));
    QCOMPARE(m_session->Proposals().size(), all.Marks.size() - 1);
    for (const TMark &m : m_session->Proposals())
        QVERIFY(m.Pos != c);
    for (const TMark &m : m_session->Proposals())
        QVERIFY(InsideTestArea(area, m.Pos));
    const double proposed = m_session->ProposedTotal();
    QVERIFY(proposed > 20);
    QVector<double> handedOut;
    const auto sink = [&](double count) {
        handedOut.append(count);
        return 1;
    };
    QVERIFY(!m_session->Next(sink));
    QVERIFY(m_session->Next(sink));
    QCOMPARE(handedOut, QVector<double>{1 + proposed});
    QCOMPARE(int(m_session->Fields().first().Pattern.Kind), kind);
    QCOMPARE(int(m_session->CurrentPattern().Kind), kind);

    QByteArray bytes;
    QVERIFY(m_session->FieldsFile(&bytes));
    const QString fieldsPath = m_dir.filePath(QStringLiteral("grains.fields.json"));
    QFile file(fieldsPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The same test area opens them; another area or the intercept method
    // does not.
    for (const auto &[areaMm2, planimetric, problem] :
         {std::tuple{2000.0, true, QString()},
          std::tuple{2500.0, true, QStringLiteral("the test area of row 1 is 200,000 \u00B5m\u00B2 at its calibration, "
                                                  "but the measurement's is 250,000 \u00B5m\u00B2 on the specimen")},
          std::tuple{100.0, false, QStringLiteral("the pattern of row 1 is a %1, but the measurement counts on a test "
                                                  "line")
                                       .arg(PatternKindName(TPatternKind(kind)))}}) {
        init();
        if (planimetric)
            QVERIFY(m_session->SetPatternKind(TPatternKind(kind)));
        m_session->SetMeasurement(areaMm2, 100);
        QCOMPARE(m_session->OpenFields(fieldsPath), problem.isEmpty());
        if (problem.isEmpty()) {
            QCOMPARE(MarksTotal(m_session->Fields().first().Marks), 1 + proposed);
            QVERIFY(m_told.isEmpty());
        } else {
            QCOMPARE(m_told.size(), 1);
            QVERIFY2(m_told.first().Text.contains(problem), qPrintable(m_told.first().Text));
        }
    }
}

QString TestCountingSession::openSynthetic(const QString &name, TSynthParams params)
{
    const QString path = m_dir.filePath(name);
    if (!TSynthMicrograph(params).Image().save(path, "png"))
        return QString();
    m_session->SetMeasurement(100, 1000);
    if (!m_session->OpenImage(path) || !m_session->SetCalibration(0.2))
        return QString();
    return path;
}

void TestCountingSession::oneMapServesEveryField()
{
    TSynthParams params;
    params.Width = 900;
    params.Height = 700;
    params.MeanGrainDiameter = 30;
    params.BoundaryContrastMin = 0.3;
    params.Seed = 11;
    const QString path = openSynthetic(QStringLiteral("fields.png"), params);
    QVERIFY(!path.isEmpty());
    QCOMPARE(m_session->BoundaryMapsMade(), 0);
    // Proposals come from the whole image's map, and three fields read the
    // same one.
    const TBoundaryMap whole(m_session->Image().Display, TSuggestOptions());
    for (int field = 0; field < 3; ++field) {
        QVERIFY(m_session->Suggest(TSuggestOptions(), 1));
        const QVector<TMark> expected = SuggestIntercepts(whole, m_session->CurrentPattern());
        QCOMPARE(m_session->Proposals().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(m_session->Proposals()[i].Pos, expected[i].Pos);
            QCOMPARE(m_session->Proposals()[i].Weight, expected[i].Weight);
        }
        QVERIFY(!m_session->Next({})); // accepts
        QVERIFY(m_session->Next({}));
    }
    QCOMPARE(m_session->BoundaryMapsMade(), 1);

    // Each changed choice makes a map; asking again with it does not.
    TSuggestOptions options;
    options.Sensitivity = 0.8;
    QVERIFY(m_session->Suggest(options, 1));
    QCOMPARE(m_session->BoundaryMapsMade(), 2);
    QCOMPARE(m_session->BoundaryMap(options).Options().Sensitivity, 0.8);
    m_session->Suggest(options, 2);
    QCOMPARE(m_session->BoundaryMapsMade(), 2);
    m_session->DropProposals();
    options.BrightBoundaries = true;
    m_session->BoundaryMap(options);
    QCOMPARE(m_session->BoundaryMapsMade(), 3);
    // An excluded area needs no new map, but shows in it at once.
    const int revision = m_session->BoundaryMapRevision();
    QVERIFY(m_session->AddExclusion(QRectF(10, 10, 100, 100)));
    QCOMPARE(m_session->BoundaryMapsMade(), 3);
    QVERIFY(m_session->BoundaryMapRevision() != revision);
    QCOMPARE(m_session->BoundaryMap(options).Exclusions(), QVector<QRectF>{QRectF(10, 10, 100, 100)});
    // Another image needs its own map.
    QVERIFY(m_session->OpenImage(m_imagePath));
    QVERIFY(m_session->BoundaryMap(options).Exclusions().isEmpty());
    QCOMPARE(m_session->BoundaryMapsMade(), 4);
    QCOMPARE(m_session->BoundaryMap(options).Size(), QSize(1200, 900));
}

void TestCountingSession::excludedAreasAreNeitherSuggestedNorPlacedOn()
{
    TSynthParams params;
    params.Width = 900;
    params.Height = 700;
    params.MeanGrainDiameter = 30;
    params.Seed = 12;
    QVERIFY(!openSynthetic(QStringLiteral("excluded.png"), params).isEmpty());
    QVERIFY(m_session->Suggest(TSuggestOptions(), 1));
    const QVector<TMark> before = m_session->Proposals();
    QVERIFY(before.size() >= 6);
    // Excluding the middle of the field's bounds moves the field, which has
    // no marks yet, clear of it.
    const QRectF bounds = PatternBounds(m_session->CurrentPattern());
    const QRectF middle(bounds.center() - QPointF(20, 20), QSizeF(40, 40));
    QVERIFY(m_session->AddExclusion(middle));
    QVERIFY(m_session->HasPattern());
    QVERIFY(KeepsClear(PatternBounds(m_session->CurrentPattern()), {middle}));
    QVERIFY(!m_session->HasProposals());

    // A field with marks stays where it was counted; a suggestion shown
    // there is made again without the area just excluded.
    countOnPattern(1);
    QVERIFY(m_session->Suggest(TSuggestOptions(), 1));
    const QVector<TMark> shown = m_session->Proposals();
    QVERIFY(shown.size() >= 4);
    const TTestPattern counted = m_session->CurrentPattern();
    const QRectF half(PatternBounds(counted).topLeft() - QPointF(5, 5),
                      QSizeF(PatternBounds(counted).width() / 2 + 5, PatternBounds(counted).height() + 10));
    int inside = 0;
    for (const TMark &m : shown)
        inside += half.contains(m.Pos) ? 1 : 0;
    QVERIFY(inside > 0 && inside < shown.size());
    QVERIFY(m_session->AddExclusion(half));
    QCOMPARE(m_session->CurrentPattern().Lines, counted.Lines);
    QCOMPARE(m_session->CurrentPattern().Circles.size(), counted.Circles.size());
    QCOMPARE(m_session->CurrentPattern().Circles.first().Centre, counted.Circles.first().Centre);
    QVERIFY(m_session->HasProposals());
    for (const TMark &m : m_session->Proposals())
        QVERIFY2(!half.contains(m.Pos), qPrintable(QStringLiteral("proposal at %1,%2").arg(m.Pos.x()).arg(m.Pos.y())));
    QVERIFY(m_session->Proposals().size() < shown.size());

    // Removing it brings the proposals back; a click outside every area
    // removes nothing.
    QVERIFY(!m_session->RemoveExclusionAt(QPointF(1, 699)));
    QVERIFY(m_session->RemoveExclusionAt(half.center()));
    QCOMPARE(m_session->Exclusions(), QVector<QRectF>{middle});
    QCOMPARE(m_session->Proposals().size(), shown.size());

    // A seed written down that lands on an excluded area is refused.
    const std::uint64_t seed = m_session->Seed();
    m_answer = true;
    QVERIFY(m_session->AddExclusion(PatternBounds(counted).adjusted(10, 10, -10, -10)));
    m_told.clear();
    QVERIFY(!m_session->PlaceWithSeed(seed));
    QCOMPARE(m_told.size(), 1);
    QVERIFY(m_told.first().Text.contains(QStringLiteral("excluded area")));

    // A slip of the mouse excludes nothing.
    QVERIFY(!m_session->AddExclusion(QRectF(5, 5, 2, 40)));
    QCOMPARE(m_session->Exclusions().size(), 2);
}

void TestCountingSession::fieldsAvoidBurnedInAnnotations()
{
    TSynthParams params;
    params.Width = 700;
    params.Height = 520;
    params.MeanGrainDiameter = 30;
    params.ScaleBar = true;
    params.DataStrip = true;
    params.Seed = 13;
    TSynthMicrograph m(params);
    QVERIFY(m.Annotations().size() >= 2);
    const QString path = openSynthetic(QStringLiteral("annotated.png"), params);
    QVERIFY(!path.isEmpty());
    // The session finds what the generator burned in.
    for (const QRectF &burned : m.Annotations()) {
        bool covered = false;
        for (const QRectF &found : m_session->Annotations())
            covered = covered || found.adjusted(-1, -1, 1, 1).contains(burned);
        QVERIFY2(covered, qPrintable(QStringLiteral("%1,%2 %3x%4 not found")
                                         .arg(burned.x()).arg(burned.y()).arg(burned.width()).arg(burned.height())));
    }
    // Field after field keeps clear of them, and never proposes on them.
    for (int field = 0; field < 8 && m_session->HasPattern(); ++field) {
        QVERIFY(KeepsClear(PatternBounds(m_session->CurrentPattern()), m.Annotations()));
        m_session->Suggest(TSuggestOptions(), 1);
        for (const TMark &mark : m_session->Proposals())
            QVERIFY(!m.InAnnotation(mark.Pos));
        m_session->Next({});
        m_session->Next({});
    }
}

void TestCountingSession::exclusionsTravelWithTheFields()
{
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(m_imagePath));
    QVERIFY(m_session->SetCalibration(0.5));
    const QVector<QRectF> drawn{QRectF(0, 0, 300.5, 40), QRectF(900, 700, 300, 200)};
    for (const QRectF &r : drawn)
        QVERIFY(m_session->AddExclusion(r));
    countOnPattern(3);
    QVERIFY(m_session->Next({}));
    QByteArray bytes;
    QVERIFY(m_session->FieldsFile(&bytes));
    const QString path = m_dir.filePath(QStringLiteral("excluded.fields.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    init();
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenFields(path));
    QCOMPARE(m_session->Exclusions(), drawn);
    QVERIFY(KeepsClear(PatternBounds(m_session->CurrentPattern()), drawn));
    // Opening fields without exclusions clears those of their image.
    QVERIFY(m_session->RemoveExclusionAt(QPointF(10, 10)));
    QVERIFY(m_session->RemoveExclusionAt(QPointF(1000, 800)));
    QVERIFY(m_session->FieldsFile(&bytes));
    QVERIFY(!bytes.contains("exclusions"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QVERIFY(m_session->AddExclusion(QRectF(50, 50, 100, 100)));
    QVERIFY(m_session->OpenFields(path));
    QVERIFY(m_session->Exclusions().isEmpty());
}

// Bright boundaries and the sensitivity are the image's, like its
// calibration: each image shows its own, and they come back with its fields.
void TestCountingSession::suggestOptionsBelongToTheImage()
{
    TSuggestOptions sem;
    sem.BrightBoundaries = true;
    sem.Sensitivity = 0.7;
    // Nothing to choose them for without an image.
    QVERIFY(!m_session->SetSuggestOptions(sem));
    QCOMPARE(m_session->SuggestOptions(), TSuggestOptions());

    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(m_imagePath));
    QVERIFY(m_session->SetCalibration(0.5));
    QVERIFY(m_session->SetSuggestOptions(sem));
    TSuggestOptions wrong = sem;
    wrong.Sensitivity = 1.5;
    QVERIFY(!m_session->SetSuggestOptions(wrong));
    QCOMPARE(m_session->SuggestOptions(), sem);
    countOnPattern(2);
    QVERIFY(m_session->Next({}));

    // Another image starts with the defaults; the first keeps its own.
    const QString other = m_dir.filePath(QStringLiteral("other.png"));
    QFile::remove(other);
    QVERIFY(QFile::copy(m_imagePath, other));
    QVERIFY(m_session->OpenImage(other));
    QCOMPARE(m_session->SuggestOptions(), TSuggestOptions());
    QVERIFY(m_session->SetCalibration(0.5));
    countOnPattern(1);
    QVERIFY(m_session->Next({}));
    QVERIFY(m_session->OpenImage(m_imagePath));
    QCOMPARE(m_session->SuggestOptions(), sem);

    // Saved for the image that has them only.
    QByteArray bytes;
    QVERIFY(m_session->FieldsFile(&bytes));
    QCOMPARE(bytes.count("\"suggestOptions\""), 1);
    const QString path = m_dir.filePath(QStringLiteral("options.fields.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // A fresh session opens the last field's image, with the defaults; the
    // first image shows its saved options when opened.
    init();
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenFields(path));
    QCOMPARE(m_session->Image().FileName, QFileInfo(other).absoluteFilePath());
    QCOMPARE(m_session->SuggestOptions(), TSuggestOptions());
    QVERIFY(m_session->OpenImage(m_imagePath));
    QCOMPARE(m_session->SuggestOptions(), sem);
    // Options set back to the defaults leave the file as if never touched,
    // and the fields opened again put back what the file says.
    QVERIFY(m_session->SetSuggestOptions(TSuggestOptions()));
    QVERIFY(m_session->FieldsFile(&bytes));
    QVERIFY(!bytes.contains("suggestOptions"));
    QVERIFY(m_session->OpenFields(path));
    QVERIFY(m_session->OpenImage(m_imagePath));
    QCOMPARE(m_session->SuggestOptions(), sem);
    QVERIFY(m_told.isEmpty());
}

// A grain touching an excluded area is not proposed; the status line says
// where it is, so that the operator counts it by hand.
void TestCountingSession::testAreaNamesGrainsLeftOut()
{
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 30;
    params.Seed = 5;
    const QString path = m_dir.filePath(QStringLiteral("grains.png"));
    QVERIFY(TSynthMicrograph(params).Image().save(path, "png"));
    QVERIFY(m_session->SetPatternKind(TPatternKind::TestCircle));
    m_session->SetMeasurement(2000, 100);
    QVERIFY(m_session->OpenImage(path));
    QVERIFY(m_session->SetCalibration(2));
    const TTestPattern area = m_session->CurrentPattern();
    const QPointF c = PatternCentre(area);
    QVERIFY(m_session->Suggest(TSuggestOptions(), 1));
    const int before = m_session->Proposals().size();
    QVERIFY(!m_session->StatusText().contains(QStringLiteral("left out")));
    // A field with a mark stays where it is when an area is excluded.
    const TMark first = m_session->Proposals().first();
    m_session->DropProposals();
    QVERIFY(m_session->ClickAt(first.Pos, first.Weight, 1));

    QVERIFY(m_session->AddExclusion(QRectF(c - QPointF(3, 3), QSizeF(6, 6))));
    QVERIFY(m_session->Suggest(TSuggestOptions(), 1));
    const QString status = m_session->StatusText();
    QVERIFY2(status.contains(QStringLiteral(" touching an annotation or excluded area ")) && status.contains(
                 QStringLiteral(" left out, at (")) && status.endsWith(QStringLiteral("by hand.")),
             qPrintable(status));
    QCOMPARE(PatternBounds(m_session->CurrentPattern()), PatternBounds(area));
    // Less the grain marked, and the one to four grains the small square
    // touches.
    QVERIFY(m_session->Proposals().size() < before - 1 && m_session->Proposals().size() >= before - 5);
}

QTEST_GUILESS_MAIN(TestCountingSession)
#include "tst_countingsession.moc"
