// The fixed number form over arbitrary doubles: exactly d decimals, never
// more significant digits than p, and a text that reads back to the value
// within the rounding the form allows.

#include "core/numfmt.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int SignificantDigits(const QString &digits)
{
    QString s = digits;
    while (s.startsWith(QLatin1Char('0')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    return static_cast<int>(s.size());
}

// Reads a formatted text back in extended precision: a value rounded up past
// the largest double must still read back.
bool ReadBack(const QString &text, const QLocale &locale, long double *value)
{
    QString c = text;
    c.replace(locale.negativeSign(), QStringLiteral("-"));
    c.replace(locale.positiveSign(), QStringLiteral("+"));
    c.replace(locale.decimalPoint(), QStringLiteral("."));
    c.replace(locale.exponential(), QStringLiteral("e"), Qt::CaseInsensitive);
    const QByteArray bytes = c.toLatin1();
    char *end = nullptr;
    *value = std::strtold(bytes.constData(), &end);
    return !bytes.isEmpty() && end == bytes.constData() + bytes.size();
}

// The form judges halves on the value's first 18 significant digits, as
// printf writes them: a value a hair below a half, whose 18 digits round up
// to exactly that half, is rounded away from zero. True when d decimals cut
// those digits at such a half; *lastDigit then holds the unit of the 18th
// digit, the most that judgement can move the text further away.
bool HalfIn18Digits(long double value, int d, long double *lastDigit)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    const char *exponentMark = std::strchr(buf, 'e');
    if (!exponentMark)
        return false;
    const int exponent = std::atoi(exponentMark + 1);
    const std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 17);
    const int keep = exponent + 1 + d; // digits before the cut
    if (keep < 0 || keep >= 18 || digits[static_cast<size_t>(keep)] != '5')
        return false;
    if (digits.find_first_not_of('0', static_cast<size_t>(keep) + 1) != std::string::npos)
        return false;
    *lastDigit = std::pow(10.0L, exponent - 17);
    return true;
}

void CheckFixed(long double value, int p, int d, const QLocale &locale)
{
    const QString text = FormatFixed(value, p, d, locale);
    FUZZ_CHECK(!text.isEmpty(), "a text");
    long double back = 0;
    FUZZ_CHECK(ReadBack(text, locale, &back), "the text reads back");
    const QString unsignedText = text.startsWith(locale.negativeSign()) ? text.mid(locale.negativeSign().size()) : text;
    if (unsignedText.contains(locale.exponential(), Qt::CaseInsensitive)) {
        const QString mantissa = unsignedText.section(locale.exponential(), 0, 0, QString::SectionCaseInsensitiveSeps);
        FUZZ_CHECK(SignificantDigits(QString(mantissa).remove(locale.decimalPoint())) <= p,
                   "an exponent form keeps at most p digits");
        FUZZ_CHECK(std::fabs(value) >= std::pow(10.0L, p) - 0.5L, "only numbers too long for p digits use an exponent");
        FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * std::pow(10.0L, 1 - p), "the exponent form is close");
        return;
    }
    const QString intPart = unsignedText.section(locale.decimalPoint(), 0, 0);
    const QString fraction = d > 0 ? unsignedText.section(locale.decimalPoint(), 1) : QString();
    FUZZ_CHECK(d > 0 ? unsignedText.count(locale.decimalPoint()) == 1 : !unsignedText.contains(locale.decimalPoint()),
               "one decimal separator, only with decimals");
    FUZZ_CHECK(fraction.size() == d, "exactly d decimals");
    FUZZ_CHECK(intPart.size() >= 1 && intPart.size() <= p, "one to p digits before the separator");
    for (QChar c : intPart + fraction)
        FUZZ_CHECK(c.isDigit(), "digits only");
    FUZZ_CHECK(SignificantDigits(intPart + fraction) <= p, "at most p significant digits");
    long double lastDigit = 0;
    const long double halfJudged = HalfIn18Digits(value, d, &lastDigit) ? 0.5L * lastDigit : 0.0L;
    const long double allowed =
        std::fmax(0.5L * std::pow(10.0L, -d) + halfJudged, std::fabs(value) * std::pow(10.0L, 1 - p)) * 1.0000001L;
    FUZZ_CHECK(std::fabs(back - value) <= allowed, "the text is the value rounded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany)};
    if (size < 2 * sizeof(double) + 2)
        return 0;
    double value = 0;
    double mean = 0;
    std::memcpy(&value, data, sizeof value);
    std::memcpy(&mean, data + sizeof value, sizeof mean);
    const int p = 1 + data[16] % 15;
    const int d = data[17] % 11;
    const QLocale &locale = locales[size % 2];
    if (!std::isfinite(value))
        return 0;

    CheckFixed(value, p, d, locale);
    // The forms the screen uses.
    CheckFixed(value, 7, 2, locale);
    CheckFixed(value, 6, 0, locale);
    CheckFixed(value, 5, 2, locale);

    if (std::isfinite(mean)) {
        const QString length = FormatLength(value, mean, locale);
        const TLengthUnit unit = LengthUnitFor(mean);
        FUZZ_CHECK(length.endsWith(UnitSuffix(unit)), "the unit follows the mean");
        const long double scaled = ScaleToUnit(value, unit);
        if (std::isfinite(scaled))
            CheckFixed(scaled, 7, 2, locale);
    }
    return 0;
}
