// The graph window: its status texts, the fitting of the axes and the lines
// it hands the chart, checked on the chart's state and on the pixel ends of
// the recorded line calls.

#include "dialogs/graphform.h"

#include "core/defs.h"
#include "core/graphfit.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "platform/msgbox.h"
#include "platform/slggraph.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Stands in for the session's text source so each test can choose the specimen name that
// ResetGraph puts in the title. The operator text and the comment lines stay empty.
class TSpecimenSource : public TSessionTextSource
{
public:
    // Set to "Specimen A" by init() before every test. resetShowsSpecimenAndEmptyGraph changes it
    // and then expects the new name as the graph's title.
    QString Specimen;
    QString OperatorText() const override { return QString(); }
    QString SpecimenText() const override { return Specimen; }
    QStringList CommentLines() const override { return {}; }
};

// The records as EvaluateCounts leaves them for these counts.
int Evaluate(const QStringList &counts, double lineLength = 100, double magnification = 100)
{
    // Rows are numbered from 1, so the i-th text in counts becomes row i + 1. Each text is a count
    // of intercepts for one field.
    TSampleCounts model;
    for (int i = 0; i < counts.size(); ++i)
        model.SetCount(i + 1, counts.at(i));
    TMeasurementSettings settings;
    settings.ConfidenceLevel = 95;
    settings.TestLineLength = lineLength;
    settings.Magnification = magnification;
    // Counts the RowMessage calls. everySampleStandsInItsBar expects none, and equalSamples
    // expects one per row.
    int messages = 0;
    TEvaluationHooks hooks;
    hooks.RowMessage = [&messages](const QString &) { ++messages; };
    // Fills the globals InterceptResults and IntervalHistogram that UpdateGraph is then given. If
    // EvaluateCounts throws, as ECalculationError does for negative counts, the count is never
    // returned and the exception reaches the caller.
    EvaluateCounts(settings, model, InterceptResults, IntervalHistogram, hooks, QLocale::c());
    return messages;
}

// Records set by hand, lengths in mm; the bin width follows from the range.
void SetRecords(int n, double mean, double sdev, double lo, double hi,
                std::array<int, 7> bins = {1, 1, 1, 0, 1, 0, 1})
{
    // Writes the global records directly and skips EvaluateCounts, so a test can set a mean, a
    // deviation and a range that no real counts would give.
    InterceptResults.SampleCount = n;
    InterceptResults.MeanIntercept = mean;
    InterceptResults.StdDeviation = sdev;
    InterceptResults.MinIntercept = lo;
    InterceptResults.MaxIntercept = hi;
    // Seven bins span six widths, so the seventh bin starts at hi. For example, 15 to 50 um gives
    // a width of 35/6, and the last bar ends at 15 + 7 * 35/6 ≈ 55.83 um.
    IntervalHistogram.BinWidth = (hi - lo) / 6;
    IntervalHistogram.LargestBinCount = 0;
    // Only indices 1 to 7 are written, and index 0 is left as it was. LargestBinCount ends as the
    // maximum of the seven counts, which is what the count axis is sized from.
    for (int k = 1; k <= 7; ++k) {
        IntervalHistogram.BinCounts[static_cast<size_t>(k)] = bins[static_cast<size_t>(k - 1)];
        IntervalHistogram.LargestBinCount = std::max(IntervalHistogram.LargestBinCount, bins[static_cast<size_t>(k - 1)]);
    }
}

// Keeps the recorded order. The tests treat red calls as the density curve and blue calls as the
// histogram bars.
std::vector<TLineCall> CallsIn(const TSLGgraph &graph, const QColor &color)
{
    std::vector<TLineCall> calls;
    for (const TLineCall &call : graph.LineCalls())
        if (call.Color == color)
            calls.push_back(call);
    return calls;
}

// The tolerance is relative for |expected| of at least 1 and absolute below that. With expected 60
// and the default tolerance, up to 6e-8 is accepted; with expected 0, up to 1e-9.
bool Fuzzy(double actual, double expected, double tolerance = 1e-9)
{
    return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

// Joins the annotated numbers of the X axis and both Y axes into one text, so a test can search
// all three at once for "nan" or "inf".
QString AllNumbers(const TSLGgraph &graph)
{
    return SLGgraph::AnnotateAxis(graph.XAxis()).Numbers.join(QLatin1Char(' ')) + QLatin1Char(' ')
        + SLGgraph::AnnotateAxis(graph.YAxis()).Numbers.join(QLatin1Char(' ')) + QLatin1Char(' ')
        + SLGgraph::AnnotateAxis(graph.YAxis2()).Numbers.join(QLatin1Char(' '));
}

} // namespace

// Every test gets a fresh form (init/cleanup), but the results and histogram are globals shared
// with the form. That is why init clears them too.
class TestGraphForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once: it fixes the locale and source and installs the dialog hooks that keep any
    // message box or modal dialog from blocking.
    void initTestCase();
    void init();
    void cleanup();

    void windowAsBuilt();
    void resetShowsSpecimenAndEmptyGraph();
    void workedExample();
    void keepTest_data();
    void keepTest();
    void labelFollowsUnitOnKeptRange();
    void lengthUnits_data();
    void lengthUnits();
    void countAxis_data();
    void countAxis();
    void densityAxis_data();
    void densityAxis();
    void emptyBinsDrawNothing();
    void everySampleStandsInItsBar_data();
    void everySampleStandsInItsBar();
    void fewerThanFiveSamplesKeepTheGraph();
    void failedEvaluationKeepsTheGraph();
    void equalSamples_data();
    void equalSamples();
    void tinyDeviationDrawsWithoutStepping();
    void narrowWindowCutsPanelsOff_data();
    void narrowWindowCutsPanelsOff();
    void statusTextsFitTheirPanels_data();
    void statusTextsFitTheirPanels();
    void copyPutsThePictureOnTheClipboard();
    void savePicture_data();
    void savePicture();
    void saveGraphPictureForTheCommandLine();

