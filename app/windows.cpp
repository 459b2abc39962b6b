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
#include "platform/deferredicon.h"
#include "platform/msgbox.h"
#include "platform/programfiles.h"
#include "platform/windowfit.h"
#include "platform/slggraph.h"
#include "reports/logimport.h"
#include "reports/micrographprovenance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

constexpr int ProgramIconSizes[] = {16, 24, 32, 48, 64, 128};

// Handed in by CreateWindows' caller; the History and trend windows are made
// on first use.
TLogRecorder *Recorder = nullptr;
THistoryForm *History = nullptr;
TTrendForm *Trend = nullptr;
// The measurement's counting session, made with the main window; the
// Micrograph window that shows it is made on first use, so a run that never
// counts on an image never builds it.
TCountingSession *Session = nullptr;
THelpForm *HelpWindow = nullptr;

// Everything that was read goes on screen as if it had been typed: the
// session texts into the New Measurement dialog's fields (the one store of
// them), the report's own start time, the settings, then the counts into
// the grid and one evaluation, whose hooks show the results and the graph.
void ShowMeasurement(const QString &path, const TReadReport &report, const TReopenedMeasurement &measurement)
{
    NewMeasurementDialog()->SetSession(report.Operator, report.Specimen, report.Comments, measurement.Settings);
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
    if (QFileInfo(fields).isFile())
        MicrographWindow()->OpenFields(fields);
}

// The measurement's test line, or its test area and shape, to the counting
// session: through the Micrograph window when it exists, which also offers
// the patterns of the method, or to the session alone before it is made.
void GiveMeasurement()
{
    const double magnification = MeasurementSettings.Magnification;
    if (MeasurementSettings.Method == TMeasurementMethod::Planimetric) {
        const TPatternKind shape = MeasurementSettings.TestAreaShape == TTestAreaShape::Rectangle
                                       ? TPatternKind::TestRectangle
                                       : TPatternKind::TestCircle;
        if (MicrographForm) {
            MicrographForm->SetTestArea(MeasurementSettings.TestArea, magnification, shape);
            return;
        }
        if (Session->PatternKind() != shape)
            Session->ClearFields();
        Session->SetMeasurement(MeasurementSettings.TestArea, magnification);
        Session->SetPatternKind(shape);
        return;
    }
    if (MicrographForm) {
        MicrographForm->SetMeasurement(MeasurementSettings.TestLineLength, magnification);
        return;
    }
    if (IsAreaPattern(Session->PatternKind())) {
        Session->ClearFields();
        Session->SetMeasurement(MeasurementSettings.TestLineLength, magnification);
        Session->SetPatternKind(TPatternKind::Circles);
    }
    Session->SetMeasurement(MeasurementSettings.TestLineLength, magnification);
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

void AddHelpKey(QWidget *window, const QString &section);

} // namespace

// The manual's window belongs to the main window and goes with it. Made the
// first time it is asked for: its search box's icon is read through every
// image format plugin, which a run that never opens the manual does not
// need; and it reads the manual only then too.
THelpForm *ManualWindow()
{
    if (!HelpWindow) {
        HelpWindow = new THelpForm(MainForm);
        HelpWindow->setAttribute(Qt::WA_QuitOnClose, false);
        HelpWindow->SetManualFile(ManualFile());
        AddHelpKey(HelpWindow, WindowHelpSection(HelpWindow));
    }
    return HelpWindow;
}

