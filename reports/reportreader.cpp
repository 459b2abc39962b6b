#include "reports/reportreader.h"

#include "core/countcheck.h"
#include "core/numfmt.h"
#include "core/stats.h"
#include "reports/textreport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

QString TReportReadError::Message() const
{
    return Line > 0 ? QStringLiteral("line %1: %2").arg(Line).arg(Reason) : Reason;
}

namespace {

// No date, time or number the report writes is anywhere near this long;
// capping them keeps every locale's parser away from megabyte inputs.
constexpr qsizetype MaxFieldChars = 64;

const QString CommentsPrefix = QStringLiteral("  Comments: ");
const QString StatisticsPrefix = QStringLiteral("  Statistics: ");
const QString CommentIndent(12, QLatin1Char(' '));

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A text from the file as a message shows it: a damaged file can put
// a megabyte where a number belongs, and no message box should carry it.
QString Shown(const QString &text)
{
    constexpr qsizetype Longest = 40;
    if (text.size() <= Longest)
        return Quoted(text);
    return Quoted(text.left(Longest - 3) + QStringLiteral("..."));
}

// The forms one locale writes a report's date, time and numbers in. Locales
// that share all of them read and write a report alike, so the reader tries
// each set of forms once.
struct TForms
{
    QLocale Locale;
    QString DateFormat;
    QString TimeFormat;
    bool TwoDigitYear = false;
    QString Point;
    QString Minus;
    QString Plus;
    QString Exponent;
    QString Group; // empty where the locale writes no group separator
    QString Key; // equal for locales that read and write a report alike
};

QString FormsKey(const TForms &f);

TForms FormsOf(const QLocale &locale)
{
    TForms f;
    f.Locale = locale;
    f.DateFormat = locale.dateFormat(QLocale::ShortFormat);
    f.TimeFormat = LongTimeFormat(locale);
    f.TwoDigitYear = f.DateFormat.contains(QLatin1String("yy")) && !f.DateFormat.contains(QLatin1String("yyyy"));
    f.Point = locale.decimalPoint();
    f.Minus = locale.negativeSign();
    f.Plus = locale.positiveSign();
    f.Exponent = locale.exponential();
    if (!(locale.numberOptions() & QLocale::OmitGroupSeparator))
        f.Group = locale.groupSeparator();
    f.Key = FormsKey(f);
    return f;
}

QString FormsKey(const TForms &f)
{
    QStringList parts{f.DateFormat, f.TimeFormat, f.Point, f.Minus, f.Plus, f.Exponent, f.Group,
                      f.Locale.zeroDigit(), f.Locale.amText(), f.Locale.pmText()};
    // Names appear only where the formats ask for them.
    if (f.DateFormat.contains(QLatin1String("MMM"))) {
        for (int m = 1; m <= 12; ++m)
            parts << f.Locale.monthName(m, QLocale::ShortFormat) << f.Locale.monthName(m, QLocale::LongFormat);
    }
    if (f.DateFormat.contains(QLatin1String("ddd"))) {
        for (int d = 1; d <= 7; ++d)
            parts << f.Locale.dayName(d, QLocale::ShortFormat) << f.Locale.dayName(d, QLocale::LongFormat);
    }
    return parts.join(QChar(0x1f));
}

// Every distinct set of forms among Qt's locales, built once.
const std::vector<TForms> &AllForms()
{
    static const std::vector<TForms> forms = [] {
        std::vector<TForms> out;
        QHash<QString, bool> seen;
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale &locale : locales) {
            TForms f = FormsOf(locale);
            if (seen.contains(f.Key))
                continue;
            seen.insert(f.Key, true);
            out.push_back(std::move(f));
        }
        return out;
    }();
    return forms;
}

// Reads a number written by FormatFixed(value, precision, decimals) in these
// forms: the text must be exactly what FormatFixed writes for the value it
// reads as. FormatFixed writes ASCII digits in every locale.
bool ReadFixed(const QString &text, const TForms &f, int precision, int decimals, double *value)
{
    if (text.isEmpty() || text.size() > MaxFieldChars)
        return false;
    QString s = text;
    if (!f.Exponent.isEmpty())
        s.replace(f.Exponent, QStringLiteral("e"));
    if (!f.Minus.isEmpty())
        s.replace(f.Minus, QStringLiteral("-"));
    if (!f.Plus.isEmpty())
        s.replace(f.Plus, QStringLiteral("+"));
    if (!f.Point.isEmpty())
        s.replace(f.Point, QStringLiteral("."));
    char buf[2 * MaxFieldChars + 1];
    int n = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || u == '.' || u == 'e' || u == '+' || u == '-';
        if (!allowed || n >= 2 * MaxFieldChars)
            return false;
        buf[n++] = static_cast<char>(u);
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(buf, buf + n, v);
    if (ec != std::errc() || end != buf + n || !std::isfinite(v))
        return false;
    if (FormatFixed(v, precision, decimals, f.Locale) != text)
        return false;
    *value = v;
    return true;
}

// Reads a number written in groups of three (TestAreaText, DensityText,
// GrainAreaText): F(precision, d) with d the decimals the text has, which
// must write back as the text itself.
bool ReadGrouped(const QString &text, const TForms &f, int precision, double *value, int *decimals)
{
    if (text.isEmpty() || text.size() > MaxFieldChars)
        return false;
    QString plain = text;
    if (!f.Group.isEmpty())
        plain.remove(f.Group);
    const qsizetype point = f.Point.isEmpty() ? -1 : plain.indexOf(f.Point);
    const int d = point < 0 ? 0 : static_cast<int>(plain.size() - point - f.Point.size());
    if (d < 0 || d > 6 || !ReadFixed(plain, f, precision, d, value))
        return false;
    const QString written = GroupDigits(FormatFixed(*value, precision, d, f.Locale), f.Locale);
    if (written != text)
        return false;
    *decimals = d;
    return true;
}