private:
    // Lives as long as the test object, because initTestCase hands SessionInfo.Source a pointer to
    // it.
    TSpecimenSource m_source;
    std::unique_ptr<TGraphForm> m_form;
    // Texts of every message box raised since init(). savePicture expects one entry only when the
    // file cannot be written.
    QStringList m_messages;
};

void TestGraphForm::initTestCase()
{
    // With the C locale, the status texts use a decimal point, as in "Mean: 19.50 um", which the
    // comparisons rely on.
    QLocale::setDefault(QLocale::c());
    SessionInfo.Source = &m_source;
    // Records each message text and answers Ok at once, so no message box waits for a click.
    SetMessageDlgHook([this](const QString &text, TMsgKind, TMsgButtons) {
        m_messages << text;
        return TMsgResult::Ok;
    });
    // Every modal dialog is rejected unless a test installs its own hook, as savePicture does.
    SetExecModalHook([](QDialog &) { return int(QDialog::Rejected); });
}

void TestGraphForm::init()
{
    // Results and histogram are globals, so each test starts from reset records and an empty
    // histogram rather than the previous test's.
    ResetResults();
    IntervalHistogram = TIntervalHistogram();
    m_source.Specimen = QStringLiteral("Specimen A");
    m_messages.clear();
    // Built anew for each test and destroyed in cleanup(), so the axes always start from the
    // form's initial state.
    m_form = std::make_unique<TGraphForm>();
}

void TestGraphForm::cleanup()
{
    m_form.reset();
}

void TestGraphForm::windowAsBuilt()
{
    TGraphForm &form = *m_form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Vorb's Method - Graph"));
    QVERIFY(form.isWindow());
    // There is no maximize button, and maximumSize equals size, so the window cannot grow beyond
    // 630 x 449: the 430-pixel graph plus the 19-pixel status bar.
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.size(), QSize(630, 449));
    QCOMPARE(form.maximumSize(), QSize(630, 449));
    QCOMPARE(form.SLGgraph1->geometry(), QRect(0, 0, 630, 430));
    QCOMPARE(form.GraphStatusBar->geometry(), QRect(0, 430, 630, 19));
    const QList<QLabel *> panels = form.GraphStatusBar->findChildren<QLabel *>();
    QCOMPARE(panels.size(), TGraphForm::PanelCount);
    for (QLabel *panel : panels)
        QCOMPARE(panel->width(), 100);
    QCOMPARE(form.StatusText(0), QStringLiteral("Samples: n/a"));
    QCOMPARE(form.StatusText(4), QStringLiteral("SDev: n/a"));
    QCOMPARE(form.SLGgraph1->Title(), QStringLiteral("Graph Title"));
    QCOMPARE(form.SLGgraph1->XAxis().AxisLabel(), QStringLiteral("Mean Lineal Intercept, microns"));
    QCOMPARE(form.SLGgraph1->YAxis().AxisLabel(), QStringLiteral("Count"));
    QCOMPARE(form.SLGgraph1->YAxis2().AxisLabel(), QStringLiteral("Probability Density Function"));
    QCOMPARE(form.SLGgraph1->YAxis2().NumberOfDecimals(), 2);
    const SLGgraph::TPlotArea area = form.SLGgraph1->PlotArea();
    // QRect(63, 50, 505, 331) is left 63, top 50, right 567, bottom 380. Later tests use 380 as
    // the bars' base row and 567 as the curve's right end.
    QCOMPARE(QRect(QPoint(area.Left, area.Top), QPoint(area.Right, area.Bottom)), QRect(63, 50, 505, 331));
}

void TestGraphForm::narrowWindowCutsPanelsOff_data()
{
    QTest::addColumn<int>("width");

    // 630 is the built width. The smaller widths cut off more and more of the five 100-pixel
    // panels, and 150 leaves room for barely one.
    for (int width : {630, 530, 400, 150})
        QTest::addRow("%d pixels", width) << width;
}

// The panels keep their width and their places when the window is made
// narrow; the ones that no longer fit are cut off at the right edge instead
// of being pushed onto each other.
void TestGraphForm::narrowWindowCutsPanelsOff()
{
    QFETCH(int, width);

    TGraphForm &form = *m_form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Maps each label's top-left corner into form coordinates and sorts by x, because findChildren
    // gives no left-to-right order.
    auto places = [&form] {
        QList<QRect> rects;
        for (const QLabel *panel : form.GraphStatusBar->findChildren<QLabel *>())
            rects << QRect(panel->mapTo(&form, QPoint(0, 0)), panel->size());
        std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        return rects;
    };
    const QList<QRect> wide = places();
    // The resize is posted, so QTRY_COMPARE waits for it. The pending LayoutRequest events are
    // then sent so the status bar has laid out again before the panels are measured.
    form.resize(width, form.height());
    QTRY_COMPARE(form.width(), width);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    const QList<QRect> narrow = places();
    QCOMPARE(narrow.size(), TGraphForm::PanelCount);
    // Equal rectangles mean that no panel moved or shrank with the narrower window.
    QCOMPARE(narrow, wide);
    // Each panel must start right of the previous panel's right edge, so no two overlap.
    for (int i = 1; i < narrow.size(); ++i)
        QVERIFY2(narrow.at(i).left() > narrow.at(i - 1).right(), qPrintable(QString::number(i)));
    QCOMPARE(form.GraphStatusBar->y(), form.height() - 19);
    QCOMPARE(form.GraphStatusBar->x(), 0);
}

