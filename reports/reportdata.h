#pragma once
// What a report shows, copied at the moment of saving or printing: the panels'
// value texts as they stand, the session texts and the count cells. Both
// writers work from this alone, so they run the same way for the desktop
// program, vorb-cli and the tests, and a report never reads a window while it
// is being written.

#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/texts.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

// Where the counts of a measurement counted on micrographs came from, as the
// reports name it: per image its file, SHA-256 and calibration, and per
// field its grid row, pattern and seed. Texts, as for the panels: the report
// reader fills them from the lines it read and the writers write them as
// they stand. Rows no field names were typed. Empty for a measurement
// without micrograph work, whose reports stay as they always were.
struct TProvenanceField
{
    int Row = 0;         // 1 to 100
    QString PatternKind; // "line", "lines", "circles", "test circle" or "test rectangle"
    QString Seed;        // decimal
};

struct TProvenanceImage
{
    QString File;        // the path as opened
    QString Sha256;      // 64 lower-case hex digits, or UnknownHashText()
    QString Calibration; // micrometres per pixel, with "."
    QString CalibrationSource; // see CalibrationSourceTexts()
    QVector<TProvenanceField> Fields;
};

struct TMicrographProvenance
{
    QVector<TProvenanceImage> Images;
    bool IsEmpty() const { return Images.isEmpty(); }
};

// The three ways an image gets its calibration, as the reports name them:
// "typed", "measured on the scale bar", "read from the file", and "not
// recorded" for fields kept before the program recorded it.
const QStringList &CalibrationSourceTexts();

// Stands for the SHA-256 of an image that changed on disk after it was
// counted on: its hash would name another file.
QString UnknownHashText();

// The report's micrograph section without its heading, each line with its
// indent; the text and printed reports both write these.
QStringList ProvenanceLines(const TMicrographProvenance &provenance);

struct TReportData
{
    TSettingsTexts Settings; // the settings panel's value texts
    TResultTexts Results;    // the results panel's value texts (min and max are never reported)
    // The settings' statistics line without its indent (StatisticsSettingText):
    // empty in Classic mode, whose reports have no such line.
    QString StatisticsLine;
    // The method decides which settings and results lines the reports
    // write; MethodLine is MethodSettingText's, empty for intercepts, whose
    // reports have no such line.
    TMeasurementMethod Method = TMeasurementMethod::Intercept;
    QString MethodLine;
    QString Operator;
    QString Specimen;
    QStringList Comments; // as the comment box shows them, wrapped lines split
    QDateTime StartTime;
    std::array<QString, TSampleCounts::RowTotal> Counts; // Counts[r - 1] is grid row r
    // Reads the count cells (they were typed in its syntax) and writes the
    // date and time; the sample tables themselves always use ".".
    QLocale Locale;
    // Empty unless fields were counted on micrographs.
    TMicrographProvenance Micrograph;

    // Rows are numbered 1 to 100; outside that the cell reads empty.
    QString Count(int row) const;
    // The highest row whose count cell is not empty; 1 when all are empty, so
    // a report of an empty grid still has its one table line.
    int LastRow() const;
    // How many comment lines have text; none means the comments are left out.
    bool HasComments() const;
};

// The panels' texts as the main window would show them for these records, for
// a program without a main window, and the statistics line of the settings.
void SetPanelTexts(TReportData &data, const TMeasurementSettings &settings,
                   const TInterceptResults &results);

// Everything from the process-wide records (settings, results, SessionInfo,
// SampleCounts()), with the panels' texts made by SetPanelTexts. In
// reportrecords.cpp, so that linking the rest of this file links no record.
TReportData ReportDataFromRecords(const QLocale &locale = QLocale());

// The locale's short date.
QString ReportDateText(const QDateTime &time, const QLocale &locale);
// The locale's long time without its time-zone name: a report carries the
// time as the operator's clock showed it.
QString ReportTimeText(const QDateTime &time, const QLocale &locale);

// A count cell for the sample tables: its number in the locale's syntax,
// rounded to one decimal and written with "." whatever the locale. False when
// the text is not a number.
bool ReportCountText(const QString &cell, const QLocale &locale, QString *text);