// The table's own count form: FormatFixed(value, 18, 1) with "." whatever
// the locale.
bool ReadTableCount(const QString &text, double *value)
{
    // Nearly every count is a few digits, a point and one digit with no
    // leading zero. Up to 15 significant digits a double keeps them all, so
    // such a text is already FormatFixed's form of the number it reads as;
    // anything else takes the full check.
    const qsizetype size = text.size();
    auto digit = [&text](qsizetype i) { return text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); };
    bool plain = size >= 3 && size <= 16 && text.at(size - 2) == QLatin1Char('.') && digit(size - 1)
                 && (text.at(0) != QLatin1Char('0') || size == 3);
    for (qsizetype i = 0; plain && i < size - 2; ++i)
        plain = digit(i);
    if (plain) {
        char buf[16];
        for (qsizetype i = 0; i < size; ++i)
            buf[i] = static_cast<char>(text.at(i).unicode());
        const auto [end, ec] = std::from_chars(buf, buf + size, *value);
        return ec == std::errc() && end == buf + size;
    }
    static const TForms c = FormsOf(QLocale::c());
    return ReadFixed(text, c, 18, 1, value);
}

bool ReadDate(const QString &text, const TForms &f, QDate *date)
{
    if (text.isEmpty() || text.size() > MaxFieldChars)
        return false;
    QDate d = f.Locale.toDate(text, f.DateFormat);
    if (!d.isValid())
        return false;
    // A two-digit year is read in 2000 to 2099: the program writes the date
    // a measurement starts, and this program was not writing reports before
    // then. (Qt alone would put it in the 1900s.)
    if (f.TwoDigitYear) {
        d = QDate(2000 + d.year() % 100, d.month(), d.day());
        if (!d.isValid())
            return false;
    }
    if (ReportDateText(QDateTime(d, QTime(12, 0)), f.Locale) != text)
        return false;
    *date = d;
    return true;
}

bool ReadTime(const QString &text, const TForms &f, QTime *time)
{
    if (text.isEmpty() || text.size() > MaxFieldChars)
        return false;
    const QTime t = f.Locale.toTime(text, f.TimeFormat);
    if (!t.isValid() || LongTimeText(t, f.Locale) != text)
        return false;
    *time = t;
    return true;
}

// Only the blank the writer pads with; a tab or another space is not one.
bool BlanksFrom(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char(' '))
            return false;
    }
    return true;
}

// The report's lines, split once; each is decoded as UTF-8 when it is read.
class TLines
{
public:
    explicit TLines(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        qsizetype start = 0;
        // A byte-order mark is the one thing an editor may add that the
        // report never writes; it is passed over.
        if (m_bytes.startsWith("\xEF\xBB\xBF"))
            start = 3;
        const qsizetype size = m_bytes.size();
        while (start < size) {
            qsizetype end = m_bytes.indexOf('\n', start);
            const qsizetype next = end < 0 ? size : end + 1;
            if (end < 0)
                end = size;
            qsizetype stop = end;
            if (end < size && stop > start && m_bytes.at(stop - 1) == '\r')
                --stop;
            m_spans.push_back({start, stop - start});
            start = next;
        }
    }

    int Count() const { return static_cast<int>(m_spans.size()); }

    // Line n (1-based). False when it is not UTF-8.
    bool Text(int n, QString *text)
    {
        const auto &[start, length] = m_spans[static_cast<size_t>(n - 1)];
        m_decoder.resetState();
        *text = m_decoder(QByteArrayView(m_bytes.constData() + start, length));
        return !m_decoder.hasError();
    }

private:
    const QByteArray &m_bytes;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans;
    // Keeps a byte-order mark inside a line as a character, so that it
    // shows as the difference it is; a sequence cut off at the line's end
    // is an error, not something to wait for.
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                            QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless};
};

// One line's value that needs the locale to be read.
enum class TFieldKind { Date, Time, ConfidenceLevel, Magnification, TestLine, Samples, Intercepts, TotalLine,
                        Length, Percent, Grain, TargetRA, TestArea, Density, GrainArea, PlainGrain };

struct TField
{
    TFieldKind Kind;
    int Line;
    QString Text;
    const char *What; // the line's subject in messages
};

struct TInterpretation
{
    TForms Forms;
    QDate Date;
    QTime Time;
    TMeasurementSettings Settings;
};

class TReader
{
public:
    TReader(const QByteArray &bytes)
        : m_lines(bytes)
    {
    }

    bool Read(TReadReport *out, TReportReadError *error, const QLocale &preferred);

private:
    bool Fail(int line, const QString &reason)
    {
        m_error = {line, reason};
        return false;
    }
    // The next line, or a failure naming what was expected there.
    bool Next(QString *text, const QString &expected);
    bool Exact(const QString &expected);
    bool Empty() { return Exact(QString()); }
    bool Prefixed(const QString &prefix, QString *rest);
    bool Field(const QString &prefix, TFieldKind kind, const char *what, QString *rest);
    bool SessionText(const QString &prefix, const char *what, QString *text);

    bool ReadStructure();
    bool ReadComments();
    bool ReadStatistics();
    bool ReadMethod();
    bool ReadTable();
    bool ReadMicrograph();
    bool Interpret(const TForms &forms, TInterpretation *result, TReportReadError *error) const;

    TLines m_lines;
    int m_line = 0; // the last line read
    int m_tableFirst = 0;
    TReportReadError m_error;
    TReadReport m_report;
    std::vector<TField> m_fields;
    bool m_planimetric = false; // the report has the planimetric method's line
};

bool TReader::Next(QString *text, const QString &expected)
{
    if (m_line >= m_lines.Count())
        return Fail(m_line + 1, QStringLiteral("the report ends; expected %1").arg(expected));
    ++m_line;
    if (!m_lines.Text(m_line, text))
        return Fail(m_line, QStringLiteral("the line is not UTF-8 text"));
    return true;
}