// Draws a graph first, so that the reset is seen clearing recorded line calls rather than just
// finding none.
void TestGraphForm::resetShowsSpecimenAndEmptyGraph()
{
    TGraphForm &form = *m_form;
    Evaluate({QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
              QStringLiteral("80")});
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    QVERIFY(!form.SLGgraph1->LineCalls().empty());

    m_source.Specimen = QStringLiteral("Brass 70/30");
    // The reset axes run from 10 to 90 on X, with a count step of 1 and a density step of 0.1.
    // Later tests fit their ranges starting from these values.
    form.ResetGraph(SessionInfo.Specimen());
    QCOMPARE(form.SLGgraph1->Title(), QStringLiteral("Brass 70/30"));
    QVERIFY(form.SLGgraph1->LineCalls().empty());
    const QStringList expected = {QStringLiteral("Samples: n/a"), QStringLiteral("Min: n/a"),
                                  QStringLiteral("Max: n/a"), QStringLiteral("Mean: n/a"),
                                  QStringLiteral("SDev: n/a")};
    for (int i = 0; i < TGraphForm::PanelCount; ++i)
        QCOMPARE(form.StatusText(i), expected.at(i));
    const TSLGgraph &graph = *form.SLGgraph1;
    QCOMPARE(graph.XAxis().OriginValue(), 10.0);
    QCOMPARE(graph.XAxis().EndValue(), 90.0);
    QCOMPARE(graph.XAxis().AxisLabel(), QStringLiteral("Mean Lineal Intercept, microns"));
    QCOMPARE(graph.YAxis().OriginValue(), 0.0);
    QCOMPARE(graph.YAxis().ScalePerDivision(), 1.0);
    QCOMPARE(graph.YAxis2().OriginValue(), 0.0);
    QCOMPARE(graph.YAxis2().ScalePerDivision(), 0.1);
}

// With a line length of 100 and magnification 100, counts 40, 50, 50, 50 and 80 give 25, 20, 20,
// 20 and 12.5 um. The mean is 97.5 / 5 = 19.5. The squared deviations sum to 80, and 80 / 5 = 16
// gives the SDev of 4.00.
void TestGraphForm::workedExample()
{
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    Evaluate({QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
              QStringLiteral("80")});
    form.UpdateGraph(InterceptResults, IntervalHistogram);

    QCOMPARE(form.StatusText(0), QStringLiteral("Samples: 5"));
    QCOMPARE(form.StatusText(1), QStringLiteral("Min: 12.50 um"));
    QCOMPARE(form.StatusText(2), QStringLiteral("Max: 25.00 um"));
    QCOMPARE(form.StatusText(3), QStringLiteral("Mean: 19.50 um"));
    QCOMPARE(form.StatusText(4), QStringLiteral("SDev: 4.00 um"));

    const TSLGgraph &graph = *form.SLGgraph1;
    QCOMPARE(graph.Title(), QStringLiteral("Specimen A"));
    // The axis is 19.5 ± 3 * 4, from 7.5 to 31.5, in eight divisions of 3. Over the 504 pixels
    // from 63 to 567, that is 21 px per um.
    QVERIFY(Fuzzy(graph.XAxis().OriginValue(), 7.5));
    QVERIFY(Fuzzy(graph.XAxis().ScalePerDivision(), 3.0));
    QVERIFY(Fuzzy(graph.XAxis().EndValue(), 31.5));
    QCOMPARE(graph.XAxis().AxisLabel(), QStringLiteral("Mean Lineal Intercept, microns"));
    QCOMPARE(graph.YAxis().OriginValue(), 0.0);
    QCOMPARE(graph.YAxis().EndValue(), 10.0);
    // The peak density is 1 / (4 * sqrt(2 pi)) ≈ 0.09974. Times 1.1 that gives a top of 0.10971,
    // which over ten divisions is 0.010971 per division.
    QVERIFY(Fuzzy(graph.YAxis2().ScalePerDivision(), 0.010971, 5e-5));
    QCOMPARE(graph.YAxis2().NumberOfDecimals(), 2);
    QCOMPARE(SLGgraph::AnnotateAxis(graph.XAxis()).Numbers.join(QLatin1Char(' ')),
             QStringLiteral("7.5 10.5 13.5 16.5 19.5 22.5 25.5 28.5 31.5"));

    const std::vector<TLineCall> &calls = graph.LineCalls();
    // The 301 curve segments are recorded first, then three calls per bar. The three bars come
    // from one sample in bin 1, three in bin 4 and one in bin 7.
    QCOMPARE(calls.size(), size_t(301 + 3 * 3));
    for (size_t i = 0; i < 301; ++i) {
        QCOMPARE(calls[i].Color, QColor(Qt::red));
        QCOMPARE(calls[i].Width, 1);
        QCOMPARE(calls[i].Style, Qt::SolidLine);
    }
    // The curve starts at 7.5, where the density 0.001108 stands 3.3 px up,
    // repeats its start point, peaks at 9.09 divisions over the middle and
    // ends at the right end of the axis.
    QCOMPARE(calls[0].From, QPoint(63, 377));
    QCOMPARE(calls[0].To, QPoint(63, 377));
    // Segment 150 ends at x 315: 63 + 12 um * 21 px = 315, the mean. The peak's 9.09 divisions of
    // 33 px stand 300 px above the base at 380, at y 80.
    QCOMPARE(calls[150].To, QPoint(315, 80));
    QCOMPARE(calls[300].To, QPoint(567, 377));

    // Three bars 2.0833 wide (43.75 px), each over its own bin: from 12.5,
    // 18.75 and 25 um, each an outline open at the bottom.
    struct TBar
    {
        int Left;
        int Right;
        int Top;
    };
    // Left edges follow (start - 7.5) * 21 + 63, so 12.5 um lands at 168 and 18.75 um at 299.25.
    // The count axis of 10 over 330 px gives 33 px per count, so a top of 347 means 1 and 281
    // means 3.
    const TBar bars[] = {{168, 212, 347}, {299, 343, 281}, {431, 474, 347}};
    for (int b = 0; b < 3; ++b) {
        const TBar &bar = bars[b];
        // The calls of bar b are the left side going up, then the top, then the right side going
        // down. No bottom edge is drawn.
        const TLineCall *side = &calls[301 + 3 * static_cast<size_t>(b)];
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(side[i].Color, QColor(Qt::blue));
            QCOMPARE(side[i].Width, 2);
        }
        QCOMPARE(side[0].From, QPoint(bar.Left, 380));
        QCOMPARE(side[0].To, QPoint(bar.Left, bar.Top));
        QCOMPARE(side[1].To, QPoint(bar.Right, bar.Top));
        QCOMPARE(side[2].To, QPoint(bar.Right, 380));
    }
}

