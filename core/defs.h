#pragma once
// The measurement record: one process-wide instance of each record below lives
// for the whole run. A new measurement resets them in place; nothing is saved.
//
// Architecture in brief (an include only ever points down this list):
//   cli/, app/     vorb-cli; start-up, the main window, its count grid, the
//                  Save and Print commands and app/windows.cpp, the one place
//                  where the windows are wired to each other.
//   dialogs/,      the secondary windows, handed their data and answering
//   reports/       through signals; the text report (QtCore) and the printed
//                  report (QtGui).
//   platform/      message box and beep hooks, file and print dialogs, the
//                  chart control, the print canvas.
//   core/,         records (this file), the count column (samplecounts.h),
//   imaging/       the count check (countcheck.h), the statistics (stats.h,
//                  E112 mode's in e112stats.h),
//                  the panel lines and result texts (texts.h), the graph's
//                  arithmetic (graphfit.h), the whole-file save; the
//                  micrograph's geometry and pictures. No widgets.
//
// How a count travels: the grid (or the keypad's CountEntered, wired in
// app/windows.cpp) writes the text into the count column, SampleCounts();
// the grid checks it with CheckCount and calls EvaluateCounts, which reads
// the whole column into InterceptResults and IntervalHistogram and ends with
// EvaluationHooks.Finished; the desktop program's hook refreshes the panels
// (ShowResults, from PanelLines()) and the graph (UpdateGraph, handed the
// records). Save and Print copy the panels' texts, the session texts and
// the column into a TReportData and write from that alone.
//
// Lengths are in millimetres. The test line length is measured on the
// magnified image; every intercept length is the true length on the specimen
// (image length divided by the magnification).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <limits>

// Every expression is evaluated in x87 extended precision and rounded to
// double when stored; that decides, among other things, which histogram bin
// the largest sample lands in. Refuse to build where long double is narrower.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must have a 64-bit mantissa (x87 extended precision)");

// The program's version as the reports and the About box name it.
inline constexpr char ProgramVersion[] = "2.02";

// Classic: divisor n and a fixed multiplier per confidence level, as the
// program always computed. E112: divisor n - 1 and Student's t, with the
// fields still needed for a relative accuracy target.
enum class TStatisticsMode { Classic, E112 };

// Intercept: each field's count is the intercepts on a test line, and its
// field value the mean lineal intercept length. Planimetric: each field's
// count is the grains inside a test area plus half those its outline cuts,
// and its field value the grains per mm² at x1, N_A.
enum class TMeasurementMethod { Intercept, Planimetric };
// A rectangle's four corner grains are not in the count; each counts a
// quarter, so the rectangle adds one grain to every field's count.
enum class TTestAreaShape { Circle, Rectangle };

struct TMeasurementSettings
{
    double ConfidenceLevel = 0; // percent
    double TestLineLength = 0;  // mm, on the image
    double Magnification = 0;
    TStatisticsMode Statistics = TStatisticsMode::Classic;
    double TargetRA = 10; // percent; the relative accuracy E112 mode aims at
    TMeasurementMethod Method = TMeasurementMethod::Intercept;
    double TestArea = 0; // mm², on the image; the planimetric method's alone
    TTestAreaShape TestAreaShape = TTestAreaShape::Circle;
};

// The session texts have no storage of their own: they are whatever the New
// Measurement dialog's fields hold at the moment a reader asks. The dialog
// (or vorb-cli) installs a source; without one the texts are empty.
class TSessionTextSource
{
public:
    virtual ~TSessionTextSource() = default;
    virtual QString OperatorText() const = 0;
    virtual QString SpecimenText() const = 0;
    // The comment lines as the comment box shows them (wrapped lines split).
    virtual QStringList CommentLines() const = 0;
};

struct TSessionInfo
{
    const TSessionTextSource *Source = nullptr;
    QDateTime StartTime; // null until the first accepted New

    QString Operator() const { return Source ? Source->OperatorText() : QString(); }
    QString Specimen() const { return Source ? Source->SpecimenText() : QString(); }
    QStringList Comments() const { return Source ? Source->CommentLines() : QStringList(); }
};

// The statistics are over the field values: intercept lengths in mm on the
// specimen, or with the planimetric method N_A in grains per mm² at x1 (the
// min, max, mean and dispersion fields then hold N_A, the totals the grains
// counted and the test area in mm² on the image).
struct TInterceptResults
{
    std::int32_t SampleCount = 0;
    double TotalIntercepts = 0;
    double TotalLineLength = 0; // mm, on the image
    double MinIntercept = 0;    // mm, on the specimen (as are all below)
    double MaxIntercept = 0;
    double MeanIntercept = 0;
    double StdDeviation = 0;
    double StdError = 0;
    double ConfInterval = 0;
    double RelError = 0;    // fraction
    double RelInterval = 0; // fraction
    double GrainSizeG = 0;
    // E112 mode with five samples or more: the smallest field count that
    // meets TargetRA (SampleCount itself when met), FieldsBeyondGrid (101)
    // when the grid cannot hold enough. 0 everywhere else.
    std::int32_t FieldsNeeded = 0;
    // Planimetric: 1 / mean N_A, in mm² on the specimen. 0 for intercepts.
    double MeanGrainArea = 0;
};

constexpr int BinCountTotal = 7;

struct TIntervalHistogram
{
    double BinWidth = 0;
    // Bins are numbered 1 to 7; element 0 is never used so the numbers read as
    // they are spoken.
    std::array<std::int32_t, BinCountTotal + 1> BinCounts{};
    std::int32_t LargestBinCount = 0;
};

class TSampleCounts;

extern TMeasurementSettings MeasurementSettings;
extern TSessionInfo SessionInfo;
extern TInterceptResults InterceptResults;
extern TIntervalHistogram IntervalHistogram;
TSampleCounts &SampleCounts();

// Zeroes the numeric settings and puts the statistics mode and its target
// back to their defaults (Classic, 10 %): zero is no target. The settings
// panel texts are emptied by the main window, which owns them; this only
// touches the record.
void ResetSettings(TMeasurementSettings &settings = MeasurementSettings);
// Zeroes every field of the results; the histogram is left alone.
void ResetResults(TInterceptResults &results = InterceptResults);
