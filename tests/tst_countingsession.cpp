// The counting session without a window: what Next hands out and keeps,
// which row a field takes from the grid's answer, that marks not yet entered
// are never dropped unasked, the calibration a counted image keeps, seeds that
// reproduce their field, and proposals that are seen before they are counted.

#include "imaging/countingsession.h"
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

private:
    // A session on a plain 1200 x 900 image at 0.5 µm a pixel, 100 µm of
    // pattern, with its messages recorded.
    void openCalibrated();
    double countOnPattern(int marks);

    QTemporaryDir m_dir;
    QString m_imagePath;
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
    m_session = std::make_unique<TCountingSession>();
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

QTEST_GUILESS_MAIN(TestCountingSession)
#include "tst_countingsession.moc"
