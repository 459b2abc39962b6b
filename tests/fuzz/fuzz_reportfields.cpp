// A report and the fields file beside it, opened the way Open does: the
// report is read and evaluated, its test line and counts go to a counting
// session, and the session opens NAME.fields.json from beside NAME.TXT,
// looking for each image where it was or beside the fields file and checking
// its SHA-256.
//
// The input is the report's bytes, a NUL, and the fields file's bytes. One
// image, grains.pgm, always lies beside them.
//
// Properties: a refused fields file is told as an error naming it and leaves
// the session without fields or image; accepted fields each went into a row
// that holds exactly their marks' total, are as long as the report's test
// line at their calibration, and were counted on an image whose SHA-256 was
// checked when it was found; the session saves them back to a file that reads
// to the same fields.

#include "core/numfmt.h"
#include "imaging/countingsession.h"
#include "imaging/fields.h"
#include "imaging/suggestmodule.h"
#include "reports/reportreader.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// A small grey image with dark lines, so that a field opened on it has
// something to show; its bytes never change, so a stored fields file can
// name its SHA-256.
QByteArray ImageBytes()
{
    QByteArray bytes("P5\n64 64\n255\n");
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            bytes += char(x % 16 == 0 || y % 16 == 0 ? 40 : 200);
    return bytes;
}

bool WriteWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QByteArray image = ImageBytes();
    static const QByteArray imageSha = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
    static const QString imagePath = dir.filePath(QStringLiteral("grains.pgm"));
    static const bool imageWritten = WriteWhole(imagePath, image);
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany)};
    FUZZ_CHECK(dir.isValid() && imageWritten, "a folder with the image");

    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\0');
    if (split < 0)
        return 0;
    const QString reportPath = dir.filePath(QStringLiteral("m.TXT"));
    const QString fieldsPath = FieldsFileBeside(reportPath);
    FUZZ_CHECK(WriteWhole(reportPath, bytes.left(split)) && WriteWhole(fieldsPath, bytes.mid(split + 1)),
               "the input files can be written");

    const QLocale &locale = locales[size % 2];
    TReadReport report;
    TReopenedMeasurement measurement;
    TReportReadError error;
    if (!ReadReportFile(reportPath, &report, &error, locale)
        || !ReopenMeasurement(report, locale, &measurement, &error))
        return 0;

    TSuggestModule suggest(LinkedSuggestFunctions());
    TCountingSession session(&suggest);
    QString told;
    int errors = 0;
    session.Tell = [&](TSessionMessageKind kind, const QString &text) {
        told = text;
        errors += kind == TSessionMessageKind::Error;
    };
    session.Ask = [](const QString &) { return true; };
    session.NewSeed = [] { return std::uint64_t(12345); };
    session.SetMeasurement(measurement.Settings.TestLineLength, measurement.Settings.Magnification);
    const auto rowCount = [&](int row, double *count) {
        return row >= 1 && row <= TSampleCounts::RowTotal
            && TextToFloat(measurement.CountTexts[static_cast<size_t>(row - 1)], locale, count);
    };
    session.RowCount = rowCount;

    if (!session.OpenFields(fieldsPath)) {
        FUZZ_CHECK(errors == 1, "a refused fields file is told once, as an error");
        // The fields file, or the image whose hashing failed.
        FUZZ_CHECK(told.contains(QFileInfo(fieldsPath).fileName()) || told.contains(QLatin1Char('/')),
                   "the refusal names the file");
        FUZZ_CHECK(session.Fields().isEmpty() && !session.HasImage(), "a refusal opens nothing");
        return 0;
    }

    const double lineUm = TrueLengthUm(measurement.Settings.TestLineLength, measurement.Settings.Magnification);
    QByteArray saved;
    FUZZ_CHECK(session.FieldsFile(&saved), "opened fields can be saved again");
    TFieldsFile reread;
    QString reason;
    FUZZ_CHECK(ReadFieldsFile(saved, &reread, &reason), "the saved fields can be read");
    FUZZ_CHECK(reread.Fields.size() == session.Fields().size(), "the saved fields are the opened ones");
    for (int i = 0; i < reread.Fields.size(); ++i) {
        const TField &field = reread.Fields[i];
        double count = 0;
        FUZZ_CHECK(rowCount(field.Row, &count) && count == MarksTotal(field.Marks),
                   "every field's row holds exactly its marks' total");
        FUZZ_CHECK(field.Row == session.Fields()[i].Row && field.Marks.size() == session.Fields()[i].Marks.size(),
                   "a saved field is the one opened");
        const TFieldImage &counted = reread.Images[field.Image];
        const double um = PatternLength(field.Pattern) * counted.UmPerPixel;
        FUZZ_CHECK(std::fabs(um - lineUm) <= 1e-6 * std::max(1.0, lineUm), "a field is as long as the test line");
        if (QFileInfo(counted.FileName) == QFileInfo(imagePath))
            FUZZ_CHECK(counted.Sha256 == imageSha, "an image found was the one counted on");
    }
    return 0;
}
