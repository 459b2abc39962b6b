#include "core/numfmt.h"

#include "core/defs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool TextToFloat(const QString &text, const QLocale &locale, double *value)
{
    QLocale strict = locale;
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = strict.toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

namespace {

// The exponent form for numbers too long for the fixed form: at most p
// significant digits, trailing zeros dropped, written the way QLocale writes
// exponents (1.5E+06). Done by hand because the value may lie beyond the
// range of a double once scaled to a unit.
QString ExponentForm(long double value, int precision, const QLocale &locale)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, std::fabs(value));
    const char *e = std::strchr(buf, 'e');
    std::string mantissa(buf, static_cast<size_t>(e - buf));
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
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    std::string digits;
    digits.reserve(18);
    digits += buf[0];
    digits.append(buf + 2, 17);
    int intDigits = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    const bool zero = value == 0;

    std::string kept; // the rounded significant digits
    if (!zero) {
        const int keep = std::min(precision, intDigits + decimals);
        if (keep >= 0) {
            kept = digits.substr(0, static_cast<size_t>(keep));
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
    if (value < 0 && nonZero)
        text += locale.negativeSign();
    if (zero || intDigits <= 0) {
        text += QLatin1Char('0');
    } else {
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

QString FormatGeneral(double value, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

TLengthUnit LengthUnitFor(double meanIntercept)
{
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
    return FormatFixed(ScaleToUnit(value, unit), 7, 2, locale) + UnitSuffix(unit);
}

QString FormatLength(double value)
{
    return FormatLength(value, InterceptResults.MeanIntercept);
}