// In this data, x0 = mean - 3 s and x1 = mean + 3 s on a refit. For example, mean 36 and s 10 give
// 6 to 66. "Exactly 1.25 s" means a sixth of the 60-um span, 10, is 1.25 * 8, which still keeps
// the range.
void TestGraphForm::keepTest_data()
{
    // After a first fit of 0 to 60 um (mean 30, deviation 10, 15 to 50 um),
    // a second evaluation with these values (um). Each failing row breaks one
    // of the four conditions, and a refit there gives another range.
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("sdev");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");

    QTest::newRow("all four hold") << 31.0 << 10.5 << 14.0 << 52.0 << 0.0 << 60.0;
    QTest::newRow("sixth of the span exactly 1.25 s") << 30.0 << 8.0 << 15.0 << 50.0 << 0.0 << 60.0;
    QTest::newRow("half the span too far from the mean") << 36.0 << 10.0 << 15.0 << 50.0 << 6.0 << 66.0;
    // Refitted to the last bar's end, 15 + 7 * 35/6.
    QTest::newRow("sixth of the span too far from s") << 30.0 << 7.0 << 15.0 << 50.0 << 9.0 << 15.0 + 7 * 35.0 / 6;
    QTest::newRow("first bar left of the axis") << 31.0 << 10.5 << 1.0 << 50.0 << 0.0 << 63.0;
    // The last bar ends a whole bin past the maximum, at 14 + 7 * 7.5 = 66.5.
    QTest::newRow("last bar right of the axis") << 31.0 << 10.5 << 14.0 << 59.0 << 0.0 << 66.5;
    // The maximum and its half bin fit (54.5 + 3.4 < 60), its whole bar
    // (14 + 7 * 6.75 = 61.25) does not.
    QTest::newRow("last bar's right half outside") << 31.0 << 10.5 << 14.0 << 54.5 << 0.0 << 63.0;
}

void TestGraphForm::keepTest()
{
    QFETCH(double, mean);
    QFETCH(double, sdev);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, x0);
    QFETCH(double, x1);

    TGraphForm &form = *m_form;
    const TAxis &axis = form.SLGgraph1->XAxis();
    form.ResetGraph(SessionInfo.Specimen());
    // Values in mm: mean 30 um and s 10 um give the first fit of 30 ± 30, from 0 to 60 um.
    SetRecords(5, 0.030, 0.010, 0.015, 0.050);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    QVERIFY(Fuzzy(axis.OriginValue(), 0));
    QVERIFY(Fuzzy(axis.EndValue(), 60));

    // The rows are given in um and divided by 1000 into the mm the records hold. The sample count
    // of 6 lets the status text show which record was taken.
    SetRecords(6, mean / 1000, sdev / 1000, lo / 1000, hi / 1000);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    QVERIFY2(Fuzzy(axis.OriginValue(), x0, 1e-12), qPrintable(QString::number(axis.OriginValue(), 'g', 17)));
    QVERIFY2(Fuzzy(axis.EndValue(), x1, 1e-12), qPrintable(QString::number(axis.EndValue(), 'g', 17)));
    QCOMPARE(form.StatusText(0), QStringLiteral("Samples: 6"));
}

// Mean 40 mm with s = 40/3: a sixth of the reset span 10 to 90 is 80 / 6 = 13.33, exactly s. The
// range is kept, but the label changes to millimetres.
void TestGraphForm::labelFollowsUnitOnKeptRange()
{
    // A measurement in millimetres whose range happens to pass the keep test
    // against the reset range of 10 to 90: the numbers stay, but they are
    // millimetres now and the label must say so.
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    SetRecords(5, 40.0, 40.0 / 3, 20.0, 65.0);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    const TAxis &axis = form.SLGgraph1->XAxis();
    QCOMPARE(axis.OriginValue(), 10.0);
    QCOMPARE(axis.EndValue(), 90.0);
    QCOMPARE(axis.AxisLabel(), QStringLiteral("Mean Lineal Intercept, millimeters"));
    QCOMPARE(form.StatusText(3), QStringLiteral("Mean: 40.00 mm"));
}

