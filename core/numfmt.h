#pragma once
// Numbers to text and back. Three text forms exist: the fixed form F(p, d)
// for the screen and the reports' settings and results lines, the general
// form for the keypad's count, and the reports' own fixed-width table form
// (which lives with the reports). Reading always uses the locale's syntax.

#include <QLocale>
#include <QString>

// Reads a number in the locale's syntax. Group separators are refused (a
// "1,000" count is ambiguous) and so are infinities and NaN, which no count,
// length or magnification can be.
bool TextToFloat(const QString &text, const QLocale &locale, double *value);

// The same reading with the locale's symbols looked up once, for callers
// that read many numbers (an evaluation reads every cell twice).
class TNumberReader
{
public:
    explicit TNumberReader(const QLocale &locale);
    bool Read(const QString &text, double *value) const;

private:
    bool ReadPlainDecimal(const QString &text, double *value) const;

    QLocale m_strict;
    QChar m_point;
    QChar m_minus;
    bool m_plainDigits = false; // the locale writes 0-9 and one-character symbols
};

// F(p, d): rounded to at most p significant digits and at most d decimals,
// whichever keeps fewer, halves away from zero as judged on the 18-digit
// decimal expansion; written with exactly d decimals and the locale's
// decimal separator, or in exponent form when more than p digits would stand
// before the separator. Takes long double because results are handed over
// unrounded from extended-precision expressions.
QString FormatFixed(long double value, int precision, int decimals, const QLocale &locale = QLocale());

// A FormatFixed text with the locale's group separator between groups of
// three digits before the decimal point; unchanged in exponent form and
// where the locale omits group separators.
QString GroupDigits(const QString &fixedText, const QLocale &locale);

// The general form: shortest text with up to 15 significant digits (12, 12.5).
QString FormatGeneral(double value, const QLocale &locale = QLocale());

// The display unit of every length, chosen from the mean intercept so that
// all lengths shown together share one unit.
enum class TLengthUnit { Nanometre, Micrometre, Millimetre, Metre };
TLengthUnit LengthUnitFor(double meanIntercept);
// A length in mm converted to the unit, in extended precision.
long double ScaleToUnit(long double mm, TLengthUnit unit);
QString UnitSuffix(TLengthUnit unit); // " nm", " um", " mm", " m"

// F(7, 2) of the length in the unit chosen from meanIntercept, with its suffix.
QString FormatLength(double value, double meanIntercept, const QLocale &locale = QLocale());
