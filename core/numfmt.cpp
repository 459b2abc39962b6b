/*
 * Converts between numbers and locale text. TNumberReader tries a hand parse of plain decimals
 * through std::from_chars and falls back to a QLocale copy that refuses group separators.
 * FormatFixed rounds on the 18-digit decimal expansion and switches to a hand-built exponent form
 * when the integer digits exceed the precision; GroupDigits works on its output afterwards.
 * Lengths are shown by choosing a unit from the mean intercept, scaling in long double and
 * appending that unit's suffix, which FormatLength combines.
 */
#include "core/numfmt.h"

#include "core/defs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

TNumberReader::TNumberReader(const QLocale &locale)
    : m_strict(locale)
{
    // With group separators rejected, "1,000" fails instead of reading as 1000.
    m_strict.setNumberOptions(m_strict.numberOptions() | QLocale::RejectGroupSeparator);
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    // The fast path copies characters byte for byte into a char buffer for from_chars, so it is
    // only taken when the point and minus are single characters and the digits start at ASCII 0;
    // otherwise m_point and m_minus are never read.
    m_plainDigits = point.size() == 1 && minus.size() == 1 && locale.zeroDigit() == QLatin1String("0");
    if (m_plainDigits) {
        m_point = point[0];
        m_minus = minus[0];
    }
}