// Where the range is refitted, x0 = M - 3 M/4 = M/4 and x1 = 1.75 M in the mean's unit. For
// example, 500 nm gives 125 to 875 and 2.5 mm gives 0.625 to 4.375.
void TestGraphForm::lengthUnits_data()
{
    // Mean M mm, deviation M/4, lengths from 0.6 M to 1.4 M; the range is
    // fitted from the reset graph in the unit of the mean.
    QTest::addColumn<double>("mean");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("meanText");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");

    QTest::newRow("nanometres") << 0.0005 << "Mean Lineal Intercept, nanometers" << "Mean: 500.00 nm" << 125.0 << 875.0;
    QTest::newRow("microns") << 0.0195 << "Mean Lineal Intercept, microns" << "Mean: 19.50 um" << 4.875 << 34.125;
    QTest::newRow("exactly 1 mm") << 1.0 << "Mean Lineal Intercept, millimeters" << "Mean: 1.00 mm" << 0.0 << 2.0;
    QTest::newRow("2.5 mm") << 2.5 << "Mean Lineal Intercept, millimeters" << "Mean: 2.50 mm" << 0.625 << 4.375;
    // ScaleLength gives metres from 100 mm on, so 100 mm shows as 0.10 m.
    QTest::newRow("exactly 100 mm") << 100.0 << "Mean Lineal Intercept, meters" << "Mean: 0.10 m" << 0.0 << 2.0;
    QTest::newRow("150 mm") << 150.0 << "Mean Lineal Intercept, meters" << "Mean: 0.15 m" << 0.0 << 2.0;
}

void TestGraphForm::lengthUnits()
{
    QFETCH(double, mean);
    QFETCH(QString, label);
    QFETCH(QString, meanText);
    QFETCH(double, x0);
    QFETCH(double, x1);

    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    SetRecords(5, mean, mean / 4, 0.6 * mean, 1.4 * mean);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    const TAxis &axis = form.SLGgraph1->XAxis();
    QCOMPARE(axis.AxisLabel(), label);
    QCOMPARE(form.StatusText(3), meanText);
    QVERIFY2(Fuzzy(axis.OriginValue(), x0, 1e-12), qPrintable(QString::number(axis.OriginValue(), 'g', 17)));
    QVERIFY2(Fuzzy(axis.EndValue(), x1, 1e-12), qPrintable(QString::number(axis.EndValue(), 'g', 17)));
}

// The expected steps fit a top of at least 10 and one count above the tallest bar over ten
// divisions. So 9 gives 10, 10 gives 11 and 14 gives 15.
void TestGraphForm::countAxis_data()
{
    QTest::addColumn<int>("largest");
    QTest::addColumn<double>("step");

    QTest::newRow("7") << 7 << 1.0;
    QTest::newRow("9") << 9 << 1.0;
    QTest::newRow("10") << 10 << 1.1;
    QTest::newRow("14") << 14 << 1.5;
}

void TestGraphForm::countAxis()
{
    QFETCH(int, largest);
    QFETCH(double, step);

    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    // The bins {1, 1, largest, 0, 1, 0, 1} sum to largest + 4, which is passed as the sample
    // count.
    SetRecords(largest + 4, 0.0195, 0.004, 0.0125, 0.025, {1, 1, largest, 0, 1, 0, 1});
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    const TAxis &axis = form.SLGgraph1->YAxis();
    QCOMPARE(axis.OriginValue(), 0.0);
    QVERIFY(Fuzzy(axis.ScalePerDivision(), step));
    // The tallest bar stays inside the plot.
    const std::vector<TLineCall> bars = CallsIn(*form.SLGgraph1, Qt::blue);
    for (const TLineCall &call : bars)
        QVERIFY(call.EndPixelSet);
}

// With s = 0.2 um, p ≈ 1.9947, and 1.1 p = 2.194 gives a step of 0.2194. The decimals are 2 for a
// top over 1, 1 over 10 and 0 over 100.
void TestGraphForm::densityAxis_data()
{
    // Mean 19.5 um; first deviation after the reset graph, then (when not
    // 0) a second. Peak p = 1 / (s sqrt(2 pi)); a rescale makes the top 1.1 p.
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");

    QTest::newRow("peak below the band") << 4.0 << 0.0 << 0.0109709127 << 2;
    QTest::newRow("top over 1") << 0.2 << 0.0 << 0.219418254 << 2;
    QTest::newRow("top over 10") << 0.02 << 0.0 << 2.19418254 << 1;
    QTest::newRow("top over 100") << 0.002 << 0.0 << 21.9418254 << 0;
    // After a top over 100 sets 0 decimals, a second fit with s = 4 gets the step 0.010971 back
    // but still shows 0 decimals.
    QTest::newRow("decimals stay below a top of 1") << 0.002 << 4.0 << 0.0109709127 << 0;
    QTest::newRow("peak inside the band") << 4.0 << 4.4 << 0.0109709127 << 2;
    // With s = 3.6, p ≈ 0.1108 exceeds the top of 0.10971, so the top is rescaled to 1.1 p, giving
    // a step of 0.012190. With s = 5.8, p ≈ 0.0688 falls below the floor of 0.0724 and gives
    // 0.0075661.
    QTest::newRow("peak above the top") << 4.0 << 3.6 << 0.0121899030 << 2;
    // The band's floor is 0.66 of the top 0.10971, that is 0.072408.
    QTest::newRow("peak just above the floor") << 4.0 << 5.3 << 0.0109709127 << 2;
    QTest::newRow("peak just below the floor") << 4.0 << 5.8 << 0.0075661467 << 2;
}

void TestGraphForm::densityAxis()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(double, step);
    QFETCH(int, decimals);

    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    SetRecords(5, 0.0195, first / 1000, 0.0125, 0.025);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    if (second > 0) {
        SetRecords(5, 0.0195, second / 1000, 0.0125, 0.025);
        form.UpdateGraph(InterceptResults, IntervalHistogram);
    }
    const TAxis &axis = form.SLGgraph1->YAxis2();
    QVERIFY2(Fuzzy(axis.ScalePerDivision(), step, 1e-8), qPrintable(QString::number(axis.ScalePerDivision(), 'g', 12)));
    QCOMPARE(axis.NumberOfDecimals(), decimals);
    // Whether the density axis was rescaled or kept, the curve is still drawn in 301 segments.
    QCOMPARE(CallsIn(*form.SLGgraph1, Qt::red).size(), size_t(301));
}

