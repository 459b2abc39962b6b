#include "app/windows.h"

#include "app/inputgrid.h"
#include "app/logrecorder.h"
#include "app/mainform.h"
#include "app/opencommand.h"
#include "app/reportcommands.h"
#include "core/defs.h"
#include "core/numfmt.h"
#include "core/savefile.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/graphform.h"
#include "dialogs/historyform.h"
#include "dialogs/logsettingsdlg.h"
#include "dialogs/trendform.h"
#include "dialogs/helpform.h"
#include "dialogs/keypadform.h"
#include "dialogs/micrographform.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "imaging/countingsession.h"
#include "platform/msgbox.h"
#include "platform/programfiles.h"
#include "platform/windowfit.h"
#include "platform/slggraph.h"
#include "reports/logimport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

// Handed in by CreateWindows' caller; the History and trend windows are made
// on first use.
TLogRecorder *Recorder = nullptr;
THistoryForm *History = nullptr;
TTrendForm *Trend = nullptr;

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
    // Counting goes on below the counts read, never over them.
    MainForm->InputGrid->MoveToFirstEmptyRow();
    // Save proposes the file it came from.
    SaveDialog1().FileName = path;
    if (!measurement.Discrepancy.isEmpty())
        MessageDlg(DiscrepancyMessage(path, measurement.Discrepancy), TMsgKind::Warning);
}

// The micrograph fields kept beside a report come back with it when they
// belong to it; a fields file that does not is named with its problem, and
// the report stays open without fields.
void OpenFieldsBeside(const QString &reportPath)
{
    const QString fields = FieldsFileBeside(reportPath);
    if (QFileInfo(fields).isFile() && MicrographForm)
        MicrographForm->OpenFields(fields);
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
    // Logged as it now stands, saved when the file was.
    if (Recorder)
        Recorder->Record(path, TLogFileKind::Report, QFileInfo(path).lastModified());
    OpenFieldsBeside(path);
    return true;
}

void ShowTrend(const QString &specimen)
{
    // The database narrows to the specimen; TrendSeriesFor keeps its exact text.
    TLogFilter filter;
    filter.Specimen = specimen;
    std::vector<TLogRow> rows;
    const bool read = Recorder->Log().Rows(filter, 0, -1, &rows);
    Recorder->TellProblems(!read);
    if (!read)
        return;
    if (!Trend) {
        Trend = new TTrendForm;
        Trend->setAttribute(Qt::WA_QuitOnClose, false);
    }
    Trend->SetSeries(TrendSeriesFor(rows, specimen), [](const TTrendSeries &series) { return TrendCsv(series); });
    Trend->show();
    Trend->raise();
}

void ChooseDatabase()
{
    TLogSettingsDlg dialog(History);
    dialog.SetLocation(Recorder->Log().Location());
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    TLogLocation location;
    QString error;
    if (!dialog.Location(&location, &error)) {
        MessageDlg(error, TMsgKind::Error);
        return;
    }
    Recorder->SetLocation(location);
    TLogRecorder::SaveLocation(location);
    ShowHistory();
}

// Where the manual is missing, the message the program gave before it had
// one, and where the manual should be.
QString NoManualMessage(const QString &path)
{
    return QStringLiteral("Help is not yet availble for this program.  An\n"
                          "extensive help file will be available in\n"
                          "next revision.\n\n"
                          "The user manual should be here:\n")
        + QDir::toNativeSeparators(path);
}

void ShowHelp(THelpForm *help, const QString &section)
{
    QString error;
    if (!help->LoadManual(&error)) {
        MessageDlg(NoManualMessage(help->ManualFile()), TMsgKind::Information);
        return;
    }
    // A dialog being answered blocks every window but its own; the manual
    // becomes one of them for as long as it is asked for from there.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = MainForm;
    if (help->parentWidget() != owner)
        help->setParent(owner, help->windowFlags());
    // The first time in the middle of the screen the asking window is on,
    // no larger than it; then where the reader left it, on the screen.
    if (const QScreen *screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        if (!help->testAttribute(Qt::WA_Moved)) {
            help->resize(help->size().boundedTo(area.size() * 9 / 10));
            help->move(area.center() - help->rect().center());
        } else {
            help->move(KeepInside(help->frameGeometry(), area));
        }
    }
    help->ShowSection(section);
    help->show();
    help->raise();
    help->activateWindow();
}

// F1 in a window opens the manual at that window's section.
void AddHelpKey(QWidget *window, THelpForm *help, const QString &section)
{
    auto *key = new QShortcut(QKeySequence::HelpContents, window);
    QObject::connect(key, &QShortcut::activated, help, [help, section] { ShowHelp(help, section); });
}

} // namespace

