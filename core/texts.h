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
    QString TestAreaLabel; // planimetric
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
    // Planimetric only; with that method the lines above that show lengths
    // (InterceptsLabel to MeanLabel) stay empty, and the dispersion lines
    // show N_A.
    QString GrainsLabel;
    QString MinNALbl;
    QString MaxNALbl;
    QString MeanNALabel;
    QString GrainAreaLabel;
};

QString MagnificationText(double magnification, const QLocale &locale = QLocale());
QString ConfidenceLevelText(double level, const QLocale &locale = QLocale());
QString TestLineText(double length, const QLocale &locale = QLocale());
QString PercentText(double fraction, const QLocale &locale = QLocale());
// G below 0 reads "M-" followed by G + 13.2877.
QString GrainSizeText(double grainSize, const QLocale &locale = QLocale());

// "Intercept" or "Planimetric (Jeffries)"; "circle" or "rectangle".
QString MethodText(TMeasurementMethod method);
QString TestAreaShapeText(TTestAreaShape shape);
// The reports' settings line for the method, without its indent: "Method:
// Planimetric (Jeffries)", empty for the intercept method, whose reports
// have no such line.
QString MethodSettingText(const TMeasurementSettings &settings);
// "5,000 mm² (circle)": F(15, 0) in groups of three.
QString TestAreaText(double area, TTestAreaShape shape, const QLocale &locale = QLocale());
// The decimals that give a mean N_A (or a grain area) three significant
// digits: 0 from 100 up, one more per decade below, at most 6. Every N_A
// shown together takes the mean's, as every length takes the mean's unit.
int DensityDecimals(double mean);
// N_A in grains per mm²: "1,984 /mm²", F(15, DensityDecimals(mean)) in
// groups of three.
QString DensityText(double value, double mean, const QLocale &locale = QLocale());
// A grain area in mm² shown in µm²: "504 µm²", with its own decimals.
QString GrainAreaText(double mm2, const QLocale &locale = QLocale());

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
// The planimetric method shows G as a plain number, also below 0.
TResultTexts ResultTexts(const TInterceptResults &results, const QLocale &locale = QLocale(),
                         TMeasurementMethod method = TMeasurementMethod::Intercept);

// Both panels' value texts together, as the main window shows them.
struct TPanelTexts
{
    TSettingsTexts Settings;
    TResultTexts Results;
};

enum class TPanel { Settings, Results };
// Which measurement method shows a panel line.
enum class TLineMethods { Both, Intercept, Planimetric };

// One line of the settings or results panel: its caption, the text it shows,
// the number behind it, and the names vorb-cli's JSON gives both. The main
// window builds, fills and empties its panels from this table, vorb-cli
// prints its panel and JSON from it and the reports copy the texts through
// it, so a line is added or renamed here alone.
struct TPanelLine
{
    TPanel Panel;
    TLineMethods Methods;
    const char *Caption;  // "Magnification:"
    const char *TextKey;  // the value label's name and its key in the JSON "texts"
    const char *ValueKey; // the record field's name and its key in the JSON "settings" or "results"
    QString &(*Text)(TPanelTexts &texts);
    double (*Value)(const TMeasurementSettings &settings, const TInterceptResults &results);

    const QString &TextIn(const TPanelTexts &texts) const { return Text(const_cast<TPanelTexts &>(texts)); }
    bool ShownFor(TMeasurementMethod method) const
    {
        return Methods == TLineMethods::Both
               || Methods == (method == TMeasurementMethod::Planimetric ? TLineMethods::Planimetric
                                                                       : TLineMethods::Intercept);
    }
};

constexpr int PanelLineCount = 21;
// In the order the panels show them, the settings lines first; each method
// shows the lines ShownFor it, 15 for intercepts and 15 planimetric.
const std::array<TPanelLine, PanelLineCount> &PanelLines();

TPanelTexts PanelTexts(const TMeasurementSettings &settings, const TInterceptResults &results,
                       const QLocale &locale = QLocale());
