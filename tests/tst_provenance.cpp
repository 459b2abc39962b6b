// Where the counts came from: the reports' micrograph section made from a
// session's kept fields and the grid as it stands, and its CSV records.

#include "core/samplecounts.h"
#include "core/stats.h"
#include "reports/csvreport.h"
#include "reports/micrographprovenance.h"

#include <QtTest>

namespace {

TField FieldOn(int image, int row, std::uint64_t seed, int marks, TPatternKind kind = TPatternKind::Circles)
{
    TField field;
    field.Image = image;
    field.Row = row;
    field.Seed = seed;
    field.Pattern = MakePattern(kind, 400, QPointF(300, 300), 0);
    for (int i = 0; i < marks; ++i)
        field.Marks.append(TMark{QPointF(i, i), 1});
    return field;
}

TFieldImage ImageFile(const QString &name, TCalibrationSource source)
{
    return TFieldImage{name, QByteArray("ab").repeated(32), QSize(640, 480), 0.25, source};
}

} // namespace

class TestProvenance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldsStillInTheGrid();
    void csvRecords();
};

// Two images, fields entered out of row order, one row typed over after its
// field went in and one cleared: only fields whose row still holds their
// total are named, by row, and an image left without any is not named.
void TestProvenance::fieldsStillInTheGrid()
{
    const QVector<TFieldImage> images{ImageFile(QStringLiteral("/lab/a.png"), TCalibrationSource::ScaleBar),
                                      ImageFile(QStringLiteral("/lab/b\nc.tif"), TCalibrationSource::File),
                                      ImageFile(QStringLiteral("/lab/gone.png"), TCalibrationSource::Typed)};
    QVector<TFieldImage> unhashed = images;
    unhashed[0].Sha256.clear();
    const QVector<TField> fields{FieldOn(0, 4, 40, 12), FieldOn(1, 2, 20, 9, TPatternKind::Lines),
                                 FieldOn(0, 1, 10, 7), FieldOn(0, 3, 30, 5), FieldOn(2, 5, 50, 6)};
    // Row 3 was typed over with 6 (its field counted 5); row 5 was cleared;
    // row 6 was typed.
    const QMap<int, double> grid{{1, 7}, {2, 9}, {3, 6}, {4, 12}, {6, 30}};
    const TGridRowCount rowCount = [&grid](int row, double *count) {
        if (!grid.contains(row))
            return false;
        *count = grid.value(row);
        return true;
    };

    const TMicrographProvenance named = MicrographProvenance(unhashed, fields, rowCount);
    QCOMPARE(ProvenanceLines(named),
             (QStringList{QStringLiteral("  Image: /lab/a.png"), QStringLiteral("  SHA-256: ") + UnknownHashText(),
                          QStringLiteral("  Calibration: 0.25 µm/px, measured on the scale bar"),
                          QStringLiteral("  Fields: 2"), QStringLiteral("    Row 1: circles, seed 10"),
                          QStringLiteral("    Row 4: circles, seed 40"),
                          // A line break in a name would end the report's line.
                          QStringLiteral("  Image: /lab/b?c.tif"), QStringLiteral("  SHA-256: ") + QStringLiteral("ab").repeated(32),
                          QStringLiteral("  Calibration: 0.25 µm/px, read from the file"),
                          QStringLiteral("  Fields: 1"), QStringLiteral("    Row 2: lines, seed 20")}));

    // Nothing left in the grid, nothing to name: the report stays classic.
    QVERIFY(MicrographProvenance(images, fields, [](int, double *) { return false; }).IsEmpty());
    QVERIFY(MicrographProvenance(images, {}, rowCount).IsEmpty());
}

void TestProvenance::csvRecords()
{
    const TMeasurementSettings settings{95, 100, 100};
    TSampleCounts cells;
    cells.SetCount(1, QStringLiteral("7"));
    cells.SetCount(2, QStringLiteral("9"));
    TInterceptResults results;
    TIntervalHistogram histogram;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    EvaluateCounts(settings, cells, results, histogram, TEvaluationHooks{}, locale);

    QByteArray classic;
    QVERIFY(CsvReportBytes(settings, results, cells, locale, &classic));
    TMicrographProvenance named;
    named.Images = {TProvenanceImage{QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("ab").repeated(32),
                                     QStringLiteral("0.25"), QStringLiteral("typed"),
                                     {{1, QStringLiteral("circles"), QStringLiteral("10")},
                                      {2, QStringLiteral("line"), QStringLiteral("11")}}}};
    QByteArray bytes;
    QVERIFY(CsvReportBytes(settings, results, cells, locale, &bytes, named));
    QVERIFY(bytes.startsWith(classic));
    // A file name is a person's text: never a formula in a spreadsheet.
    QCOMPARE(QString::fromUtf8(bytes.mid(classic.size())),
             QStringLiteral("Image,'=cmd|' /C calc'!A0,\r\n"
                            "Image SHA-256,%1,\r\n"
                            "Calibration,0.25,µm/px\r\n"
                            "Calibration source,typed,\r\n"
                            "Fields,2,\r\n"
                            "Field,1,\"circles, seed 10\"\r\n"
                            "Field,2,\"line, seed 11\"\r\n")
                 .arg(QStringLiteral("ab").repeated(32)));
}

QTEST_GUILESS_MAIN(TestProvenance)
#include "tst_provenance.moc"
