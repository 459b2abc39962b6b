#include "dialogs/graphform.h"

#include "core/defs.h"
#include "core/graphfit.h"
#include "core/numfmt.h"
#include "core/texts.h"
#include "platform/msgbox.h"
#include "platform/slggraph.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>

#include <cmath>

TGraphForm *GraphForm = nullptr;

namespace {

constexpr int GraphWidth = 630;
constexpr int GraphHeight = 430;
constexpr int StatusBarHeight = 19;
constexpr int PanelWidth = 100;
constexpr int CurveSteps = 300;

const QString NotAvailable = QStringLiteral("n/a");

} // namespace

// ---------------------------------------------------------------- TGraphForm

TGraphForm::TGraphForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , SLGgraph1(new TSLGgraph(this))
    , GraphStatusBar(new QStatusBar(this))
    , CopyItem(new QAction(QStringLiteral("Copy"), this))
    , SavePictureItem(new QAction(QStringLiteral("Save Picture..."), this))
{
    setWindowTitle(QStringLiteral("Vorb's Method - Graph"));

    TAxis &x = SLGgraph1->XAxis();
    x.SetNumberOfDivisions(8);
    x.SetDivisionWidth(63);
    x.SetOriginValue(10);
    x.SetScalePerDivision(5);
    x.SetNumberOfDecimals(1);
    x.SetAxisLabel(QStringLiteral("Mean Lineal Intercept, microns"));
    TAxis &y = SLGgraph1->YAxis();
    y.SetNumberOfDivisions(10);
    y.SetDivisionWidth(33);
    y.SetOriginValue(0);
    y.SetScalePerDivision(1);
    y.SetNumberOfDecimals(1);
    y.SetAxisLabel(QStringLiteral("Count"));
    TAxis &y2 = SLGgraph1->YAxis2();
    y2.SetNumberOfDivisions(10);
    y2.SetDivisionWidth(33);
    y2.SetOriginValue(0);
    y2.SetScalePerDivision(0.1);
    y2.SetNumberOfDecimals(2);
    y2.SetAxisLabel(QStringLiteral("Probability Density Function"));
    SLGgraph1->SetTitle(QStringLiteral("Graph Title"));
    SLGgraph1->SetUseSecondYAxis(false);
    SLGgraph1->SetPenStyle(Qt::SolidLine);
    SLGgraph1->Refresh();
    SLGgraph1->move(0, 0);

    GraphStatusBar->setObjectName(QStringLiteral("GraphStatusBar"));
    GraphStatusBar->setSizeGripEnabled(false);
    GraphStatusBar->setFixedHeight(StatusBarHeight);
    // The panels are 100 pixels wide by design; the program's 8-point text
    // is what keeps a length such as "Mean: 19.50 um" inside one.
    QFont panelFont = GraphStatusBar->font();
    panelFont.setPointSize(8);
    GraphStatusBar->setFont(panelFont);
    for (QLabel *&panel : m_panels) {
        panel = new QLabel(GraphStatusBar);
        panel->setFixedWidth(PanelWidth);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The label's default indent of half an "x" on a framed label costs
        // the room a four-digit length in nanometres needs.
        panel->setIndent(1);
        GraphStatusBar->addWidget(panel);
    }
    SetStatusTexts(NotAvailable, NotAvailable, NotAvailable, NotAvailable, NotAvailable);

    SLGgraph1->setContextMenuPolicy(Qt::ActionsContextMenu);
    SLGgraph1->addAction(CopyItem);
    SLGgraph1->addAction(SavePictureItem);
    connect(CopyItem, &QAction::triggered, this, &TGraphForm::CopyItemClick);
    connect(SavePictureItem, &QAction::triggered, this, &TGraphForm::SavePictureItemClick);

    // Esc puts the graph away, as it does the keypad and the dialogs.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The window never grows beyond the graph and its status bar.
    resize(GraphWidth, GraphHeight + StatusBarHeight);
    setMaximumSize(GraphWidth, GraphHeight + StatusBarHeight);
    PlaceStatusBar();
}

void TGraphForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceStatusBar();
}

void TGraphForm::PlaceStatusBar()
{
    // The status bar keeps to the bottom edge; a window made smaller than
    // the graph hides part of the graph rather than the texts.
    // Narrower than its panels, it keeps their width and lets the window cut
    // them off at the right edge; squeezed, its layout would pile them up.
    const int panelsWidth = GraphStatusBar->minimumSizeHint().width();
    GraphStatusBar->setGeometry(0, height() - StatusBarHeight, qMax(width(), panelsWidth), StatusBarHeight);
}

