#pragma once
// The value texts of the settings and results panels. The panels show them,
// the reports copy them from the panels, and vorb-cli prints them, so every
// place that shows a number reads the same.

#include "core/defs.h"

#include <QLocale>
#include <QString>
#include <QTime>

#include <array>

struct TSettingsTexts
{
    QString MagnificationLabel;
    QString CLLabel;
    QString TestLineLabel;
};

struct TResultTexts
{
    QString SamplesLabel;
    QString InterceptsLabel;
    QString TotalTestLineLabel;
    QString MinLbl;
    QString MaxLbl;
    QString MeanLabel;
    QString SDevLabel;
    QString SELabel;
    QString RELabel;
    QString CILabel;
    QString RCILabel;
    QString ASTMGrainSizeLbl;
};

QString MagnificationText(double magnification, const QLocale &locale = QLocale());
QString ConfidenceLevelText(double level, const QLocale &locale = QLocale());
QString TestLineText(double length, const QLocale &locale = QLocale());
QString PercentText(double fraction, const QLocale &locale = QLocale());
// G below 0 reads "M-" followed by G + 13.2877.
QString GrainSizeText(double grainSize, const QLocale &locale = QLocale());

// The locale's long time form without its time-zone name: the clock in the
// New Measurement dialog and the reports' time show the time as the
// operator's clock showed it.
QString LongTimeFormat(const QLocale &locale);
QString LongTimeText(const QTime &time, const QLocale &locale);

// "Classic" or "ASTM E112".
QString StatisticsModeText(TStatisticsMode mode);
// The reports' settings line for the statistics, without its indent:
// "Statistics: ASTM E112 (Student t, n-1), %RA target 10.0%" in E112 mode,
// empty in Classic mode, whose reports have no such line.
QString StatisticsSettingText(const TMeasurementSettings &settings, const QLocale &locale = QLocale());
// The line under the results in E112 mode from five samples on: "%RA target
// 10.0%: met", "...: about 12 more fields" (FieldsNeeded - SampleCount, "1 more
// field" for one), "...: more than the grid holds". Empty in Classic mode,
// below five samples, and when the evaluation found no answer.
QString FieldsNeededText(const TMeasurementSettings &settings, const TInterceptResults &results,
                         const QLocale &locale = QLocale());

TSettingsTexts SettingsTexts(const TMeasurementSettings &settings, const QLocale &locale = QLocale());
// Empty texts where the panel shows nothing: all of them without a sample,
// the dispersion values and G below five samples.
TResultTexts ResultTexts(const TInterceptResults &results, const QLocale &locale = QLocale());

// Both panels' value texts together, as the main window shows them.
struct TPanelTexts
{
    TSettingsTexts Settings;
    TResultTexts Results;
};

enum class TPanel { Settings, Results };

// One line of the settings or results panel: its caption, the text it shows,
// the number behind it, and the names vorb-cli's JSON gives both. The main
// window builds, fills and empties its panels from this table, vorb-cli
// prints its panel and JSON from it and the reports copy the texts through
// it, so a line is added or renamed here alone.
struct TPanelLine
{
    TPanel Panel;
    const char *Caption;  // "Magnification:"
    const char *TextKey;  // the value label's name and its key in the JSON "texts"
    const char *ValueKey; // the record field's name and its key in the JSON "settings" or "results"
    QString &(*Text)(TPanelTexts &texts);
    double (*Value)(const TMeasurementSettings &settings, const TInterceptResults &results);

    const QString &TextIn(const TPanelTexts &texts) const { return Text(const_cast<TPanelTexts &>(texts)); }
};

constexpr int PanelLineCount = 15;
// In the order the panels show them: the settings lines first.
const std::array<TPanelLine, PanelLineCount> &PanelLines();

TPanelTexts PanelTexts(const TMeasurementSettings &settings, const TInterceptResults &results,
                       const QLocale &locale = QLocale());