void TestGraphForm::emptyBinsDrawNothing()
{
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    Evaluate({QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
              QStringLiteral("80")});
    // Index 0 is not a bin. Bins 4 and 6 are empty, so only bins 1, 2, 3, 5 and 7 draw, at three
    // calls each.
    IntervalHistogram.BinCounts = {0, 2, 3, 5, 0, 2, 0, 1};
    IntervalHistogram.LargestBinCount = 5;
    form.UpdateGraph(InterceptResults, IntervalHistogram);

    const std::vector<TLineCall> bars = CallsIn(*form.SLGgraph1, Qt::blue);
    QCOMPARE(bars.size(), size_t(5 * 3));
    // Left side and top of each bar: bins 1, 2, 3, 5 and 7 from 12.5 + (k - 1)
    // * 2.0833 um; neighbours share their sides.
    const QPoint tops[] = {{168, 314}, {212, 281}, {255, 215}, {343, 314}, {431, 347}};
    for (size_t b = 0; b < 5; ++b) {
        QCOMPARE(bars[3 * b].From, QPoint(tops[b].x(), 380));
        QCOMPARE(bars[3 * b].To, tops[b]);
    }
    // bars[2] is bin 1's right side and bars[3] is bin 2's left side. Adjacent bins share one x.
    QCOMPARE(bars[2].To.x(), bars[3].From.x());
    QCOMPARE(bars[5].To.x(), bars[6].From.x());
}

void TestGraphForm::everySampleStandsInItsBar_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<double>("magnification");

    // Three samples of 20 um fall in bin 4 = [18.75, 20.83).
    QTest::newRow("worked example") << QStringList{"40", "50", "50", "50", "80"} << 100.0;
    QTest::newRow("spread over six bins")
        << QStringList{"20", "25", "31", "38", "44", "52", "60", "61", "75", "90"} << 100.0;
    // Nineteen fields alike and one far off: the axis starts at 0 and six
    // deviations fall short of the last bar, so the bar decides its end.
    QStringList farOff(19, QStringLiteral("50"));
    farOff << QStringLiteral("10");
    QTest::newRow("one field far off") << farOff << 100.0;
    // At magnification 2, a count of 3 is 100 / 2 / 3 ≈ 16.7 mm, so this row's mean falls in
    // millimetres.
    QTest::newRow("millimetres") << QStringList{"3", "4", "4.5", "5", "7.5"} << 2.0;
}

void TestGraphForm::everySampleStandsInItsBar()
{
    QFETCH(QStringList, counts);
    QFETCH(double, magnification);

    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    // Zero row messages: every row here is read without a message.
    QCOMPARE(Evaluate(counts, 100, magnification), 0);
    form.UpdateGraph(InterceptResults, IntervalHistogram);

    const TSLGgraph &graph = *form.SLGgraph1;
    const std::vector<TLineCall> bars = CallsIn(graph, Qt::blue);
    QVERIFY(!bars.empty());
    QCOMPARE(bars.size() % 3, size_t(0));
    const SLGgraph::TPlotArea area = graph.PlotArea();
    for (size_t b = 0; b < bars.size(); b += 3) {
        // Whole bars inside the plot: nothing of them was cut away.
        for (size_t i = b; i < b + 3; ++i) {
            QVERIFY(area.Contains(bars[i].From));
            QVERIFY2(area.Contains(bars[i].To), qPrintable(QStringLiteral("bar %1 ends at x %2, the plot at %3")
                                                               .arg(b / 3).arg(bars[i].To.x()).arg(area.Right)));
        }
    }
    // Each sample's length lies under a bar (on a shared side, under two).
    const double mean = InterceptResults.MeanIntercept;
    for (const QString &count : counts) {
        // The same length per field Evaluate was given: line length 100 over the magnification
        // over the count, in mm.
        const double mm = 100 / magnification / count.toDouble();
        const double x = ScaleLength(mm, mean);
        QPoint pixel;
        // The y value is 0 and the Y axis is passed for both vertical axes, so only the pixel's x
        // matters.
        QVERIFY(SLGgraph::ScaledToPixel(static_cast<float>(x), 0, graph.XAxis(), graph.YAxis(), graph.YAxis(),
                                        area.Origin(), &pixel));
        int under = 0;
        for (size_t b = 0; b < bars.size(); b += 3) {
            // A bar spans from its left side's base, bars[b].From, to its right side's end, bars[b
            // + 2].To. A length on a shared side counts under two bars.
            if (bars[b].From.x() <= pixel.x() && pixel.x() <= bars[b + 2].To.x())
                ++under;
        }
        QVERIFY2(under >= 1, qPrintable(QStringLiteral("%1 (x %2) stands under no bar").arg(x).arg(pixel.x())));
    }
}

void TestGraphForm::fewerThanFiveSamplesKeepTheGraph()
{
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    const QStringList five = {QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"),
                              QStringLiteral("50"), QStringLiteral("80")};
    // Four samples: the form shows n/a, draws nothing and keeps the reset axis at 10.
    Evaluate(five.mid(0, 4));
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    QCOMPARE(form.StatusText(0), QStringLiteral("Samples: n/a"));
    QCOMPARE(form.StatusText(3), QStringLiteral("Mean: n/a"));
    QVERIFY(form.SLGgraph1->LineCalls().empty());
    QCOMPARE(form.SLGgraph1->XAxis().OriginValue(), 10.0);

    Evaluate(five);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    // The picture and the call count after five samples. A later record of four samples must leave
    // both as they are.
    const QImage before = form.SLGgraph1->Picture();
    const size_t calls = form.SLGgraph1->LineCalls().size();
    QCOMPARE(form.StatusText(0), QStringLiteral("Samples: 5"));

    // Back to four (other) samples: texts, axes and drawing stay as they were.
    Evaluate({QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("90"), QStringLiteral("100")});
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    QCOMPARE(form.StatusText(0), QStringLiteral("Samples: 5"));
    QCOMPARE(form.StatusText(3), QStringLiteral("Mean: 19.50 um"));
    QVERIFY(Fuzzy(form.SLGgraph1->XAxis().OriginValue(), 7.5));
    QCOMPARE(form.SLGgraph1->LineCalls().size(), calls);
    QCOMPARE(form.SLGgraph1->Picture(), before);
}

