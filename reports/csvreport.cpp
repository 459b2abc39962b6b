/*
 * Turns a measurement into CSV bytes: CsvRecord joins and quotes the fields of one record, CsvText
 * shields outside text from spreadsheet formula parsing, and CsvNumber writes each double as
 * digits with ".". CsvReportBytes reads the grid's counts in the given locale and writes a header
 * and one record per filled row. It then writes either the lineal name-value-unit records followed
 * by the micrograph provenance, or the planimetric records alone. The finished buffer reaches
 * *bytes only on success.
 */
#include "reports/csvreport.h"

#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "core/texts.h"

namespace {

// The µm unit, used in the header, in the units column and in the calibration unit "µm/px".
const QString Micrometre = QStringLiteral("\u00b5m");

QString Micrometres(double mm)
{
    // Millimetres to micrometres, multiplied in long double and rounded to double once, e.g.
    // 0.0175 mm gives "17.5".
    return CsvNumber(static_cast<double>(static_cast<long double>(mm) * 1000.0L));
}

QString Percent(double fraction)
{
    // A fraction as a percentage, computed the same way as Micrometres, e.g. 0.05 gives "5".
    return CsvNumber(static_cast<double>(static_cast<long double>(fraction) * 100.0L));
}

} // namespace

QByteArray CsvRecord(const QStringList &fields)
{
    QByteArray out;
    // Fields are joined by commas with no trailing one; an empty list yields just CR LF.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QString &field = fields.at(i);
        // Quoting is needed only for a comma, a double quote, CR or LF, e.g. circles, seed 42
        // becomes "circles, seed 42", and a"b becomes "a""b".
        const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
                           || field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'));
        if (quote) {
            QString escaped = field;
            escaped.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += '"' + escaped.toUtf8() + '"';
        } else {
            out += field.toUtf8();
        }
    }
    out += "\r\n";
    return out;
}