namespace {

void ShowHelp(const QString &section)
{
    THelpForm *help = ManualWindow();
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
void AddHelpKey(QWidget *window, const QString &section)
{
    auto *key = new QShortcut(QKeySequence::HelpContents, window);
    QObject::connect(key, &QShortcut::activated, key, [section] { ShowHelp(section); });
}

} // namespace

// Made on first use: the dialog's text boxes and its first layout cost a
// run that never starts a new measurement as much memory as the main
// window's grid.
TNewDlg *NewMeasurementDialog()
{
    if (!NewDlg) {
        // It belongs to the main window so that it stays above it.
        NewDlg = new TNewDlg(MainForm);
        AddHelpKey(NewDlg, WindowHelpSection(NewDlg));
    }
    return NewDlg;
}

TAboutDlg *AboutBox()
{
    if (!AboutDlg) {
        AboutDlg = new TAboutDlg(MainForm);
        AddHelpKey(AboutDlg, WindowHelpSection(AboutDlg));
    }
    return AboutDlg;
}

TKeypadForm *KeypadWindow()
{
    if (!KeypadForm) {
        // A window of its own beside the main window; an open one must not
        // keep the program alive after the main window has closed.
        KeypadForm = new TKeypadForm;
        KeypadForm->setAttribute(Qt::WA_QuitOnClose, false);
        QObject::connect(KeypadForm, &TKeypadForm::CountEntered, MainForm->InputGrid, &TInputGrid::EnterCount);
        AddHelpKey(KeypadForm, WindowHelpSection(KeypadForm));
    }
    return KeypadForm;
}

TMicrographForm *MicrographWindow()
{
    if (MicrographForm)
        return MicrographForm;
    MicrographForm = new TMicrographForm(*Session);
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
    AddHelpKey(MicrographForm, WindowHelpSection(MicrographForm));
    // The window offers the patterns of the measurement's method.
    GiveMeasurement();
    return MicrographForm;
}

QIcon ProgramIcon()
{
    QStringList files;
    for (const int size : ProgramIconSizes)
        files << QStringLiteral(":/icons/vorb-%1.png").arg(size);
    return PngFilesIcon(files);
}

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

void CreateWindows(TLogRecorder *recorder, TSuggestModule *suggest)
{
    Recorder = recorder;
    MainForm = new TMainForm;
    TNewDlg::StoreDefaultSettings();
    // The dialogs belong to the main window so that they stay above it.
    WarningDlg = new TWarningDlg(MainForm);
    // The graph is a window of its own beside the main window; an open one
    // must not keep the program alive after the main window has closed.
    GraphForm = new TGraphForm;
    GraphForm->setAttribute(Qt::WA_QuitOnClose, false);

    // The counting session belongs to the main window's measurement; the
    // Micrograph window only shows it.
    auto *session = Session = new TCountingSession(suggest, MainForm);
    QObject::connect(MainForm, &TMainForm::MicrographRequested, MainForm, [] {
        TMicrographForm *window = MicrographWindow();
        window->show();
        window->raise();
        window->activateWindow();
    });
    session->RowCount = [](int row, double *count) {
        return TextToFloat(SampleCounts().Count(row), QLocale(), count);
    };
    // Save keeps the fields beside the report whenever there are any, so
    // that every count counted on an image can be traced to its field.
    QObject::connect(MainForm, &TMainForm::ReportSaved, MainForm, [session](const QString &path) {
        if (session->Fields().isEmpty())
            return;
        const QString fields = FieldsFileBeside(path);
        QByteArray bytes;
        if (session->FieldsFile(&bytes) && !SaveFileWhole(fields, bytes))
            MessageDlg(QStringLiteral("Unable to save the micrograph fields as file ") + fields, TMsgKind::Error);
    });
    // The reports name where every count from an image came from. An image
    // that changed since it was counted on gets no hash; the fields file,
    // saved next, says so.
    MainForm->ReportSource = [session] {
        TReportData data = CollectReportData();
        QString error;
        session->HashFieldImages(&error);
        data.Micrograph = MicrographProvenance(session->FieldImages(), session->Fields(), session->RowCount);
        return data;
    };
    GiveMeasurement();
    QObject::connect(MainForm, &TMainForm::MeasurementStarted, MainForm, [session] {
        GiveMeasurement();
        session->ClearFields();
        if (MicrographForm)
            MicrographForm->Refresh();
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

    QObject::connect(MainForm, &TMainForm::HelpRequested, MainForm,
                     [](const QString &section) { ShowHelp(section); });
    for (QWidget *window : std::initializer_list<QWidget *>{MainForm, WarningDlg, GraphForm})
        AddHelpKey(window, WindowHelpSection(window));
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
    Session = nullptr; // the main window's
    HelpWindow = nullptr;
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