void TestGraphForm::failedEvaluationKeepsTheGraph()
{
    // Negative counts left in the grid give a negative mean: the evaluation
    // fails, but the Graph command still calls UpdateGraph on that record.
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    Evaluate({QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
              QStringLiteral("80")});
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    const QImage before = form.SLGgraph1->Picture();

    // The exception leaves InterceptResults with a negative mean, and UpdateGraph must ignore that
    // record.
    QVERIFY_THROWS_EXCEPTION(ECalculationError,
                             Evaluate({QStringLiteral("-40"), QStringLiteral("-50"), QStringLiteral("-50"),
                                       QStringLiteral("-50"), QStringLiteral("-80")}));
    QVERIFY(InterceptResults.MeanIntercept < 0);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    QCOMPARE(form.StatusText(3), QStringLiteral("Mean: 19.50 um"));
    QCOMPARE(form.SLGgraph1->Picture(), before);
}

void TestGraphForm::equalSamples_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("barTop"); // pixel row of the bar's top

    // Each 50 gives 20 um. Five samples with 33 px per count reach 380 - 165 = 215. Twelve need a
    // top of 13, giving 330 / 13 ≈ 25.4 px per count and a top near 380 - 304.6 ≈ 75.
    QTest::newRow("5, count axis to 10") << 5 << 380 - 5 * 33;
    // 12 samples in one bar: the count axis must reach 13 to hold it.
    QTest::newRow("12, count axis to 13") << 12 << 75;
}

void TestGraphForm::equalSamples()
{
    QFETCH(int, samples);
    QFETCH(int, barTop);

    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    const double stepBefore = form.SLGgraph1->YAxis2().ScalePerDivision();
    QStringList counts;
    for (int i = 0; i < samples; ++i)
        counts << QStringLiteral("50");
    QCOMPARE(Evaluate(counts), samples); // the core's one message per row
    // Equal samples leave a zero bin width. The graph must still draw one bar and produce no NaN
    // or infinite number.
    QCOMPARE(IntervalHistogram.BinWidth, 0.0);
    form.UpdateGraph(InterceptResults, IntervalHistogram);

    QCOMPARE(form.StatusText(0), QStringLiteral("Samples: %1").arg(samples));
    QCOMPARE(form.StatusText(1), QStringLiteral("Min: 20.00 um"));
    QCOMPARE(form.StatusText(2), QStringLiteral("Max: 20.00 um"));
    QCOMPARE(form.StatusText(3), QStringLiteral("Mean: 20.00 um"));
    QCOMPARE(form.StatusText(4), QStringLiteral("SDev: 0.00 um"));

    const TSLGgraph &graph = *form.SLGgraph1;
    // With no spread, the axis is the mean ± 1 um, from 19 to 21. The density step stays at the
    // reset value and no curve is drawn.
    QVERIFY(Fuzzy(graph.XAxis().OriginValue(), 19));
    QVERIFY(Fuzzy(graph.XAxis().EndValue(), 21));
    QCOMPARE(graph.YAxis2().ScalePerDivision(), stepBefore);
    const QString numbers = AllNumbers(graph).toLower();
    QVERIFY2(!numbers.contains(QStringLiteral("nan")) && !numbers.contains(QStringLiteral("inf")),
             qPrintable(numbers));

    QVERIFY(CallsIn(graph, Qt::red).empty());
    const std::vector<TLineCall> bar = CallsIn(graph, Qt::blue);
    QCOMPARE(bar.size(), size_t(3));
    // One bar of height n standing on 20 um, the middle of the plot (x 315).
    QCOMPARE(bar[0].From.y(), 380);
    QCOMPARE(bar[0].To.y(), barTop);
    QCOMPARE(bar[1].To.y(), barTop);
    QCOMPARE(bar[2].To.y(), 380);
    QVERIFY(bar[0].To.x() < 315 && bar[2].To.x() > 315);
    // Left plus right is about 630, twice 315, so the bar is centred on the mean.
    QVERIFY(std::abs(bar[0].To.x() + bar[2].To.x() - 630) <= 1);
}

void TestGraphForm::tinyDeviationDrawsWithoutStepping()
{
    // Samples that differ only in the last digits: a deviation of 1e-12 um
    // against 1 um from the mean to the axis start. Stepping i by one would
    // take a trillion steps; the test's time limit would catch it.
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    // s is 1e-15 mm (1e-12 um). The range 0.02 - 1e-15 to 0.02 + 2e-15 gives a bin width of 5e-16
    // mm, which is still positive.
    SetRecords(5, 0.02, 1e-15, 0.02 - 1e-15, 0.02 + 2e-15);
    QVERIFY(IntervalHistogram.BinWidth > 0);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    const TSLGgraph &graph = *form.SLGgraph1;
    QVERIFY(Fuzzy(graph.XAxis().OriginValue(), 19));
    QVERIFY(Fuzzy(graph.XAxis().EndValue(), 21));
    const std::vector<TLineCall> curve = CallsIn(graph, Qt::red);
    // All 301 segments map to pixels, and the last ends at the axis's right end, 567.
    QCOMPARE(curve.size(), size_t(301));
    for (const TLineCall &call : curve)
        QVERIFY(call.HasPixels);
    QCOMPARE(curve.back().To.x(), 567);
    QVERIFY(std::isfinite(graph.YAxis2().ScalePerDivision()));
    const QString numbers = AllNumbers(graph).toLower();
    QVERIFY2(!numbers.contains(QStringLiteral("nan")) && !numbers.contains(QStringLiteral("inf")),
             qPrintable(numbers));
}

