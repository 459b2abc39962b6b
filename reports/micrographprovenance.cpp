/*
 * Builds the reports' micrograph section from a counting session: each image's file name, hash,
 * calibration and calibration source become texts. A field is listed under its image only while
 * the grid row it filled still holds that field's mark total. CalibrationSourceText maps the
 * source enum onto CalibrationSourceTexts() by position, and the report reader accepts only those
 * same texts.
 */
#include "reports/micrographprovenance.h"

#include "reports/csvreport.h"

#include <algorithm>

QString CalibrationSourceText(TCalibrationSource source)
{
    switch (source) {
    case TCalibrationSource::Typed:
        return CalibrationSourceTexts().at(0);
    case TCalibrationSource::ScaleBar:
        return CalibrationSourceTexts().at(1);
    case TCalibrationSource::File:
        return CalibrationSourceTexts().at(2);
    case TCalibrationSource::Unknown:
        break;
    }
    // Unknown, and any value outside the named cases, falls through to the fourth text, "not
    // recorded".
    return CalibrationSourceTexts().at(3);
}

TMicrographProvenance MicrographProvenance(const QVector<TFieldImage> &images, const QVector<TField> &fields,
                                           const TGridRowCount &rowCount)
{
    TMicrographProvenance out;
    for (int i = 0; i < images.size(); ++i) {
        const TFieldImage &image = images[i];
        TProvenanceImage named;
        // A report line ends at a line break; a control character in a file
        // name is shown as "?" so the line stays one line.
        named.File = image.FileName;
        for (QChar &c : named.File)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char('?');
        named.Sha256 = image.Sha256.isEmpty() ? UnknownHashText() : QString::fromLatin1(image.Sha256);
        named.Calibration = CsvNumber(image.UmPerPixel);
        named.CalibrationSource = CalibrationSourceText(image.CalibrationSource);
        for (const TField &field : fields) {
            double count = 0;
            // A field is skipped when it belongs to another image, when no grid reader was given,
            // when its row reads empty, or when the row's count differs from its mark total. For
            // example, a field with 37 marks in row 4 is named only while row 4 holds 37.
            if (field.Image != i || !rowCount || !rowCount(field.Row, &count) || count != MarksTotal(field.Marks))
                continue;
            named.Fields.append({field.Row, PatternKindName(field.Pattern.Kind), QString::number(field.Seed)});
        }
        // Fields are appended in the order of fields, so they are sorted by row here, which is the
        // order both reports list them in.
        std::sort(named.Fields.begin(), named.Fields.end(),
                  [](const TProvenanceField &a, const TProvenanceField &b) { return a.Row < b.Row; });
        // An image left with no fields is not named, so every named image lists at least one
        // field; the reader refuses a field count below 1.
        if (!named.Fields.isEmpty())
            out.Images.append(named);
    }
    return out;
}