bool TReader::Exact(const QString &expected)
{
    const QString what = expected.isEmpty() ? QStringLiteral("an empty line") : Quoted(expected);
    QString text;
    if (!Next(&text, what))
        return false;
    if (text != expected)
        return Fail(m_line, QStringLiteral("expected ") + what);
    return true;
}

bool TReader::Prefixed(const QString &prefix, QString *rest)
{
    QString text;
    if (!Next(&text, Quoted(prefix)))
        return false;
    if (!text.startsWith(prefix))
        return Fail(m_line, QStringLiteral("expected ") + Quoted(prefix));
    *rest = text.mid(prefix.size());
    return true;
}

bool TReader::Field(const QString &prefix, TFieldKind kind, const char *what, QString *rest)
{
    if (!Prefixed(prefix, rest))
        return false;
    m_fields.push_back({kind, m_line, *rest, what});
    return true;
}

// The operator and the specimen as the program takes them: a longer one
// would be cut by the New Measurement dialog and saved differently, so it
// is refused rather than changed.
bool TReader::SessionText(const QString &prefix, const char *what, QString *text)
{
    if (!Prefixed(prefix, text))
        return false;
    if (text->size() > SessionTextLimit)
        return Fail(m_line, QStringLiteral("the %1 is %2 characters long; the program takes at most %3")
                                .arg(QLatin1String(what))
                                .arg(text->size())
                                .arg(SessionTextLimit));
    if (HasLineBreak(*text))
        return Fail(m_line, QStringLiteral("the %1 holds a line break").arg(QLatin1String(what)));
    return true;
}

bool TReader::ReadComments()
{
    // The comments run from "  Comments: " to the empty line before the
    // settings; an empty comment line still carries its indent.
    QString text;
    if (!Next(&text, QStringLiteral("an empty line")))
        return false;
    if (text.isEmpty())
        return true;
    if (!text.startsWith(CommentsPrefix))
        return Fail(m_line, QStringLiteral("expected an empty line or ") + Quoted(CommentsPrefix));
    const int first = m_line;
    QStringList comments{text.mid(CommentsPrefix.size())};
    for (;;) {
        if (!Next(&text, QStringLiteral("an empty line")))
            return false;
        if (text.isEmpty())
            break;
        if (!text.startsWith(CommentIndent))
            return Fail(m_line, QStringLiteral("expected an empty line or a comment line indented by 12 blanks"));
        comments << text.mid(CommentIndent.size());
    }
    bool hasText = false;
    for (const QString &line : comments)
        hasText = hasText || !line.isEmpty();
    if (!hasText)
        return Fail(first, QStringLiteral("the comments hold no text; a report without comments has no such line"));
    m_report.Comments = comments;
    return true;
}

bool TReader::ReadStatistics()
{
    // E112 mode's line follows the confidence level; a Classic report goes
    // straight on to the magnification, and that line's own check names
    // whatever else stands there.
    QString text;
    if (m_line >= m_lines.Count() || !m_lines.Text(m_line + 1, &text) || !text.startsWith(StatisticsPrefix))
        return true;
    ++m_line;
    const QString head = StatisticsPrefix + StatisticsModeText(TStatisticsMode::E112)
                         + QStringLiteral(" (Student t, n-1), %RA target ");
    if (!text.startsWith(head))
        return Fail(m_line, QStringLiteral("expected ") + Quoted(head));
    m_report.StatisticsLine = text.mid(2);
    m_fields.push_back({TFieldKind::TargetRA, m_line, text.mid(head.size()), "%RA target"});
    return true;
}

bool TReader::ReadMethod()
{
    // Only the planimetric method names itself; an intercept report goes on
    // to the magnification.
    const QString prefix = QStringLiteral("  Method: ");
    QString text;
    if (m_line >= m_lines.Count() || !m_lines.Text(m_line + 1, &text) || !text.startsWith(prefix))
        return true;
    ++m_line;
    TMeasurementSettings planimetric;
    planimetric.Method = TMeasurementMethod::Planimetric;
    const QString expected = QStringLiteral("  ") + MethodSettingText(planimetric);
    if (text != expected)
        return Fail(m_line, QStringLiteral("expected ") + Quoted(expected));
    m_planimetric = true;
    return true;
}

