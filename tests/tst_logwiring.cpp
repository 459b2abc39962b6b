// The measurement log in the desktop program: Save and Open record, a failing
// log costs no report and speaks once, Ctrl+H lists, filters and compares,
// and the trend window saves what it draws.

#include "app/logrecorder.h"
#include "app/mainform.h"
#include "app/reportcommands.h"
#include "app/windows.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/historyform.h"
#include "dialogs/newdlg.h"
#include "dialogs/trendform.h"
#include "platform/slggraph.h"
#include "uihooks.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A measurement of five fields typed in as the operator would.
void Measure(const QString &specimen, const QDateTime &start, const QStringList &counts,
             const TMeasurementSettings &settings = TMeasurementSettings{95, 100, 100})
{
    // Operator, specimen, a one-item list and the settings go to the new measurement dialog; the
    // same settings are also set globally before StartMeasurement.
    NewMeasurementDialog()->SetSession(QStringLiteral("A. Lab"), specimen, {QStringLiteral("nital")}, settings);
    MeasurementSettings = settings;
    MainForm->StartMeasurement();
    // Set after StartMeasurement, so the given time is the one in place when the report is saved
    // and logged.
    SessionInfo.StartTime = start;
    // Count i goes into grid row i + 1, since rows start at 1; EvaluateCounts then computes the
    // results without typing into the grid.
    for (int i = 0; i < counts.size(); ++i)
        SampleCounts().SetCount(i + 1, counts[i]);
    EvaluateCounts();
}

void SaveAs(const QString &path)
{
    // The hook fills in the path and confirms the save dialog. It is removed after the click so no
    // later save reuses the path.
    SetSaveDialogHook([path](TSaveDialog &dialog) {
        dialog.FileName = path;
        return true;
    });
    MainForm->SaveBtnClick();
    SetSaveDialogHook({});
}

// The same five counts as the keypad tests' worked example.
const QStringList Five{QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
                       QStringLiteral("80")};

} // namespace

class TestLogWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected numbers such as 1,984.0 rely on en_US separators.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void saveAndOpenRecordOneEntry();
    void failingLogCostsNoReport();
    void historyFiltersAndCompares();
    void historyPagesALargeLog();
    void planimetricSaveShowsNA();
    void damagedLogIsFoundAtStart();
    void trendSavesWhatItDraws();
};

void TestLogWiring::saveAndOpenRecordOneEntry()
{
    QTemporaryDir dir;
    TLogLocation location;
    location.SqlitePath = dir.filePath(QStringLiteral("log.sqlite"));
    // Each test points its recorder at a log in its own temporary folder, so it starts from an
    // empty log.
    TLogRecorder recorder(location);
    TUiHooks ui;
    CreateWindows(&recorder);
    const QDateTime start(QDate(2026, 4, 1), QTime(10, 0, 0));
    Measure(QStringLiteral("Heat 9"), start, Five);
    const QString first = dir.filePath(QStringLiteral("VRB001.TXT"));
    const QString second = dir.filePath(QStringLiteral("VRB002.TXT"));
    SaveAs(first);
    // Saving one measurement twice keeps one log row, holding the path and SHA-256 of the later
    // report.
    SaveAs(second);

    std::vector<TLogRow> rows;
    QVERIFY(recorder.Log().Rows(&rows));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].Specimen, QStringLiteral("Heat 9"));
    QCOMPARE(rows[0].StartTime(), start);
    QCOMPARE(rows[0].ReportPath, second);
    QByteArray hash;
    QVERIFY(FileSha256(second, &hash));
    // FileSha256 fills a byte array, compared as Latin-1 text with the stored hash.
    QCOMPARE(rows[0].ReportSha256, QString::fromLatin1(hash));
    QCOMPARE(rows[0].Results.SampleCount, 5);

    // Opening the first report again is the same measurement.
    ui.Answers << TMsgResult::Yes; // discard the samples on screen
    // Reopening the first report points the one row back at it rather than adding a row.
    QVERIFY(OpenMeasurement(first));
    QVERIFY(recorder.Log().Rows(&rows));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].ReportPath, first);
    QCOMPARE(ui.Messages.size(), 1); // the question alone
    DestroyWindows();
}