void TestGraphForm::statusTextsFitTheirPanels_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<double>("magnification");

    QTest::newRow("microns") << QStringList{"40", "50", "50", "50", "80"} << 100.0;
    // Mean 531 nm with a maximum of 1111.11 nm: the longest texts of
    // ordinary data.
    QTest::newRow("nanometres") << QStringList{"90", "200", "200", "250", "300"} << 1000.0;
}

void TestGraphForm::statusTextsFitTheirPanels()
{
    QFETCH(QStringList, counts);
    QFETCH(double, magnification);

    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    Evaluate(counts, 100, magnification);
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    const QList<QLabel *> panels = form.GraphStatusBar->findChildren<QLabel *>();
    QCOMPARE(panels.size(), TGraphForm::PanelCount);
    for (QLabel *panel : panels) {
        QVERIFY(!panel->text().endsWith(QStringLiteral("n/a")));
        // Each panel is 100 px wide. The text's preferred width must fit it, and the tooltip
        // repeats the text.
        QVERIFY2(panel->sizeHint().width() <= panel->width(), qPrintable(panel->text()));
        QCOMPARE(panel->toolTip(), panel->text());
    }
}

void TestGraphForm::copyPutsThePictureOnTheClipboard()
{
    TGraphForm &form = *m_form;
    // The graph's context menu is made of its actions, and the test expects exactly Copy and Save
    // Picture.
    QCOMPARE(form.SLGgraph1->contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction *> actions = form.SLGgraph1->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Copy"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Save Picture..."));

    form.ResetGraph(SessionInfo.Specimen());
    Evaluate({QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
              QStringLiteral("80")});
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    QGuiApplication::clipboard()->clear();
    form.CopyItem->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(630, 430));
    // Both images are converted to RGB32 first, so only their pixels are compared and not their
    // formats.
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
             form.SLGgraph1->Picture().convertToFormat(QImage::Format_RGB32));
}

void TestGraphForm::savePicture_data()
{
    QTest::addColumn<QString>("name"); // what the file dialog returns
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("written"); // empty: nothing
    QTest::addColumn<bool>("error");

    QTest::newRow("png") << "graph.png" << true << "graph.png" << false;
    QTest::newRow("svg") << "graph.svg" << true << "graph.svg" << false;
    QTest::newRow("no extension takes png") << "graph" << true << "graph.png" << false;
    QTest::newRow("cancelled") << "graph.png" << false << "" << false;
    QTest::newRow("folder missing") << "missing/graph.png" << true << "" << true;
}

void TestGraphForm::savePicture()
{
    QFETCH(QString, name);
    QFETCH(bool, accept);
    QFETCH(QString, written);
    QFETCH(bool, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    Evaluate({QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
              QStringLiteral("80")});
    form.UpdateGraph(InterceptResults, IntervalHistogram);

    const QString path = dir.filePath(name);
    bool asked = false;
    // The lambda holds references to the locals asked, path and accept. It is replaced by the
    // previous hook right after the trigger, before any check can leave the function. Any dialog
    // that is not a file dialog is rejected.
    const TExecModalHook previous = SetExecModalHook([&](QDialog &dialog) {
        asked = true;
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    form.SavePictureItem->trigger();
    SetExecModalHook(previous);

    QVERIFY(asked);
    // Only a path in a folder that does not exist should raise a message, and that message names
    // the path.
    QCOMPARE(m_messages.size(), error ? 1 : 0);
    if (error)
        QVERIFY(m_messages.first().contains(QStringLiteral("missing/graph.png")));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // The folder must hold exactly the expected file: "graph" alone gets ".png" added, and a
    // cancel or a failure writes nothing.
    QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList(written));
    if (written.endsWith(QStringLiteral(".png"))) {
        const QImage image(dir.filePath(written));
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
                 form.SLGgraph1->Picture().convertToFormat(QImage::Format_RGB32));
    } else if (!written.isEmpty()) {
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        // The SVG must draw the bars as blue strokes rather than embed a bitmap.
        QVERIFY(!svg.contains("<image"));
        QVERIFY(svg.contains("stroke=\"#0000ff\""));
    }
}

void TestGraphForm::saveGraphPictureForTheCommandLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // The reset graph, as vorb-cli writes it for fewer than five samples,
    // then the evaluated one.
    TGraphForm &form = *m_form;
    form.ResetGraph(SessionInfo.Specimen());
    const QString reset = dir.filePath(QStringLiteral("reset.png"));
    // SavePicture is called directly, with no file dialog. On failure it fills error, which is
    // shown in the message.
    QVERIFY2(form.SavePicture(reset, &error), qPrintable(error));
    Evaluate({QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
              QStringLiteral("80")});
    form.UpdateGraph(InterceptResults, IntervalHistogram);
    const QString drawn = dir.filePath(QStringLiteral("drawn.png"));
    QVERIFY2(form.SavePicture(drawn, &error), qPrintable(error));

    const QImage resetImage(reset);
    const QImage drawnImage(drawn);
    QCOMPARE(drawnImage.size(), QSize(630, 430));
    QVERIFY(resetImage != drawnImage);
    // What the window shows on the screen.
    QCOMPARE(drawnImage.convertToFormat(QImage::Format_RGB32),
             form.SLGgraph1->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// A GUI application is needed here because the form is shown and the clipboard is used.
QTEST_MAIN(TestGraphForm)
#include "tst_graphform.moc"
