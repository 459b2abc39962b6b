#include "app/windows.h"

#include "app/inputgrid.h"
#include "app/mainform.h"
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

    MicrographForm = new TMicrographForm;
    MicrographForm->setAttribute(Qt::WA_QuitOnClose, false);
    // A field's total goes in exactly as the keypad's does; the window is
    // then told the row that took it, or 0 when the grid's check refused it
    // (a refused count leaves its row empty).
    QObject::connect(MicrographForm, &TMicrographForm::CountEntered, MainForm->InputGrid, [](double count) {
        TInputGrid *grid = MainForm->InputGrid;
        grid->EnterCount(count);
        const int row = grid->EditRow;
        MicrographForm->SetEnteredRow(SampleCounts().Count(row).isEmpty() ? 0 : row);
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
                     [] { GraphForm->UpdateGraph(InterceptResults, IntervalHistogram); });

    EvaluationHooks.Finished = [] {
        MainForm->ShowResults();
        GraphForm->UpdateGraph(InterceptResults, IntervalHistogram);
    };
}

void DestroyWindows()
{
    EvaluationHooks = TEvaluationHooks{};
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