void TestLogWiring::failingLogCostsNoReport()
{
    QTemporaryDir dir;
    // The log's folder would have to be inside a plain file.
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    // An empty file at this name means the log's path can only lie below a file, never a folder.
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TLogLocation location;
    location.SqlitePath = blocker + QStringLiteral("/log.sqlite");
    TLogRecorder recorder(location);
    TUiHooks ui;
    CreateWindows(&recorder);
    Measure(QStringLiteral("Heat 10"), QDateTime(QDate(2026, 4, 2), QTime(9, 0)), Five);
    const QString a = dir.filePath(QStringLiteral("A.TXT"));
    const QString b = dir.filePath(QStringLiteral("B.TXT"));
    SaveAs(a);
    SaveAs(b);
    // Both reports are still written although the log cannot be.
    QVERIFY(QFileInfo(a).size() > 0);
    QVERIFY(QFileInfo(b).size() > 0);
    // Two saves bring only one message, a warning naming the log path, and no beep.
    QCOMPARE(ui.Messages.size(), 1);
    QCOMPARE(ui.Messages[0].Kind, TMsgKind::Warning);
    QVERIFY2(ui.Messages[0].Text.contains(location.SqlitePath), qPrintable(ui.Messages[0].Text));
    QCOMPARE(ui.Beeps, 0);
    DestroyWindows();
}

void TestLogWiring::historyFiltersAndCompares()
{
    QTemporaryDir dir;
    TLogLocation location;
    location.SqlitePath = dir.filePath(QStringLiteral("log.sqlite"));
    TLogRecorder recorder(location);
    TUiHooks ui;
    CreateWindows(&recorder);
    // Three entries go straight into the log. Entries 0 and 2 are Heat 1, entry 2 is by B. Other
    // on May 3, and G rises 8.00, 8.10, 8.20.
    for (int i = 0; i < 3; ++i) {
        TLogEntry e;
        e.Operator = i == 2 ? QStringLiteral("B. Other") : QStringLiteral("A. Lab");
        e.Specimen = i == 1 ? QStringLiteral("Heat 2") : QStringLiteral("Heat 1");
        e.StartTime = QDateTime(QDate(2026, 5, 1 + i), QTime(8, 0));
        e.Settings = TMeasurementSettings{95, 100, 100};
        e.Results.SampleCount = 5;
        e.Results.GrainSizeG = 8 + i * 0.1;
        e.Path = dir.filePath(QStringLiteral("R%1.TXT").arg(i));
        QVERIFY2(recorder.Log().Record(e), qPrintable(recorder.Log().Error()));
    }
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    // Ctrl+H on the active main window opens the history.
    QTest::keyClick(MainForm, Qt::Key_H, Qt::ControlModifier);
    THistoryForm *history = HistoryWindow();
    QVERIFY(history);
    QCOMPARE(history->Model->ShownCount(), 3);
    // The filter ignores case: heat 1 matches entries 0 and 2.
    history->SpecimenEdit->setText(QStringLiteral("heat 1"));
    QCOMPARE(history->Model->ShownCount(), 2);
    // From May 2 leaves only entry 2, dated May 3.
    history->FromEdit->setText(QStringLiteral("2026-05-02"));
    QCOMPARE(history->Model->ShownCount(), 1);
    QCOMPARE(history->Model->RowAt(0).Operator, QStringLiteral("B. Other"));
    history->FromEdit->clear();
    // With the From filter cleared, both Heat 1 rows are selected; two rows enable Compare but not
    // Open.
    history->Table->selectAll();
    QVERIFY(history->CompareButton->isEnabled());
    QVERIFY(!history->OpenButton->isEnabled());
    history->CompareButton->click();
    QTableWidget *comparison = history->Comparison();
    QVERIFY(comparison && comparison->isVisible());
    QCOMPARE(comparison->columnCount(), 2);
    // Column 1 is entry 2, whose G of 8.2 is shown with two decimals.
    QCOMPARE(comparison->item(TLogTableModel::G, 1)->text(), QStringLiteral("8.20"));

    history->Table->selectRow(0);
    QVERIFY(history->TrendButton->isEnabled());
    // One selected row gives a trend of two points, as many as there are Heat 1 entries.
    history->TrendButton->click();
    QVERIFY(TrendWindow() && TrendWindow()->isVisible());
    QCOMPARE(TrendWindow()->Series().G.size(), size_t(2));
    QCOMPARE(ui.Messages.size(), 0);
    DestroyWindows();
}