bool TReader::ReadStructure()
{
    TReadReport &r = m_report;
    if (!Exact(QStringLiteral("Vorb's Method")) || !Exact(QStringLiteral("Grain Size Measurement Using Vorb's Method"))
        || !Exact(QStringLiteral("Version 2.02")) || !Empty() || !Exact(QStringLiteral("SESSION"))
        || !SessionText(QStringLiteral("  Operator: "), "operator", &r.Operator)
        || !SessionText(QStringLiteral("  Specimen: "), "specimen", &r.Specimen)
        || !Field(QStringLiteral("  Date: "), TFieldKind::Date, "date", &r.DateText)
        || !Field(QStringLiteral("  Time: "), TFieldKind::Time, "time", &r.TimeText) || !ReadComments()
        || !Exact(QStringLiteral("SETTINGS")))
        return false;

    TSettingsTexts &s = r.SettingsTexts;
    TResultTexts &t = r.ResultTexts;
    QString resultsLevel;
    if (!Field(QStringLiteral("  Confidence Level: "), TFieldKind::ConfidenceLevel, "confidence level", &s.CLLabel)
        || !ReadStatistics() || !ReadMethod()
        || !Field(QStringLiteral("  Magnification: "), TFieldKind::Magnification, "magnification",
                  &s.MagnificationLabel)
        || !(m_planimetric
                 ? Field(QStringLiteral("  Test Area: "), TFieldKind::TestArea, "test area", &s.TestAreaLabel)
                 : Field(QStringLiteral("  Test Line: "), TFieldKind::TestLine, "test line", &s.TestLineLabel))
        || !Empty()
        || !Exact(QStringLiteral("GRAIN SIZE"))
        || !Field(QStringLiteral("  Samples: "), TFieldKind::Samples, "number of samples", &t.SamplesLabel)
        || !Prefixed(QStringLiteral("  Confidence Level: "), &resultsLevel))
        return false;
    if (resultsLevel != s.CLLabel)
        return Fail(m_line, QStringLiteral("expected the confidence level of the settings, %1").arg(Shown(s.CLLabel)));

    struct TResultLine
    {
        const char *Prefix;
        TFieldKind Kind;
        const char *What;
        QString *Text;
    };
    const TResultLine planimetric[] = {
        {"  Total Grains: ", TFieldKind::Intercepts, "total of grains", &t.GrainsLabel},
        {"  Mean N_A: ", TFieldKind::Density, "mean N_A", &t.MeanNALabel},
        {"  Standard Deviation: ", TFieldKind::Density, "standard deviation", &t.SDevLabel},
        {"  Standard Error: ", TFieldKind::Density, "standard error", &t.SELabel},
        {"  Relative Error: ", TFieldKind::Percent, "relative error", &t.RELabel},
        {"  Confidence Interval: ", TFieldKind::Density, "confidence interval", &t.CILabel},
        {"  Relative Interval: ", TFieldKind::Percent, "relative interval", &t.RCILabel},
        {"  Mean Grain Area: ", TFieldKind::GrainArea, "mean grain area", &t.GrainAreaLabel},
        {"  ASTM Grain Size: ", TFieldKind::PlainGrain, "grain size", &t.ASTMGrainSizeLbl},
    };
    const TResultLine intercept[] = {
        {"  Total Intercepts: ", TFieldKind::Intercepts, "total of intercepts", &t.InterceptsLabel},
        {"  Total Line Length: ", TFieldKind::TotalLine, "total line length", &t.TotalTestLineLabel},
        {"  Mean Lineal Intercept Length: ", TFieldKind::Length, "mean lineal intercept length", &t.MeanLabel},
        {"  Standard Deviation: ", TFieldKind::Length, "standard deviation", &t.SDevLabel},
        {"  Standard Error: ", TFieldKind::Length, "standard error", &t.SELabel},
        {"  Relative Error: ", TFieldKind::Percent, "relative error", &t.RELabel},
        {"  Confidence Interval: ", TFieldKind::Length, "confidence interval", &t.CILabel},
        {"  Relative Interval: ", TFieldKind::Percent, "relative interval", &t.RCILabel},
        {"  ASTM Grain Size: ", TFieldKind::Grain, "grain size", &t.ASTMGrainSizeLbl},
    };
    for (const auto &line : m_planimetric ? planimetric : intercept) {
        if (!Field(QLatin1String(line.Prefix), line.Kind, line.What, line.Text))
            return false;
    }
    return Empty() && Exact(QStringLiteral("DATA"))
           && Exact(QStringLiteral("Sample   Count    ").repeated(3) + QStringLiteral("Sample   Count")) && ReadTable();
}

bool TReader::ReadTable()
{
    // The writer runs the samples down the first column of k lines, then
    // down the next, so the first line's second slot holds sample k + 1.
    // Every slot is the sample number in 4 places and its count right-aligned
    // in 10 (wider when it needs more), or 14 blanks for an empty row; slots
    // are parted by 4 blanks, and a slot past the last sample is left out
    // with its parting blanks kept.
    const int first = m_line + 1;
    m_tableFirst = first;
    int lineCount = 0; // k, known once the first line is read
    std::array<bool, TSampleCounts::RowTotal + 1> present{};
    std::array<int, TSampleCounts::RowTotal + 1> lineOf{};
    int last = 0;

    for (int i = 1; lineCount == 0 || i <= lineCount; ++i) {
        QString text;
        if (!Next(&text, i == 1 ? QStringLiteral("the table's first line")
                                : QStringLiteral("the table line that begins with sample %1").arg(i)))
            return false;
        qsizetype pos = 0;
        int slotCount = 0; // on this line
        for (int column = 0; column < 4; ++column) {
            int row = i;
            if (column > 0) {
                const qsizetype absent = (4 - column) * 4;
                const bool blanksOnly = BlanksFrom(text, pos);
                if (text.size() - pos == absent && blanksOnly)
                    break;
                if (blanksOnly)
                    return Fail(m_line, QStringLiteral("expected %1 blanks to end the line after sample %2")
                                            .arg(absent)
                                            .arg((column - 1) * lineCount + i));
                if (text.mid(pos, 4) != QLatin1String("    "))
                    return Fail(m_line,
                                QStringLiteral("expected 4 blanks after sample %1").arg((column - 1) * lineCount + i));
                pos += 4;
                if (lineCount == 0) {
                    // The first line's second number tells how many lines
                    // the table takes.
                    bool ok = false;
                    const int second = text.mid(pos, 4).trimmed().toInt(&ok);
                    if (!ok || second < 2 || second > 26)
                        return Fail(m_line, QStringLiteral("expected the number of the second column's first sample"));
                    lineCount = second - 1;
                }
                row = column * lineCount + i;
            }
            const QString number = QString::number(row).rightJustified(4);
            if (text.mid(pos, 4) != number)
                return Fail(m_line, QStringLiteral("expected sample %1 as %2").arg(row).arg(Quoted(number)));
            pos += 4;
            qsizetype q = pos;
            while (q < text.size() && text.at(q) == QLatin1Char(' '))
                ++q;
            QString count;
            if (q < pos + 10 && q < text.size()) {
                qsizetype end = q;
                while (end < text.size() && !text.at(end).isSpace())
                    ++end;
                count = text.mid(q, end - q);
                if (q != pos + std::max<qsizetype>(0, 10 - count.size()))
                    return Fail(m_line,
                                QStringLiteral("the count of sample %1 is not right-aligned in 10 places").arg(row));
                double value = 0;
                if (!ReadTableCount(count, &value))
                    return Fail(m_line, QStringLiteral("the count of sample %1, %2, is not a number with one decimal")
                                            .arg(row)
                                            .arg(Shown(count)));
                if (!(value > 0))
                    return Fail(m_line, QStringLiteral("the count of sample %1 must be greater than 0, not %2")
                                            .arg(row)
                                            .arg(Shown(count)));
                m_report.Counts[static_cast<size_t>(row - 1)] = value;
                m_report.CountTexts[static_cast<size_t>(row - 1)] = count;
                pos = end;
            } else {
                if (text.mid(pos, 14) != QString(14, QLatin1Char(' ')))
                    return Fail(m_line, QStringLiteral("expected the count of sample %1 or 14 blanks").arg(row));
                pos += 14;
            }
            ++slotCount;
            present[static_cast<size_t>(row)] = true;
            lineOf[static_cast<size_t>(row)] = m_line;
            last = std::max(last, row);
        }
        if (lineCount == 0)
            lineCount = 1; // sample 1 alone
        if (pos < text.size() && !(text.size() - pos == (4 - slotCount) * 4 && BlanksFrom(text, pos)))
            return Fail(m_line, QStringLiteral("expected the end of the line after sample %1").arg(last));
    }

    // Every sample up to the last is in the table, the last has a count (an
    // empty table still shows sample 1), and the table takes as many lines
    // as the writer gives that many samples.
    for (int row = 1; row <= last; ++row) {
        if (!present[static_cast<size_t>(row)]) {
            const int line = first + (row - 1) % lineCount;
            return Fail(line, QStringLiteral("expected sample %1").arg(row));
        }
    }
    if (last > 1 && m_report.CountTexts[static_cast<size_t>(last - 1)].isEmpty())
        return Fail(lineOf[static_cast<size_t>(last)],
                    QStringLiteral("sample %1 ends the table but has no count").arg(last));
    if ((last + 3) / 4 != lineCount)
        return Fail(first, QStringLiteral("%1 samples take %2 table lines, not %3")
                               .arg(last)
                               .arg((last + 3) / 4)
                               .arg(lineCount));
    m_report.LastRow = last;
    if (m_line == m_lines.Count())
        return true;
    QString text;
    if (!Next(&text, QString()) || !text.isEmpty())
        return Fail(m_line, QStringLiteral("expected the end of the report after the table"));
    return Exact(QStringLiteral("MICROGRAPH")) && ReadMicrograph();
}