void TGraphForm::SetStatusTexts(const QString &samples, const QString &min, const QString &max,
                                const QString &mean, const QString &sdev)
{
    m_panels[0]->setText(QStringLiteral("Samples: ") + samples);
    m_panels[1]->setText(QStringLiteral("Min: ") + min);
    m_panels[2]->setText(QStringLiteral("Max: ") + max);
    m_panels[3]->setText(QStringLiteral("Mean: ") + mean);
    m_panels[4]->setText(QStringLiteral("SDev: ") + sdev);
    // Extreme lengths can still outgrow a panel; the tip shows them whole.
    for (QLabel *panel : m_panels)
        panel->setToolTip(panel->text());
}

QString TGraphForm::StatusText(int panel) const
{
    if (panel < 0 || panel >= PanelCount)
        return QString();
    return m_panels[static_cast<size_t>(panel)]->text();
}

void TGraphForm::ResetGraph(const QString &title)
{
    m_histogram = TIntervalHistogram{};
    SetStatusTexts(NotAvailable, NotAvailable, NotAvailable, NotAvailable, NotAvailable);
    SLGgraph1->SetTitle(title);
    TAxis &x = SLGgraph1->XAxis();
    x.SetOriginValue(10);
    x.SetScalePerDivision(10);
    x.SetAxisLabel(QStringLiteral("Mean Lineal Intercept, microns"));
    SLGgraph1->YAxis().SetOriginValue(0);
    SLGgraph1->YAxis().SetScalePerDivision(1);
    SLGgraph1->YAxis2().SetOriginValue(0);
    SLGgraph1->YAxis2().SetScalePerDivision(0.1);
    SLGgraph1->Refresh();
}

void TGraphForm::UpdateGraph(const TInterceptResults &results, const TIntervalHistogram &histogram,
                             TMeasurementMethod method)
{
    m_histogram = histogram;
    if (results.SampleCount < 5)
        return;
    // A failed evaluation (a mean of 0 or below) leaves such values in the
    // record, and the Graph command still reaches here; nothing sensible can
    // be drawn from them, so the last graph stays.
    if (!(results.MeanIntercept > 0) || !std::isfinite(results.MeanIntercept)
        || !std::isfinite(results.StdDeviation) || !std::isfinite(results.MinIntercept)
        || !std::isfinite(results.MaxIntercept) || !std::isfinite(histogram.BinWidth))
        return;

    const double mean = results.MeanIntercept;
    const bool planimetric = method == TMeasurementMethod::Planimetric;
    const auto text = [mean, planimetric](double value) {
        return planimetric ? DensityText(value, mean) : FormatLength(value, mean);
    };
    const auto scale = [mean, planimetric](double value) { return planimetric ? value : ScaleLength(value, mean); };
    SetStatusTexts(QString::number(results.SampleCount), text(results.MinIntercept), text(results.MaxIntercept),
                   text(results.MeanIntercept), text(results.StdDeviation));

    const double w = scale(histogram.BinWidth);
    const double m = scale(results.MeanIntercept);
    const double s = scale(results.StdDeviation);
    const double lo = scale(results.MinIntercept);
    // Equal samples leave a zero bin width, every bin empty and a deviation
    // that is 0 or rounding noise: one bar and no curve.
    const bool allEqual = histogram.BinWidth == 0;
    const bool drawCurve = !allEqual && s > 0 && std::isfinite(static_cast<double>(NormalDensity(m, m, s)));

    TAxis &xAxis = SLGgraph1->XAxis();
    double x0 = xAxis.OriginValue();
    double x1 = xAxis.EndValue();
    if (!GraphFit::KeepXRange(x0, x1, m, s, lo, w)) {
        GraphFit::FitXRange(m, s, lo, w, &x0, &x1);
        xAxis.SetOriginValue(x0);
        xAxis.SetScalePerDivision(
            static_cast<double>((static_cast<long double>(x1) - x0) / xAxis.NumberOfDivisions()));
    }
    // A kept range can still have changed unit (a new measurement in
    // millimetres can pass the test against the reset range), so the label
    // follows the unit every time.
    xAxis.SetAxisLabel(planimetric ? QStringLiteral("N_A, grains per mm\u00b2") : LengthAxisLabel(mean));

    TAxis &countAxis = SLGgraph1->YAxis();
    const int largest = allEqual ? results.SampleCount : histogram.LargestBinCount;
    const int countTop = largest < 10 ? 10 : largest + 1;
    countAxis.SetScalePerDivision(static_cast<double>(static_cast<long double>(countTop) / countAxis.NumberOfDivisions()));

    TAxis &densityAxis = SLGgraph1->YAxis2();
    if (drawCurve) {
        const long double peak = NormalDensity(m, m, s);
        long double top = static_cast<long double>(densityAxis.NumberOfDivisions()) * densityAxis.ScalePerDivision();
        if (peak > top || peak < 0.66L * top)
            densityAxis.SetScalePerDivision(static_cast<double>(1.1L * peak / densityAxis.NumberOfDivisions()));
        top = static_cast<long double>(densityAxis.NumberOfDivisions()) * densityAxis.ScalePerDivision();
        densityAxis.SetNumberOfDecimals(GraphFit::DensityDecimals(top, densityAxis.NumberOfDecimals()));
    }

    SLGgraph1->Refresh();

    if (drawCurve) {
        SLGgraph1->SetUseSecondYAxis(true);
        SLGgraph1->SetPenStyle(Qt::SolidLine);
        SLGgraph1->SetPenColor(Qt::red);
        SLGgraph1->SetPenWidth(1);
        const long double start = GraphFit::CurveStart(m, s, x0);
        SLGgraph1->MoveScaledTo(static_cast<float>(start), static_cast<float>(NormalDensity(start, m, s)));
        for (int j = 0; j <= CurveSteps; ++j) {
            const long double x = start + j * (static_cast<long double>(x1) - start) / CurveSteps;
            SLGgraph1->LineScaledTo(static_cast<float>(x), static_cast<float>(NormalDensity(x, m, s)));
        }
    }

    DrawHistogram(lo, w, allEqual, results.SampleCount);
}

