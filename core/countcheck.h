#pragma once
// The check every count goes through before it becomes a sample, whoever
// typed it: the grid, the keypad, the micrograph window or vorb-cli. It only
// judges the text; showing the messages and the warning is the caller's.

#include <QLocale>
#include <QString>

// The operator and specimen names are this long at most, on screen and on
// the command line alike.
constexpr int SessionTextLimit = 30;

// The operator, the specimen and each comment line are one line each: a
// line break (CR, LF or a Unicode line or paragraph separator) in one of
// them would split the report's line in two.
bool HasLineBreak(const QString &text);

// Below this many intercepts a field is too small for good statistics; the
// count is still taken, after the low-count warning.
constexpr double LowCountLimit = 50;

enum class TCountVerdict {
    Empty,          // nothing typed: the row stops being a sample
    Accepted,       // a positive number
    NotANumber,     // the locale cannot read it as a number
    NotPositive,    // a number, but zero or below
    ConversionError // reading it failed in some other way
};

struct TCountCheck
{
    TCountVerdict Verdict = TCountVerdict::Empty;
    double Value = 0;
    // The low-count warning comes before the verdict is acted on, so a
    // refused count below 50 is warned about too.
    bool LowCount = false;
};

TCountCheck CheckCount(const QString &text, const QLocale &locale = QLocale());

// The messages for a refused count; row is 1 to 100.
QString NotANumberMessage(const QString &text, int row);
QString NotPositiveMessage(const QString &text);
QString ConversionErrorMessage(const QString &text, int row);
// The warning dialog's message for a count below LowCountLimit.
QString LowCountWarningText();