// Where the counts came from, as ProvenanceLines writes it: every text is
// taken only in the one form the writer gives it, so that it writes back
// the same, and every field must name a row the table has a count in, once.
bool TReader::ReadMicrograph()
{
    static const QString hexDigits = QStringLiteral("0123456789abcdef");
    const QString units = QStringLiteral(" \u00b5m/px, ");
    std::array<bool, TSampleCounts::RowTotal + 1> named{};
    TMicrographProvenance read;
    while (m_line < m_lines.Count()) {
        TProvenanceImage image;
        if (!Prefixed(QStringLiteral("  Image: "), &image.File))
            return false;
        if (image.File.isEmpty() || image.File.size() > 4096
            || std::any_of(image.File.begin(), image.File.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
            return Fail(m_line, QStringLiteral("expected the image's file name"));
        if (!Prefixed(QStringLiteral("  SHA-256: "), &image.Sha256))
            return false;
        if (image.Sha256 != UnknownHashText()
            && (image.Sha256.size() != 64 || !std::all_of(image.Sha256.begin(), image.Sha256.end(), [](QChar c) { return hexDigits.contains(c); })))
            return Fail(m_line, QStringLiteral("expected 64 lower-case hex digits"));
        QString calibration;
        if (!Prefixed(QStringLiteral("  Calibration: "), &calibration))
            return false;
        const qsizetype cut = calibration.indexOf(units);
        bool ok = false;
        const double um = cut > 0 ? QLocale::c().toDouble(calibration.left(cut), &ok) : 0;
        if (!ok || !(um > 0) || !std::isfinite(um) || calibration.left(cut).contains(QLatin1Char(' ')))
            return Fail(m_line, QStringLiteral("expected the calibration in micrometres per pixel"));
        image.Calibration = calibration.left(cut);
        image.CalibrationSource = calibration.mid(cut + units.size());
        if (!CalibrationSourceTexts().contains(image.CalibrationSource))
            return Fail(m_line, QStringLiteral("expected where the calibration came from: %1")
                                    .arg(CalibrationSourceTexts().join(QStringLiteral(", "))));
        QString countText;
        if (!Prefixed(QStringLiteral("  Fields: "), &countText))
            return false;
        const int count = countText.toInt(&ok);
        if (!ok || count < 1 || count > TSampleCounts::RowTotal || QString::number(count) != countText)
            return Fail(m_line, QStringLiteral("expected the number of fields, 1 to %1").arg(TSampleCounts::RowTotal));
        for (int i = 0; i < count; ++i) {
            QString text;
            if (!Prefixed(QStringLiteral("    Row "), &text))
                return false;
            const qsizetype colon = text.indexOf(QLatin1String(": "));
            const qsizetype comma = text.indexOf(QLatin1String(", seed "));
            TProvenanceField field;
            field.Row = colon > 0 ? text.left(colon).toInt(&ok) : 0;
            if (!ok || field.Row < 1 || field.Row > TSampleCounts::RowTotal
                || QString::number(field.Row) != text.left(colon))
                return Fail(m_line, QStringLiteral("expected a row number from 1 to %1").arg(TSampleCounts::RowTotal));
            if (m_report.CountTexts[static_cast<size_t>(field.Row - 1)].isEmpty())
                return Fail(m_line, QStringLiteral("row %1 has no count in the table").arg(field.Row));
            if (named[static_cast<size_t>(field.Row)])
                return Fail(m_line, QStringLiteral("row %1 is named by two fields").arg(field.Row));
            named[static_cast<size_t>(field.Row)] = true;
            field.PatternKind = comma > colon ? text.mid(colon + 2, comma - colon - 2) : QString();
            static const QStringList kinds{QStringLiteral("line"), QStringLiteral("lines"), QStringLiteral("circles"),
                                           QStringLiteral("test circle"), QStringLiteral("test rectangle")};
            if (!kinds.contains(field.PatternKind))
                return Fail(m_line, QStringLiteral("expected the pattern: %1").arg(kinds.join(QStringLiteral(", "))));
            field.Seed = text.mid(comma + 7);
            const qulonglong seed = field.Seed.toULongLong(&ok);
            if (!ok || QString::number(seed) != field.Seed)
                return Fail(m_line, QStringLiteral("expected the seed as a whole number"));
            image.Fields.append(field);
        }
        read.Images.append(image);
    }
    if (read.IsEmpty())
        return Fail(m_line + 1, QStringLiteral("the report ends; expected %1").arg(Quoted(QStringLiteral("  Image: "))));
    m_report.Micrograph = read;
    return true;
}

// Reads the locale-bound lines in order with one set of forms. The first line
// that does not read sets the error.
bool TReader::Interpret(const TForms &f, TInterpretation *result, TReportReadError *error) const
{
    TInterpretation r{f, {}, {}, {}};
    auto fail = [error](const TField &field, const QString &reason) {
        *error = {field.Line, reason};
        return false;
    };
    auto notA = [&fail](const TField &field) {
        return fail(field, QStringLiteral("%1 is not a %2 in the report's forms")
                               .arg(Shown(field.Text), QLatin1String(field.What)));
    };
    int samples = -1;       // -1 until the samples line is read; 0 when it is empty
    QString unit;           // the mean's unit, which every length shares
    int densityDecimals = -1; // the mean N_A's, which every N_A shares
    for (const TField &field : m_fields) {
        const QString &text = field.Text;
        // Nothing the report writes on these lines is longer; a damaged
        // file's megabyte is refused before any parser sees it.
        if (text.size() > MaxFieldChars)
            return notA(field);
        double value = 0;
        switch (field.Kind) {
        case TFieldKind::Date:
            if (!ReadDate(text, f, &r.Date))
                return notA(field);
            break;
        case TFieldKind::Time:
            if (!ReadTime(text, f, &r.Time))
                return notA(field);
            break;
        case TFieldKind::ConfidenceLevel:
            if (!text.endsWith(QLatin1Char('%')) || !ReadFixed(text.chopped(1), f, 6, 1, &value))
                return notA(field);
            r.Settings.ConfidenceLevel = value;
            break;
        case TFieldKind::Magnification:
            if (!ReadFixed(text, f, 6, 0, &value))
                return notA(field);
            if (!(value > 0))
                return fail(field, QStringLiteral("the magnification must be greater than 0, not %1").arg(Shown(text)));
            r.Settings.Magnification = value;
            break;
        case TFieldKind::TestLine:
            if (!text.endsWith(QLatin1String(" mm")) || !ReadFixed(text.chopped(3), f, 6, 0, &value))
                return notA(field);
            if (!(value > 0))
                return fail(field, QStringLiteral("the test line must be greater than 0, not %1").arg(Shown(text)));
            r.Settings.TestLineLength = value;
            break;
        case TFieldKind::TestArea: {
            const QString circle = QStringLiteral(" mm\u00b2 (") + TestAreaShapeText(TTestAreaShape::Circle) + QLatin1Char(')');
            const QString rectangle =
                QStringLiteral(" mm\u00b2 (") + TestAreaShapeText(TTestAreaShape::Rectangle) + QLatin1Char(')');
            const bool isCircle = text.endsWith(circle);
            const bool isRectangle = text.endsWith(rectangle);
            int decimals = 0;
            if ((!isCircle && !isRectangle)
                || !ReadGrouped(text.chopped((isCircle ? circle : rectangle).size()), f, 15, &value, &decimals)
                || decimals != 0)
                return notA(field);
            if (!(value > 0))
                return fail(field, QStringLiteral("the test area must be greater than 0, not %1").arg(Shown(text)));
            r.Settings.Method = TMeasurementMethod::Planimetric;
            r.Settings.TestArea = value;
            r.Settings.TestAreaShape = isCircle ? TTestAreaShape::Circle : TTestAreaShape::Rectangle;
            break;
        }
        case TFieldKind::TargetRA:
            if (!text.endsWith(QLatin1Char('%')) || !ReadFixed(text.chopped(1), f, 6, 1, &value))
                return notA(field);
            // A target is taken from above 0 to below 100; one digit after the
            // point can round such a target to either end, so both ends read.
            if (!(value >= 0 && value <= 100))
                return fail(field, QStringLiteral("the %RA target must be from 0 to 100, not %1").arg(Shown(text)));
            r.Settings.Statistics = TStatisticsMode::E112;
            r.Settings.TargetRA = value;
            break;
        case TFieldKind::Samples:
            if (text.isEmpty()) {
                samples = 0;
                break;
            }
            if (!ReadFixed(text, f, 6, 0, &value) || value < 1 || value > TSampleCounts::RowTotal)
                return fail(field, QStringLiteral("%1 is not a number of samples from 1 to 100").arg(Shown(text)));
            samples = static_cast<int>(value);
            break;
        case TFieldKind::Intercepts:
        case TFieldKind::TotalLine:
        case TFieldKind::Length:
        case TFieldKind::Percent:
        case TFieldKind::Grain:
        case TFieldKind::Density:
        case TFieldKind::GrainArea:
        case TFieldKind::PlainGrain: {
            // The results panel leaves every line empty without a sample,
            // and the dispersion lines and G below five samples.
            const bool dispersion = field.Kind == TFieldKind::Percent || field.Kind == TFieldKind::Grain
                                    || field.Kind == TFieldKind::PlainGrain
                                    || (field.Kind == TFieldKind::Length && !unit.isEmpty())
                                    || (field.Kind == TFieldKind::Density && densityDecimals >= 0);
            const bool shown = samples > 0 && (!dispersion || samples >= 5);
            if (!shown) {
                if (!text.isEmpty())
                    return fail(field, (samples == 0 ? QStringLiteral("expected no %1 without samples")
                                                     : QStringLiteral("expected no %1 below 5 samples"))
                                           .arg(QLatin1String(field.What)));
                break;
            }
            if (text.isEmpty())
                return fail(field, QStringLiteral("expected the %1").arg(QLatin1String(field.What)));
            bool ok = false;
            switch (field.Kind) {
            case TFieldKind::Intercepts:
                ok = ReadFixed(text, f, 6, 1, &value);
                break;
            case TFieldKind::TotalLine:
                ok = text.endsWith(QLatin1String(" mm")) && ReadFixed(text.chopped(3), f, 6, 0, &value);
                break;
            case TFieldKind::Length: {
                const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
                const QString suffix = blank < 0 ? QString() : text.mid(blank);
                ok = (suffix == QLatin1String(" nm") || suffix == QLatin1String(" um")
                      || suffix == QLatin1String(" mm") || suffix == QLatin1String(" m"))
                     && (unit.isEmpty() || suffix == unit) && ReadFixed(text.left(blank), f, 7, 2, &value);
                if (ok && unit.isEmpty())
                    unit = suffix;
                break;
            }
            case TFieldKind::Percent:
                ok = text.endsWith(QLatin1Char('%')) && ReadFixed(text.chopped(1), f, 5, 2, &value);
                break;
            case TFieldKind::Density: {
                const QString suffix = QStringLiteral(" /mm\u00b2");
                int decimals = 0;
                ok = text.endsWith(suffix) && ReadGrouped(text.chopped(suffix.size()), f, 15, &value, &decimals)
                     && (densityDecimals < 0 || decimals == densityDecimals);
                if (ok && densityDecimals < 0)
                    densityDecimals = decimals;
                break;
            }
            case TFieldKind::GrainArea: {
                const QString suffix = QStringLiteral(" \u00b5m\u00b2");
                int decimals = 0;
                ok = text.endsWith(suffix) && ReadGrouped(text.chopped(suffix.size()), f, 15, &value, &decimals);
                break;
            }
            case TFieldKind::PlainGrain:
                ok = ReadFixed(text, f, 6, 2, &value);
                break;
            default: {
                const QString number = text.startsWith(QLatin1String("M-")) ? text.mid(2) : text;
                ok = ReadFixed(number, f, 6, 2, &value);
                break;
            }
            }
            if (!ok)
                return notA(field);
            break;
        }
        }
    }
    *result = r;
    return true;
}

bool TReader::Read(TReadReport *out, TReportReadError *error, const QLocale &preferred)
{
    const bool whole = ReadStructure();
    const TReportReadError structureError = m_error;

    // The preferred locale first, then every other set of forms; the one
    // that reads furthest names the error when none reads them all.
    const TForms first = FormsOf(preferred);
    TInterpretation found;
    bool haveForms = false;
    TReportReadError furthest;
    auto attempt = [&](const TForms &forms) {
        TReportReadError e;
        if (Interpret(forms, &found, &e))
            return true;
        if (e.Line > furthest.Line)
            furthest = e;
        return false;
    };
    haveForms = attempt(first);
    if (!haveForms) {
        for (const TForms &forms : AllForms()) {
            if (forms.Key != first.Key && attempt(forms)) {
                haveForms = true;
                break;
            }
        }
    }
    if (!haveForms) {
        *error = furthest;
        return false;
    }
    if (!whole) {
        *error = structureError;
        return false;
    }

    TReadReport &r = m_report;
    r.Locale = found.Forms.Locale;
    r.Settings = found.Settings;
    r.StartTime = QDateTime(found.Date, found.Time);
    if (!r.StartTime.isValid() || r.StartTime.date() != found.Date || r.StartTime.time() != found.Time)
        r.StartTime = QDateTime(found.Date, found.Time, Qt::UTC);

    // What was read must write the same lines; anything the checks above
    // let through that the writer would put differently is named here. The
    // table was read to the character already, so only the lines above it
    // are written again.
    TReportData head = ReportDataAsRead(r);
    head.Counts.fill(QString());
    QStringList written;
    if (!ReportLines(head, &written)) {
        *error = {0, QStringLiteral("the report cannot be written again as it was read")};
        return false;
    }
    for (int n = 1; n < m_tableFirst; ++n) {
        QString text;
        m_lines.Text(n, &text);
        if (n > written.size()) {
            *error = {n, QStringLiteral("expected the sample table")};
            return false;
        }
        if (written.at(n - 1) != text) {
            *error = {n, QStringLiteral("expected %1").arg(Shown(written.at(n - 1)))};
            return false;
        }
    }
    *out = r;
    return true;
}

} // namespace

bool ReadReport(const QByteArray &bytes, TReadReport *out, TReportReadError *error, const QLocale &preferred)
{
    TReader reader(bytes);
    return reader.Read(out, error, preferred);
}

bool ReadReportFile(const QString &path, TReadReport *out, TReportReadError *error, const QLocale &preferred,
                    qint64 maxBytes, QByteArray *bytesRead)
{
    // A folder, a device or a pipe is refused before it is opened: reading
    // one could block or never end.
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = {0, QStringLiteral("the file does not exist")};
        return false;
    }
    if (!info.isFile()) {
        *error = {0, QStringLiteral("not a regular file")};
        return false;
    }
    if (info.size() > maxBytes) {
        *error = {0, QStringLiteral("the file holds %1 bytes; a report is never longer than %2")
                         .arg(info.size())
                         .arg(maxBytes)};
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = {0, QStringLiteral("cannot be read: ") + file.errorString()};
        return false;
    }
    // Read what the file holds plus one byte, so that a file that grew
    // since it was measured is noticed; never more than the cap and one.
    QByteArray bytes = file.read(info.size() + 1);
    if (bytes.size() > info.size())
        bytes += file.read(maxBytes + 1 - bytes.size());
    if (bytes.size() > maxBytes) {
        *error = {0, QStringLiteral("the file is longer than %1 bytes; a report never is").arg(maxBytes)};
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = {0, QStringLiteral("cannot be read: ") + file.errorString()};
        return false;
    }
    if (bytesRead)
        *bytesRead = bytes;
    return ReadReport(bytes, out, error, preferred);
}