// More rows than the table keeps: rows far apart come from their own pages,
// filters narrow in the database, and the rows selected on two pages are the
// ones compared.
void TestLogWiring::historyPagesALargeLog()
{
    QTemporaryDir dir;
    TLogLocation location;
    location.SqlitePath = dir.filePath(QStringLiteral("log.sqlite"));
    // The log is used directly, without windows or recorder, and handed to a standalone form.
    TMeasurementLog log(location);
    std::vector<TLogEntry> entries;
    // Two pages more than the model keeps, plus 7 rows, so reading back must fetch pages again.
    const int total = TLogTableModel::PageSize * int(TLogTableModel::PagesKept + 2) + 7;
    for (int i = 0; i < total; ++i) {
        TLogEntry e;
        e.Operator = QStringLiteral("A. Lab");
        e.Specimen = QStringLiteral("Heat %1").arg(i);
        // Entries are an hour apart, so row i holds Heat i in time order.
        e.StartTime = QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(3600LL * i);
        e.Settings = TMeasurementSettings{95, 100, 100};
        e.Results.SampleCount = 5;
        e.Results.GrainSizeG = 8 + (i % 10) * 0.1;
        entries.push_back(e);
    }
    QVERIFY2(log.RecordAll(entries), qPrintable(log.Error()));
    THistoryForm form;
    QVERIFY2(form.SetLog(&log), qPrintable(log.Error()));
    QCOMPARE(form.Model->ShownCount(), total);
    // From the end back to the start, through more pages than are kept.
    for (int row : {total - 1, total / 2, 3 * TLogTableModel::PageSize + 5, 0}) {
        const TLogRow &r = form.Model->RowAt(row);
        QCOMPARE(r.Specimen, QStringLiteral("Heat %1").arg(row));
    }
    // Half-page steps from the end read each page more than once.
    for (int row = total - 1; row >= 0; row -= TLogTableModel::PageSize / 2)
        QCOMPARE(form.Model->RowAt(row).Specimen, QStringLiteral("Heat %1").arg(row));

    // Rows 1 and far lie on different pages; the comparison must name both, in row order.
    const int far = total - 3;
    form.Table->selectionModel()->select(form.Model->index(1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form.Table->selectionModel()->select(form.Model->index(far, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(form.CompareButton->isEnabled());
    form.CompareButton->click();
    QTableWidget *comparison = form.Comparison();
    QVERIFY(comparison);
    QCOMPARE(comparison->columnCount(), 2);
    QCOMPARE(comparison->horizontalHeaderItem(0)->text(), QStringLiteral("Heat 1"));
    QCOMPARE(comparison->horizontalHeaderItem(1)->text(), QStringLiteral("Heat %1").arg(far));
    // A whole log selected is too many to set side by side.
    form.Table->selectAll();
    QVERIFY(!form.CompareButton->isEnabled());

    form.SpecimenEdit->setText(QStringLiteral("heat 12"));
    // Heat 12, 120 to 129, 1200 to 1299 ... of those there are.
    int expected = 0;
    for (int i = 0; i < total; ++i)
        expected += QString::number(i).startsWith(QLatin1String("12"));
    QCOMPARE(form.Model->ShownCount(), expected);
    // The last filtered row still begins with Heat 12, and the first is Heat 12 itself, the
    // earliest.
    QCOMPARE(form.Model->RowAt(expected - 1).Specimen.left(7), QStringLiteral("Heat 12"));
    form.Table->selectRow(0);
    QVERIFY(form.TrendButton->isEnabled());
    QCOMPARE(form.SelectedRows().at(0).Specimen, QStringLiteral("Heat 12"));
}

// Saved with the planimetric method: the log holds N_A, and the History
// shows it where a length would stand for intercepts.
void TestLogWiring::planimetricSaveShowsNA()
{
    QTemporaryDir dir;
    TLogLocation location;
    location.SqlitePath = dir.filePath(QStringLiteral("log.sqlite"));
    TLogRecorder recorder(location);
    TUiHooks ui;
    CreateWindows(&recorder);
    TMeasurementSettings settings{95, 100, 200};
    settings.Method = TMeasurementMethod::Planimetric;
    settings.TestArea = 5000;
    // Fields of 248 grains on average: N_A 1984, G 8.00. Not all equal, which
    // would make the histogram complain.
    const QStringList counts{QStringLiteral("240"), QStringLiteral("250"), QStringLiteral("248"),
                             QStringLiteral("256"), QStringLiteral("246")};
    // (240 + 250 + 248 + 256 + 246) / 5 = 1240 / 5 = 248 grains per field.
    Measure(QStringLiteral("Steel 1045"), QDateTime(QDate(2026, 4, 3), QTime(11, 0)), counts, settings);
    SaveAs(dir.filePath(QStringLiteral("P.TXT")));
    ShowHistory();
    THistoryForm *history = HistoryWindow();
    QVERIFY(history);
    QCOMPARE(history->Model->ShownCount(), 1);
    const TLogRow &row = history->Model->RowAt(0);
    QCOMPARE(row.Method, QStringLiteral("planimetric"));
    // N_A is shown with a group separator and one decimal, G with two, and the intercept mean cell
    // stays empty.
    QCOMPARE(TLogTableModel::Cell(row, TLogTableModel::NA), QStringLiteral("1,984.0"));
    QCOMPARE(TLogTableModel::Cell(row, TLogTableModel::G), QStringLiteral("8.00"));
    QVERIFY(TLogTableModel::Cell(row, TLogTableModel::Mean).isEmpty());
    // Filtering by the intercept method hides the one planimetric row.
    history->MethodBox->setCurrentText(QStringLiteral("intercept"));
    QCOMPARE(history->Model->ShownCount(), 0);
    QCOMPARE(ui.Messages.size(), 0);
    DestroyWindows();
}

// A damaged log is found when the program starts, moved aside and told,
// before the first Save or Ctrl+H would meet it.
void TestLogWiring::damagedLogIsFoundAtStart()
{
    QTemporaryDir dir;
    TLogLocation location;
    location.SqlitePath = dir.filePath(QStringLiteral("log.sqlite"));
    // Text that is not an SQLite database, repeated 64 times.
    const QByteArray garbage = QByteArray("no database here\n").repeated(64);
    {
        QFile file(location.SqlitePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    TLogRecorder recorder(location);
    TUiHooks ui;
    CreateWindows(&recorder);
    // QTRY keeps the event loop running, so the check also passes if the warning only comes after
    // CreateWindows returns.
    QTRY_COMPARE(ui.Messages.size(), 1);
    QCOMPARE(ui.Messages[0].Kind, TMsgKind::Warning);
    QVERIFY2(ui.Messages[0].Text.contains(QStringLiteral("moved")), qPrintable(ui.Messages[0].Text));
    // Exactly one file is moved aside under the damaged suffix, and it still holds the original
    // bytes.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("log.sqlite.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QFile moved(dir.filePath(aside[0]));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), garbage);
    // Ctrl+H afterwards finds the new, empty log and says nothing more.
    ShowHistory();
    QCOMPARE(HistoryWindow()->Model->ShownCount(), 0);
    QCOMPARE(ui.Messages.size(), 1);
    DestroyWindows();
}

// The chart marks the points outside the tolerance with crosses, and
// the PNG, SVG and CSV come from what it holds.
void TestLogWiring::trendSavesWhatItDraws()
{
    TTrendSeries series;
    series.Specimen = QStringLiteral("Heat 1");
    for (int i = 0; i < 6; ++i) {
        series.Times.push_back(QDateTime(QDate(2026, 1, 1 + i), QTime(8, 0)));
        // G alternates 8.0 and 8.1, except for the 9.5 at index 4.
        series.G.push_back(i == 4 ? 9.5 : 8.0 + 0.1 * (i % 2));
        series.Operators.push_back(QStringLiteral("A. Lab"));
    }
    TTrendForm form;
    // SetSeries takes the series and a callback returning bytes; this test does not check those
    // bytes.
    form.SetSeries(series, [](const TTrendSeries &) { return QByteArray("index\r\n"); });
    // Counts drawn red lines of width 2 among the graph's recorded calls; each cross takes two of
    // them.
    auto redSegments = [&form] {
        int n = 0;
        for (const TLineCall &call : form.TrendGraph->LineCalls())
            n += call.Drawn && call.Color == QColor(Qt::red) && call.Width == 2;
        return n;
    };
    QCOMPARE(redSegments(), 0);
    // The limit takes effect on editingFinished, which is emitted here by hand.
    form.SpecHighEdit->setText(QStringLiteral("9"));
    Q_EMIT form.SpecHighEdit->editingFinished();
    QCOMPARE(form.Series().SpecHigh, std::optional<double>(9));
    // Only the 9.5 at index 4 is above 9.
    QCOMPARE(redSegments(), 2); // one cross, two strokes
    // Text that is not a number leaves the limit at 9 and puts 9 back in the edit.
    form.SpecHighEdit->setText(QStringLiteral("nine"));
    Q_EMIT form.SpecHighEdit->editingFinished();
    QCOMPARE(form.Series().SpecHigh, std::optional<double>(9));
    QCOMPARE(form.SpecHighEdit->text(), QStringLiteral("9"));

    QTemporaryDir dir;
    QString error;
    // The three paths differ only in extension, so SaveTo must tell the formats apart by it; each
    // file must come out non-empty.
    for (const char *name : {"trend.png", "trend.svg", "trend.csv"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QVERIFY2(form.SaveTo(path, &error), qPrintable(error));
        QVERIFY(QFileInfo(path).size() > 0);
    }
    QFile svg(dir.filePath(QStringLiteral("trend.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    // The SVG carries the specimen name.
    QVERIFY(svg.readAll().contains("Heat 1"));
}

QTEST_MAIN(TestLogWiring)
#include "tst_logwiring.moc"
