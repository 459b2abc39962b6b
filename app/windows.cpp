#include "app/windows.h"

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/opencommand.h"
#include "app/reportcommands.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/graphform.h"
#include "dialogs/keypadform.h"
#include "dialogs/micrographform.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "platform/msgbox.h"
#include "platform/slggraph.h"

#include <QFileInfo>

namespace {

// Everything that was read goes on screen as if it had been typed: the
// session texts into the New Measurement dialog's fields (the one store of
// them), the report's own start time, the settings, then the counts into
// the grid and one evaluation, whose hooks show the results and the graph.
void ShowMeasurement(const QString &path, const TReadReport &report, const TReopenedMeasurement &measurement)
{
    NewDlg->SetSession(report.Operator, report.Specimen, report.Comments, measurement.Settings);
    SessionInfo.StartTime = report.StartTime;
    MeasurementSettings = measurement.Settings;
    MainForm->StartMeasurement();
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        SampleCounts().SetCount(row, measurement.CountTexts[static_cast<size_t>(row - 1)]);
    try {
        EvaluateCounts();
    } catch (const ECalculationError &e) {
        MessageDlg(e.Message(), TMsgKind::Error);
    }
    // Save proposes the file it came from.
    SaveDialog1().FileName = path;
    if (!measurement.Discrepancy.isEmpty())
        MessageDlg(DiscrepancyMessage(path, measurement.Discrepancy), TMsgKind::Warning);
}

bool OpenChosenFile(const QString &path)
{
    // Ctrl+O next opens in this file's folder, whether it was read or not.
    OpenDialog1().FileName = QFileInfo(path).absoluteFilePath();
    TReadReport report;
    TReopenedMeasurement measurement;
    if (!ReadMeasurementFile(path, &report, &measurement))
        return false;
    ShowMeasurement(path, report, measurement);
    return true;
}

} // namespace

bool OpenMeasurement(const QString &path)
{
    return MainForm->MayDiscardMeasurement() && OpenChosenFile(path);
}

void OpenMeasurementCommand()
{
    if (!MainForm->MayDiscardMeasurement())
        return;
    TOpenDialog &dialog = OpenDialog1();
    if (dialog.FileName.isEmpty())
        dialog.FileName = QFileInfo(SaveDialog1().FileName).absoluteFilePath();
    if (dialog.Execute(MainForm))
        OpenChosenFile(dialog.FileName);
}

void CreateWindows()
{
    MainForm = new TMainForm;
    // The dialogs belong to the main window so that they stay above it.
    NewDlg = new TNewDlg(MainForm);
    AboutDlg = new TAboutDlg(MainForm);
    WarningDlg = new TWarningDlg(MainForm);
    // The keypad and the graph are windows of their own beside the main
    // window; an open one must not keep the program alive after the main
    // window has closed.
    KeypadForm = new TKeypadForm;
    KeypadForm->setAttribute(Qt::WA_QuitOnClose, false);
    GraphForm = new TGraphForm;
    GraphForm->setAttribute(Qt::WA_QuitOnClose, false);

    QObject::connect(KeypadForm, &TKeypadForm::CountEntered, MainForm->InputGrid, &TInputGrid::EnterCount);

    // The counting session belongs to the main window's measurement; the
    // Micrograph window only shows it.
    auto *session = new TCountingSession(MainForm);
    MicrographForm = new TMicrographForm(*session);
    MicrographForm->setAttribute(Qt::WA_QuitOnClose, false);
    // A field's total goes in exactly as the keypad's does; the answer is
    // the row that took it, or 0 when the grid's check refused it (a refused
    // count leaves its row empty).
    MicrographForm->SetCountSink([](double count) {
        TInputGrid *grid = MainForm->InputGrid;
        grid->EnterCount(count);
        const int row = grid->EditRow;
        return SampleCounts().Count(row).isEmpty() ? 0 : row;
    });
    auto giveMeasurement = [] {
        MicrographForm->SetMeasurement(MeasurementSettings.TestLineLength, MeasurementSettings.Magnification);
    };
    giveMeasurement();
    QObject::connect(MainForm, &TMainForm::MeasurementStarted, MicrographForm, [giveMeasurement] {
        giveMeasurement();
        MicrographForm->ClearFields();
    });

    EvaluationHooks.RowMessage = [](const QString &message) { MessageDlg(message, TMsgKind::Error); };
    QObject::connect(MainForm, &TMainForm::MeasurementStarted, GraphForm,
                     [] { GraphForm->ResetGraph(SessionInfo.Specimen()); });
    QObject::connect(MainForm, &TMainForm::GraphShown, GraphForm,
                     [] { GraphForm->UpdateGraph(InterceptResults, IntervalHistogram, MeasurementSettings.Method); });

    QObject::connect(MainForm, &TMainForm::OpenRequested, MainForm, [] { OpenMeasurementCommand(); });
    // Queued: the drop has ended before a question or a message box opens.
    QObject::connect(MainForm, &TMainForm::ReportDropped, MainForm,
                     [](const QString &path) { OpenMeasurement(path); }, Qt::QueuedConnection);
    SetReportGraphSource([] {
        return TReportGraph{GraphForm->SLGgraph1->SvgDrawing(), GraphForm->SLGgraph1->size()};
    });

    EvaluationHooks.Finished = [] {
        MainForm->ShowResults();
        GraphForm->UpdateGraph(InterceptResults, IntervalHistogram, MeasurementSettings.Method);
    };
}

void DestroyWindows()
{
    EvaluationHooks = TEvaluationHooks{};
    SetReportGraphSource({});
    delete GraphForm;
    GraphForm = nullptr;
    delete MicrographForm;
    MicrographForm = nullptr;
    delete KeypadForm;
    KeypadForm = nullptr;
    delete WarningDlg;
    WarningDlg = nullptr;
    delete AboutDlg;
    AboutDlg = nullptr;
    delete NewDlg;
    NewDlg = nullptr;
    delete MainForm;
    MainForm = nullptr;
}