void TGraphForm::DrawHistogram(double lo, double w, bool allEqual, int sampleCount)
{
    SLGgraph1->SetUseSecondYAxis(false);
    SLGgraph1->SetPenStyle(Qt::SolidLine);
    SLGgraph1->SetPenColor(Qt::blue);
    SLGgraph1->SetPenWidth(2);
    auto bar = [this](long double left, long double right, long double height) {
        const float top = static_cast<float>(height);
        SLGgraph1->MoveScaledTo(static_cast<float>(left), 0);
        SLGgraph1->LineScaledTo(static_cast<float>(left), top);
        SLGgraph1->LineScaledTo(static_cast<float>(right), top);
        SLGgraph1->LineScaledTo(static_cast<float>(right), 0);
    };
    if (allEqual) {
        // The core bins nothing when the width is 0; every sample stands at
        // the common value, drawn one X division wide so it reads as a bar.
        const long double half = static_cast<long double>(SLGgraph1->XAxis().ScalePerDivision()) / 2;
        bar(lo - half, lo + half, sampleCount);
        return;
    }
    const TIntervalHistogram &histogram = m_histogram;
    for (int k = 1; k <= BinCountTotal; ++k) {
        const int count = histogram.BinCounts[static_cast<size_t>(k)];
        if (count == 0)
            continue;
        const GraphFit::TBarSpan span = GraphFit::BarSpan(lo, w, k);
        bar(span.Left, span.Right, count);
    }
}

bool TGraphForm::SavePicture(const QString &path, QString *error) const
{
    return SLGgraph1->SavePicture(path, error);
}

void TGraphForm::CopyItemClick()
{
    QGuiApplication::clipboard()->setImage(SLGgraph1->Picture());
}

void TGraphForm::SavePictureItemClick()
{
    QFileDialog dialog(this, QStringLiteral("Save Picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString pngFilter = QStringLiteral("PNG picture (*.png)");
    const QString svgFilter = QStringLiteral("SVG drawing (*.svg)");
    dialog.setNameFilters({pngFilter, svgFilter});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, svgFilter](const QString &filter) {
        dialog.setDefaultSuffix(filter == svgFilter ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return;
    QString error;
    if (!SavePicture(files.first(), &error))
        MessageDlg(error, TMsgKind::Error);
}
