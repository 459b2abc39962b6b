#include "app/windows.h"

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "core/stats.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/graphform.h"
#include "dialogs/keypadform.h"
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
