// The counting session without a window: what Next hands out and keeps,
// which row a field takes from the grid's answer, that marks not yet entered
// are never dropped unasked, the calibration a counted image keeps, seeds that
// reproduce their field, and proposals that are seen before they are counted.

#include "imaging/countingsession.h"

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
    void proposalsAreSeenBeforeTheyCount();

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
    const std::uint64_t seed = m_session->Seed();
    const TTestPattern first = m_session->CurrentPattern();
    countOnPattern(2);
    QVERIFY(m_session->Next({}));
    m_session->ClearFields();
    QVERIFY(m_session->PlaceWithSeed(seed));
    QCOMPARE(m_session->CurrentPattern().Lines, first.Lines);
}

void TestCountingSession::proposalsAreSeenBeforeTheyCount()
{
    // Dark bands across the image give the pattern crossings to propose.
    QImage bands(600, 400, QImage::Format_Grayscale8);
    for (int y = 0; y < bands.height(); ++y)
        for (int x = 0; x < bands.width(); ++x)
            bands.scanLine(y)[x] = (x % 40) < 3 ? 30 : 200;
    const QString path = m_dir.filePath(QStringLiteral("bands.png"));
    QVERIFY(bands.save(path, "png"));
    m_session->SetMeasurement(100, 1000);
    QVERIFY(m_session->OpenImage(path));
    QVERIFY(m_session->SetCalibration(0.25));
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

QTEST_GUILESS_MAIN(TestCountingSession)
#include "tst_countingsession.moc"