QString WindowHelpSection(const QWidget *window)
{
    if (window == MainForm)
        return QStringLiteral("main-window");
    if (window == NewDlg)
        return QStringLiteral("new-measurement");
    if (window == KeypadForm)
        return QStringLiteral("keypad");
    if (window == GraphForm)
        return QStringLiteral("graph");
    if (window == MicrographForm)
        return QStringLiteral("micrograph");
    if (window == WarningDlg)
        return QStringLiteral("low-count-warning");
    if (window == AboutDlg)
        return QStringLiteral("about");
    if (qobject_cast<const THelpForm *>(window))
        return QStringLiteral("help");
    return QString();
}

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

THistoryForm *HistoryWindow()
{
    return History;
}

TTrendForm *TrendWindow()
{
    return Trend;
}

void ShowHistory()
{
    if (!Recorder)
        return;
    if (!History) {
        History = new THistoryForm;
        History->setAttribute(Qt::WA_QuitOnClose, false);
        // Queued: the question Open may ask comes after the click has ended.
        QObject::connect(History, &THistoryForm::OpenReportRequested, MainForm,
                         [](const QString &path) { OpenMeasurement(path); }, Qt::QueuedConnection);
        QObject::connect(History, &THistoryForm::TrendRequested, MainForm, [](const QString &specimen) {
            ShowTrend(specimen);
        });
        QObject::connect(History, &THistoryForm::DatabaseRequested, MainForm, [] { ChooseDatabase(); },
                         Qt::QueuedConnection);
        QObject::connect(History, &THistoryForm::LogFailed, MainForm, [] { Recorder->TellProblems(true); });
    }
    // Read afresh: the log may have grown, or be another one since.
    Recorder->TellProblems(!History->SetLog(&Recorder->Log()));
    History->show();
    History->raise();
}

void CreateWindows(TLogRecorder *recorder)
{
    Recorder = recorder;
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
    // A field's total is checked exactly as the keypad's is, but always goes
    // into the first empty row: a field counted on the image never replaces
    // a count, whatever row the operator last clicked. The answer is the row
    // that took it, or 0 when the grid's check refused it (a refused count
    // leaves its row empty) or every row is full.
    MicrographForm->SetCountSink([](double count) {
        TInputGrid *grid = MainForm->InputGrid;
        if (grid->FirstEmptyRow() == 0) {
            MessageDlg(QStringLiteral("Every row of the count grid holds a count; the field cannot be entered."),
                       TMsgKind::Information);
            return 0;
        }
        return grid->EnterCountInEmptyRow(count);
    });
    session->RowCount = [](int row, double *count) {
        return TextToFloat(SampleCounts().Count(row), QLocale(), count);
    };
    // Save keeps the fields beside the report whenever there are any, so
    // that every count counted on an image can be traced to its field.
    QObject::connect(MainForm, &TMainForm::ReportSaved, MicrographForm, [session](const QString &path) {
        if (session->Fields().isEmpty())
            return;
        const QString fields = FieldsFileBeside(path);
        QByteArray bytes;
        if (session->FieldsFile(&bytes) && !SaveFileWhole(fields, bytes))
            MessageDlg(QStringLiteral("Unable to save the micrograph fields as file ") + fields, TMsgKind::Error);
    });
    auto giveMeasurement = [] {
        if (MeasurementSettings.Method == TMeasurementMethod::Planimetric)
            MicrographForm->SetTestArea(MeasurementSettings.TestArea, MeasurementSettings.Magnification,
                                        MeasurementSettings.TestAreaShape == TTestAreaShape::Rectangle
                                            ? TPatternKind::TestRectangle
                                            : TPatternKind::TestCircle);
        else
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

    if (Recorder) {
        SetReportWrittenHook([](const QString &path, TLogFileKind kind) { Recorder->Record(path, kind); });
        QObject::connect(MainForm, &TMainForm::HistoryRequested, MainForm, [] { ShowHistory(); });
        // Checked once the window is up rather than on the first Ctrl+H,
        // which then shows at once; a damaged file is moved aside before
        // anything uses it.
        QTimer::singleShot(0, MainForm, [] {
            if (Recorder)
                Recorder->CheckExistingLog();
        });
    }

    // The manual's window belongs to the main window and goes with it; it
    // reads the manual the first time it is asked for.
    auto *help = new THelpForm(MainForm);
    help->setAttribute(Qt::WA_QuitOnClose, false);
    help->SetManualFile(ManualFile());
    QObject::connect(MainForm, &TMainForm::HelpRequested, help,
                     [help](const QString &section) { ShowHelp(help, section); });
    for (QWidget *window : std::initializer_list<QWidget *>{MainForm, NewDlg, AboutDlg, WarningDlg, KeypadForm,
                                                            GraphForm, MicrographForm, help})
        AddHelpKey(window, help, WindowHelpSection(window));
}

void DestroyWindows()
{
    EvaluationHooks = TEvaluationHooks{};
    // The manual's window may be a dialog's for the moment; it goes first,
    // whoever holds it.
    if (MainForm) {
        for (THelpForm *help : MainForm->findChildren<THelpForm *>())
            delete help;
    }
    SetReportGraphSource({});
    SetReportWrittenHook({});
    delete Trend;
    Trend = nullptr;
    delete History;
    History = nullptr;
    Recorder = nullptr;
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