QString CountCellText(double count, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(count, 'g', QLocale::FloatingPointShortest);
}

TReportData ReportDataAsRead(const TReadReport &report)
{
    TReportData data;
    data.Locale = report.Locale;
    data.Settings = report.SettingsTexts;
    data.Results = report.ResultTexts;
    data.StatisticsLine = report.StatisticsLine;
    data.Method = report.Settings.Method;
    data.MethodLine = MethodSettingText(report.Settings);
    data.Operator = report.Operator;
    data.Specimen = report.Specimen;
    data.Comments = report.Comments;
    data.StartTime = report.StartTime;
    data.Micrograph = report.Micrograph;
    for (size_t i = 0; i < report.Counts.size(); ++i) {
        if (!report.CountTexts[i].isEmpty())
            data.Counts[i] = CountCellText(report.Counts[i], report.Locale);
    }
    return data;
}

bool ReopenMeasurement(const TReadReport &report, const QLocale &locale, TReopenedMeasurement *out,
                       TReportReadError *error)
{
    TReopenedMeasurement m;
    m.Settings = report.Settings;
    TSampleCounts counts;
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        const size_t i = static_cast<size_t>(row - 1);
        if (report.CountTexts[i].isEmpty())
            continue;
        m.CountTexts[i] = CountCellText(report.Counts[i], locale);
        counts.SetCount(row, m.CountTexts[i]);
    }
    TEvaluationHooks hooks;
    hooks.RowMessage = [&m](const QString &message) { m.RowMessages << message; };
    try {
        EvaluateCounts(m.Settings, counts, m.Results, m.Histogram, hooks, locale);
    } catch (const ECalculationError &e) {
        *error = {0, QStringLiteral("the counts and settings give no results: ") + e.Message()};
        return false;
    }

    m.Report.Locale = locale;
    SetPanelTexts(m.Report, m.Settings, m.Results);
    m.Report.Operator = report.Operator;
    m.Report.Specimen = report.Specimen;
    m.Report.Comments = report.Comments;
    m.Report.StartTime = report.StartTime;
    m.Report.Counts = m.CountTexts;
    m.Report.Micrograph = report.Micrograph;

    // Compared in the report's own forms, so that only a change of value
    // shows, not a change of locale.
    const TResultTexts now = ResultTexts(m.Results, report.Locale, m.Settings.Method);
    const TResultTexts &then = report.ResultTexts;
    using TCompared = std::pair<const char *, std::pair<const QString *, const QString *>>;
    const TCompared planimetric[] = {
        {"Samples", {&then.SamplesLabel, &now.SamplesLabel}},
        {"Total Grains", {&then.GrainsLabel, &now.GrainsLabel}},
        {"Mean N_A", {&then.MeanNALabel, &now.MeanNALabel}},
        {"Standard Deviation", {&then.SDevLabel, &now.SDevLabel}},
        {"Standard Error", {&then.SELabel, &now.SELabel}},
        {"Relative Error", {&then.RELabel, &now.RELabel}},
        {"Confidence Interval", {&then.CILabel, &now.CILabel}},
        {"Relative Interval", {&then.RCILabel, &now.RCILabel}},
        {"Mean Grain Area", {&then.GrainAreaLabel, &now.GrainAreaLabel}},
        {"ASTM Grain Size", {&then.ASTMGrainSizeLbl, &now.ASTMGrainSizeLbl}},
    };
    const TCompared intercept[] = {
        {"Samples", {&then.SamplesLabel, &now.SamplesLabel}},
        {"Total Intercepts", {&then.InterceptsLabel, &now.InterceptsLabel}},
        {"Total Line Length", {&then.TotalTestLineLabel, &now.TotalTestLineLabel}},
        {"Mean Lineal Intercept Length", {&then.MeanLabel, &now.MeanLabel}},
        {"Standard Deviation", {&then.SDevLabel, &now.SDevLabel}},
        {"Standard Error", {&then.SELabel, &now.SELabel}},
        {"Relative Error", {&then.RELabel, &now.RELabel}},
        {"Confidence Interval", {&then.CILabel, &now.CILabel}},
        {"Relative Interval", {&then.RCILabel, &now.RCILabel}},
        {"ASTM Grain Size", {&then.ASTMGrainSizeLbl, &now.ASTMGrainSizeLbl}},
    };
    for (const auto &[caption, texts] : m.Settings.Method == TMeasurementMethod::Planimetric ? planimetric
                                                                                            : intercept) {
        if (*texts.first != *texts.second) {
            m.Discrepancy = QStringLiteral("%1: the report says %2, its counts and settings give %3")
                                .arg(QLatin1String(caption), Quoted(*texts.first), Quoted(*texts.second));
            break;
        }
    }
    *out = std::move(m);
    return true;
}
