/*
 * Judges one count's text and builds the texts the caller shows. Empty text stays Empty, a failed
 * conversion is NotANumber and an exception while converting is ConversionError. A number that is
 * read gets LowCount and then Accepted or NotPositive.
 */
#include "core/countcheck.h"

#include "core/numfmt.h"

#include <exception>

TCountCheck CheckCount(const QString &text, const QLocale &locale)
{
    TCountCheck check;
    if (text.isEmpty())
        return check;
    try {
        if (!TextToFloat(text, locale, &check.Value)) {
            check.Verdict = TCountVerdict::NotANumber;
            return check;
        }
    } catch (const std::exception &) {
        check.Verdict = TCountVerdict::ConversionError;
        return check;
    }
    // LowCount is set for every number read, so 0 is both NotPositive and low. A NaN value fails
    // both comparisons and ends NotPositive without the warning.
    check.LowCount = check.Value < LowCountLimit;
    check.Verdict = check.Value > 0 ? TCountVerdict::Accepted : TCountVerdict::NotPositive;
    return check;
}

QString NotANumberMessage(const QString &text, int row)
{
    return QLatin1Char('"') + text + QLatin1Char('"') + QStringLiteral(" in row ") + QString::number(row)
           + QStringLiteral(" is not a valid floating point number.");
}

QString NotPositiveMessage(const QString &text)
{
    return QStringLiteral("The value (") + text + QStringLiteral(") entered as the ")
           + QStringLiteral("count is invalid.  It must be greater than 0.");
}

QString ConversionErrorMessage(const QString &text, int row)
{
    return QStringLiteral("An error occured while converting your input into a number.  "
                          "The error occurred in row ")
           + QString::number(row) + QStringLiteral(" and your input was ") + QLatin1Char('"') + text
           + QLatin1Char('"');
}

QString LowCountWarningText()
{
    return QStringLiteral("For good statistics the test line should intercept at least 50 grains.  "
                          "You may need to use a longer test line or choose a lower magnification.");
}

bool HasLineBreak(const QString &text)
{
    for (const QChar c : text) {
        // Besides CR and LF, NEL, the Unicode line and paragraph separators, vertical tab and form
        // feed also count as breaks.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0085) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator || c == QLatin1Char('\v') || c == QLatin1Char('\f'))
            return true;
    }
    return false;
}
