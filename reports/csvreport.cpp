#include "reports/csvreport.h"

#include "core/numfmt.h"
#include "core/samplecounts.h"

namespace {

const QString Micrometre = QStringLiteral("\u00b5m");

QString Micrometres(double mm)
{
    return CsvNumber(static_cast<double>(static_cast<long double>(mm) * 1000.0L));
}

QString Percent(double fraction)
{
    return CsvNumber(static_cast<double>(static_cast<long double>(fraction) * 100.0L));
}

} // namespace

QByteArray CsvRecord(const QStringList &fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QString &field = fields.at(i);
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
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString CsvNumber(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

bool CsvReportBytes(const TMeasurementSettings &settings, const TInterceptResults &results,
                    const TSampleCounts &counts, const QLocale &locale, QByteArray *bytes)
{
    QByteArray out = CsvRecord({QStringLiteral("Sample"), QStringLiteral("Count"),
                                QStringLiteral("Intercept length (") + Micrometre + QLatin1Char(')')});
    const TNumberReader reader(locale);
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        const QString text = counts.Count(row);
        if (text.isEmpty())
            continue;
        double count = 0;
        if (!reader.Read(text, &count))
            return false;
        // The intercept length as the evaluation computes it: divided in
        // this order in extended precision, stored as a double.
        const double length = static_cast<double>(static_cast<long double>(settings.TestLineLength) / count
                                                  / settings.Magnification);
        out += CsvRecord({QString::number(row), CsvNumber(count), Micrometres(length)});
    }

    const int n = results.SampleCount;
    const bool any = n >= 1;
    const bool dispersion = n >= 5;
    auto value = [](bool shown, const QString &text) { return shown ? text : QString(); };
    const QString mm = QStringLiteral("mm");
    const QString percent = QStringLiteral("%");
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
    for (const auto &line : lines)
        out += CsvRecord({QLatin1String(line.Name), line.Value, line.Unit});
    *bytes = out;
    return true;
}