bool TNumberReader::Read(const QString &text, double *value) const
{
    if (ReadPlainDecimal(text, value))
        return true;
    bool ok = false;
    const double v = m_strict.toDouble(text, &ok);
    // A parse that reports success but yields an infinity or NaN is still refused.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// The texts a grid holds are nearly always plain decimals such as 57 or
// 12,5. Reading those directly is many times cheaper than QLocale's general
// parser and gives the same correctly rounded double; everything else
// (exponents, blanks, other digits, signs) goes the general way.
bool TNumberReader::ReadPlainDecimal(const QString &text, double *value) const
{
    // Each accepted character writes at most one byte, so 40 characters can never overrun the
    // 41-byte buffer.
    constexpr qsizetype MaxPlain = 40;
    if (!m_plainDigits || text.isEmpty() || text.size() > MaxPlain)
        return false;
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };

    char buf[MaxPlain + 1];
    qsizetype i = 0;
    int n = 0;
    // Only a leading minus is handled here; a plus sign fails the digit test and goes the general
    // way.
    if (text[0] == m_minus) {
        buf[n++] = '-';
        ++i;
    }
    const int intStart = n;
    while (i < text.size() && isDigit(text[i]))
        buf[n++] = static_cast<char>(text[i++].unicode());
    // At least one digit must precede the point, so ".5" or a lone minus go to QLocale.
    if (n == intStart)
        return false;
    if (i < text.size()) {
        if (text[i] != m_point)
            return false;
        buf[n++] = '.';
        ++i;
        const int fracStart = n;
        while (i < text.size() && isDigit(text[i]))
            buf[n++] = static_cast<char>(text[i++].unicode());
        // A point with no digits after it ("12,") or any trailing character is refused here;
        // "12,5" in a comma locale becomes "12.5" in the buffer.
        if (n == fracStart || i != text.size())
            return false;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(buf, buf + n, v);
    if (ec != std::errc() || end != buf + n || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool TextToFloat(const QString &text, const QLocale &locale, double *value)
{
    return TNumberReader(locale).Read(text, value);
}

namespace {

// The exponent form for numbers too long for the fixed form: at most p
// significant digits, trailing zeros dropped, written the way QLocale writes
// exponents (1.5E+06). Done by hand because the value may lie beyond the
// range of a double once scaled to a unit.
QString ExponentForm(long double value, int precision, const QLocale &locale)
{
    char buf[64];
    // precision - 1 digits after the point give precision significant digits: with precision 7,
    // 1500000 gives "1.500000e+06", trimmed below to "1.5" with exponent 6.
    std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, std::fabs(value));
    const char *e = std::strchr(buf, 'e');
    std::string mantissa(buf, static_cast<size_t>(e - buf));
    // Zeros are trimmed only after a point, so a mantissa of "1" or "10" keeps its digits.
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    const int exponent = std::atoi(e + 1);

    QString text;
    if (value < 0)
        text += locale.negativeSign();
    for (char c : mantissa)
        text += c == '.' ? locale.decimalPoint() : QString(QLatin1Char(c));
    text += locale.exponential();
    text += exponent < 0 ? locale.negativeSign() : locale.positiveSign();
    const QString digits = QString::number(std::abs(exponent));
    // The exponent is padded to at least two digits, as in +06.
    if (digits.size() < 2)
        text += QLatin1Char('0');
    text += digits;
    return text;
}

} // namespace

QString FormatFixed(long double value, int precision, int decimals, const QLocale &locale)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    // The 18 significant digits of the value and the number of digits that
    // stand before the decimal point (exp10 + 1).
    char buf[64];
    // The form is one digit, a point and 17 digits, so digits gets 18 significant digits; the
    // exponent plus one is the integer digit count: 1234.5 gives 4, 0.05 gives -1.
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    std::string digits;
    digits.reserve(18);
    digits += buf[0];
    digits.append(buf + 2, 17);
    int intDigits = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    const bool zero = value == 0;

    std::string kept; // the rounded significant digits
    if (!zero) {
        // Keep the fewer of precision and integer digits plus decimals: 1234.5678 at F(7, 2) keeps
        // 6, "123456", rounds on the 7 to "123457" and prints "1234.57".
        const int keep = std::min(precision, intDigits + decimals);
        // A negative keep (0.0004 at two decimals) leaves kept empty and prints "0.00".
        if (keep >= 0) {
            kept = digits.substr(0, static_cast<size_t>(keep));
            // With keep 0 the first digit decides: 0.005 at two decimals carries into a new "1",
            // intDigits rises from -2 to -1 and the text is "0.01".
            if (keep < 18 && digits[static_cast<size_t>(keep)] >= '5') {
                // Halves and above go away from zero; a carry through all
                // nines adds a digit in front.
                int i = keep - 1;
                while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
                    kept[static_cast<size_t>(i--)] = '0';
                if (i >= 0) {
                    ++kept[static_cast<size_t>(i)];
                } else {
                    kept.insert(kept.begin(), '1');
                    ++intDigits;
                }
            }
        }
        // A carry can push the integer digits past the precision: 9999999.6 at F(7, 2) rounds to
        // "10000000" with 8 integer digits and goes to exponent form.
        if (intDigits > precision)
            return ExponentForm(value, precision, locale);
    }

    auto digitAt = [&](int position) -> char { // position 0 is the first significant digit
        if (position < 0 || position >= static_cast<int>(kept.size()))
            return '0';
        return kept[static_cast<size_t>(position)];
    };

    QString text;
    bool nonZero = false;
    for (char c : kept)
        nonZero = nonZero || c != '0';
    // The sign is written only when a nonzero digit survives, so -0.001 at two decimals prints
    // "0.00", not "-0.00".
    if (value < 0 && nonZero)
        text += locale.negativeSign();
    if (zero || intDigits <= 0) {
        text += QLatin1Char('0');
    } else {
        // digitAt pads past the kept digits with zeros: 1234567.8 at F(7, 2) keeps "1234568" and
        // prints "1234568.00".
        for (int i = 0; i < intDigits; ++i)
            text += QLatin1Char(digitAt(i));
    }
    if (decimals > 0) {
        text += locale.decimalPoint();
        for (int i = 0; i < decimals; ++i)
            text += QLatin1Char(zero ? '0' : digitAt(intDigits + i));
    }
    return text;
}

QString GroupDigits(const QString &fixedText, const QLocale &locale)
{
    // Exponent texts are recognised by containing the locale's exponential symbol.
    if ((locale.numberOptions() & QLocale::OmitGroupSeparator) || fixedText.contains(locale.exponential()))
        return fixedText;
    qsizetype start = 0;
    // Skips a leading sign; the digit run then ends at the decimal point.
    while (start < fixedText.size() && !fixedText.at(start).isDigit())
        ++start;
    qsizetype end = start;
    while (end < fixedText.size() && fixedText.at(end).isDigit())
        ++end;
    QString out = fixedText;
    // Inserting from the right keeps the earlier positions valid: "-1234567.00" gets separators at
    // 5 then 2, giving "-1,234,567.00" in a comma locale.
    for (qsizetype at = end - 3; at > start; at -= 3)
        out.insert(at, locale.groupSeparator());
    return out;
}

QString FormatGeneral(double value, const QLocale &locale)
{
    QLocale plain = locale;
    // Without group separators the text stays readable by TNumberReader, which refuses them.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

TLengthUnit LengthUnitFor(double meanIntercept)
{
    // Thresholds are in mm: 0.025 gives micrometres, 150 gives metres. A NaN mean fails every test
    // and gets millimetres.
    if (meanIntercept < 0.001)
        return TLengthUnit::Nanometre;
    if (meanIntercept < 1)
        return TLengthUnit::Micrometre;
    if (meanIntercept >= 100)
        return TLengthUnit::Metre;
    return TLengthUnit::Millimetre;
}

long double ScaleToUnit(long double mm, TLengthUnit unit)
{
    switch (unit) {
    case TLengthUnit::Nanometre:
        return mm * 1000000.0L;
    case TLengthUnit::Micrometre:
        return mm * 1000.0L;
    case TLengthUnit::Metre:
        return mm / 1000.0L;
    case TLengthUnit::Millimetre:
        break;
    }
    return mm;
}

QString UnitSuffix(TLengthUnit unit)
{
    switch (unit) {
    case TLengthUnit::Nanometre:
        return QStringLiteral(" nm");
    case TLengthUnit::Micrometre:
        return QStringLiteral(" um");
    case TLengthUnit::Metre:
        return QStringLiteral(" m");
    case TLengthUnit::Millimetre:
        break;
    }
    return QStringLiteral(" mm");
}

QString FormatLength(double value, double meanIntercept, const QLocale &locale)
{
    const TLengthUnit unit = LengthUnitFor(meanIntercept);
    // A length of 0.0253 mm with a mean of 0.03 mm scales to 25.3 and prints "25.30 um".
    return FormatFixed(ScaleToUnit(value, unit), 7, 2, locale) + UnitSuffix(unit);
}