QString CsvText(const QString &text)
{
    // An empty text has no first character and passes through unchanged; only the first character
    // is checked.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString CsvNumber(double value)
{
    // The C locale fixes "." as the separator whatever the user's locale, and shortest precision
    // gives the fewest digits that read back as the same double.
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

bool CsvReportBytes(const TMeasurementSettings &settings, const TInterceptResults &results,
                    const TSampleCounts &counts, const QLocale &locale, QByteArray *bytes,
                    const TMicrographProvenance &micrograph)
{
    const bool planimetric = settings.Method == TMeasurementMethod::Planimetric;
    const QString perMm2 = QStringLiteral("/mm\u00b2");
    QByteArray out = CsvRecord({QStringLiteral("Sample"), QStringLiteral("Count"),
                                planimetric ? QStringLiteral("N_A (") + perMm2 + QLatin1Char(')')
                                            : QStringLiteral("Intercept length (") + Micrometre + QLatin1Char(')')});
    const TNumberReader reader(locale);
    // Rows run from 1 to RowTotal. Empty cells are skipped, so the row numbers written stay the
    // grid's own.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        const QString text = counts.Count(row);
        if (text.isEmpty())
            continue;
        double count = 0;
        // One unreadable count aborts the whole report with false, leaving *bytes untouched.
        if (!reader.Read(text, &count))
            return false;
        if (planimetric) {
            // N_A as the evaluation computes it; a count it refuses has none.
            double na = 0;
            // When FieldValue refuses the count, the N_A cell stays empty while the count is still
            // written.
            const bool known = FieldValue(settings, count, &na);
            out += CsvRecord({QString::number(row), CsvNumber(count), known ? CsvNumber(na) : QString()});
            continue;
        }
        // The intercept length as the evaluation computes it: divided in
        // this order in extended precision, stored as a double.
        const double length = static_cast<double>(static_cast<long double>(settings.TestLineLength) / count
                                                  / settings.Magnification);
        out += CsvRecord({QString::number(row), CsvNumber(count), Micrometres(length)});
    }

    const int n = results.SampleCount;
    // Matches the results panel: results need at least one sample, and the dispersion values and G
    // need at least five.
    const bool any = n >= 1;
    const bool dispersion = n >= 5;
    auto value = [](bool shown, const QString &text) { return shown ? text : QString(); };
    const QString mm = QStringLiteral("mm");
    const QString percent = QStringLiteral("%");
    // The lineal trailing records, in output order; the three settings rows are always filled,
    // whatever the sample count.
    const struct
    {
        const char *Name;
        QString Value;
        QString Unit;
    } lines[] = {
        {"Samples", value(any, QString::number(n)), QString()},
        {"Total intercepts", value(any, CsvNumber(results.TotalIntercepts)), QString()},
        {"Total line length", value(any, CsvNumber(results.TotalLineLength)), mm},
        {"Minimum intercept length", value(any, Micrometres(results.MinIntercept)), Micrometre},
        {"Maximum intercept length", value(any, Micrometres(results.MaxIntercept)), Micrometre},
        {"Mean lineal intercept length", value(any, Micrometres(results.MeanIntercept)), Micrometre},
        {"Standard deviation", value(dispersion, Micrometres(results.StdDeviation)), Micrometre},
        {"Standard error", value(dispersion, Micrometres(results.StdError)), Micrometre},
        {"Relative error", value(dispersion, Percent(results.RelError)), percent},
        {"Confidence interval", value(dispersion, Micrometres(results.ConfInterval)), Micrometre},
        {"Relative interval", value(dispersion, Percent(results.RelInterval)), percent},
        {"ASTM grain size", value(dispersion, CsvNumber(results.GrainSizeG)), QString()},
        {"Confidence level", CsvNumber(settings.ConfidenceLevel), percent},
        {"Magnification", CsvNumber(settings.Magnification), QString()},
        {"Test line length", CsvNumber(settings.TestLineLength), mm},
    };
    if (planimetric) {
        const QString um2 = Micrometre + QStringLiteral("\u00b2");
        // In this branch the Min/Max/Mean fields hold N_A values, written in /mm² with no µm
        // conversion.
        const auto perArea = [&](bool shown, double v) { return value(shown, CsvNumber(v)); };
        // Mean grain area is scaled by 10^6 in long double, taking mm² to µm², e.g. 0.0004 gives
        // 400.
        const struct
        {
            const char *Name;
            QString Value;
            QString Unit;
        } planimetricLines[] = {
            {"Method", QStringLiteral("planimetric"), QString()},
            {"Samples", value(any, QString::number(n)), QString()},
            {"Total grains", value(any, CsvNumber(results.TotalIntercepts)), QString()},
            {"Minimum N_A", perArea(any, results.MinIntercept), perMm2},
            {"Maximum N_A", perArea(any, results.MaxIntercept), perMm2},
            {"Mean N_A", perArea(any, results.MeanIntercept), perMm2},
            {"Standard deviation", perArea(dispersion, results.StdDeviation), perMm2},
            {"Standard error", perArea(dispersion, results.StdError), perMm2},
            {"Relative error", value(dispersion, Percent(results.RelError)), percent},
            {"Confidence interval", perArea(dispersion, results.ConfInterval), perMm2},
            {"Relative interval", value(dispersion, Percent(results.RelInterval)), percent},
            {"Mean grain area",
             value(any, CsvNumber(static_cast<double>(static_cast<long double>(results.MeanGrainArea) * 1000000.0L))),
             um2},
            {"ASTM grain size", value(dispersion, CsvNumber(results.GrainSizeG)), QString()},
            {"Confidence level", CsvNumber(settings.ConfidenceLevel), percent},
            {"Magnification", CsvNumber(settings.Magnification), QString()},
            {"Test area", CsvNumber(settings.TestArea), mm + QStringLiteral("\u00b2")},
            {"Test area shape", TestAreaShapeText(settings.TestAreaShape), QString()},
        };
        for (const auto &line : planimetricLines)
            out += CsvRecord({QLatin1String(line.Name), line.Value, line.Unit});
        *bytes = out;
        // This return comes before the provenance loop, so image records follow only lineal
        // measurements.
        return true;
    }
    for (const auto &line : lines)
        out += CsvRecord({QLatin1String(line.Name), line.Value, line.Unit});
    // Each image gives five records, then one per field. Only the file name passes through
    // CsvText; the hash, calibration and source go in as they are.
    for (const TProvenanceImage &image : micrograph.Images) {
        out += CsvRecord({QStringLiteral("Image"), CsvText(image.File), QString()});
        out += CsvRecord({QStringLiteral("Image SHA-256"), image.Sha256, QString()});
        out += CsvRecord({QStringLiteral("Calibration"), image.Calibration, Micrometre + QStringLiteral("/px")});
        out += CsvRecord({QStringLiteral("Calibration source"), image.CalibrationSource, QString()});
        out += CsvRecord({QStringLiteral("Fields"), QString::number(image.Fields.size()), QString()});
        for (const TProvenanceField &field : image.Fields)
            out += CsvRecord({QStringLiteral("Field"), QString::number(field.Row),
                              field.PatternKind + QStringLiteral(", seed ") + field.Seed});
    }
    *bytes = out;
    return true;
}
