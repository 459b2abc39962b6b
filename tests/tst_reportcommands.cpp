// The Save and Print commands as the operator meets them: the save dialog's
// settings and memory, the real dialogs never left waiting, the beep before
// the error box, and the main window's buttons writing what the window shows.

#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/newdlg.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "reportfixture.h"
#include "app/reportcommands.h"
#include "reports/csvreport.h"
#include "reports/textreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Logged in m_events for each beep, so a test can check that the beep comes before the error box.
const QString Beeped = QStringLiteral("beep");

// An unreadable file yields a marker instead of an empty array, so it cannot match expected
// content by accident.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// A failed open is ignored: nothing is written and no error is reported.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

class TestReportCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveDialogSettingsAndMemory();
    void textFilterIgnoresCase();
    void allFilesKeepsTheName();
    void wildcardNameIsNeverSaved();
    void saveWritesCollectedReport();
    void saveFailures_data();
    void saveFailures();
    void cancelledSaveDoesNothing();
    void printGoesToChosenPrinter();
    void printFailures_data();
    void printFailures();
    void cancelledPrintDoesNothing();
    void mainWindowButtons();
    void saveAsCsv_data();
    void saveAsCsv();
    void printWithGraph();

private:
    // One entry per beep, message box ("Caption: text") or unexpected modal dialog, in the order
    // they happened; most tests expect it empty.
    QStringList m_events;
    // Counts calls of a report source, telling whether a report was collected or a cancelled
    // dialog stopped the command first.
    int m_collected = 0;
    TReportSource Source(const TReportData &data)
    {
        // The data is captured by value, so the source stays usable after the caller's variable is
        // gone; each call adds one to m_collected.
        return [this, data] {
            ++m_collected;
            return data;
        };
    }
};

void TestReportCommands::init()
{
    m_events.clear();
    m_collected = 0;
    SetBeepHook([this] { m_events << Beeped; });
    SetMessageDlgHook([this](const QString &text, TMsgKind kind, TMsgButtons) {
        // The box is answered with Ok without being shown; only its caption and text are logged.
        m_events << MsgCaption(kind) + QStringLiteral(": ") + text;
        return TMsgResult::Ok;
    });
    // A real dialog that nobody answers fails the test instead of hanging it.
    SetExecModalHook([this](QDialog &dialog) {
        m_events << QStringLiteral("unexpected modal ") + dialog.metaObject()->className();
        return int(QDialog::Rejected);
    });
    // SaveDialog1() is shared by all tests and remembers the chosen name, so each test starts from
    // the same proposed name.
    SaveDialog1().FileName = QStringLiteral("VRB001.TXT");
}

void TestReportCommands::cleanup()
{
    // Clearing every hook, including those a test set itself, leaves beeps, boxes and dialogs
    // working normally after the test.
    SetBeepHook({});
    SetMessageDlgHook({});
    SetExecModalHook({});
    SetSaveDialogHook({});
    SetPrintDialogHook({});
}

void TestReportCommands::saveDialogSettingsAndMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString oldCurrent = QDir::currentPath();
    // The proposed name VRB001.TXT has no folder, so the dialog resolves it against the current
    // directory; making the temporary folder current keeps the files there.
    QVERIFY(QDir::setCurrent(dir.path()));

    struct Seen
    {
        QStringList filters;
        QString selectedFilter;
        QString suffix;
        bool saveMode = false;
        bool confirmsOverwrite = false;
        QString proposed;
    };
    QVector<Seen> seen;
    QStringList answers{QStringLiteral("first"), QStringLiteral("second.log")};
    // Records each file dialog's settings before answering it; the first answer has no extension,
    // the second has one.
    SetExecModalHook([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        seen.append(Seen{files->nameFilters(), files->selectedNameFilter(), files->defaultSuffix(),
                         files->acceptMode() == QFileDialog::AcceptSave,
                         !files->testOption(QFileDialog::DontConfirmOverwrite),
                         files->selectedFiles().value(0)});
        // Selecting the next answer and accepting stands in for the operator typing a name and
        // pressing Save.
        files->selectFile(answers.takeFirst());
        return int(QDialog::Accepted);
    });

    const TReportData data = ThreeSampleReport();
    SaveReportCommand(nullptr, Source(data));
    SaveReportCommand(nullptr, Source(data));
    // Restored before any check, because a failing QCOMPARE returns at once and would leave the
    // process in the removed temporary folder.
    QDir::setCurrent(oldCurrent);

    QCOMPARE(seen.size(), 2);
    // The text type comes first and is preselected; this order is what the operator sees in the
    // list.
    const QStringList filters{QStringLiteral("Text (*.TXT)"), QStringLiteral("All files (*)"),
                              QStringLiteral("CSV (*.csv)")};
    for (const Seen &s : seen) {
        QCOMPARE(s.filters, filters);
        QCOMPARE(s.selectedFilter, filters.first());
        QCOMPARE(s.suffix, QStringLiteral("txt"));
        QVERIFY(s.saveMode);
        QVERIFY(s.confirmsOverwrite);
    }
    // The first use proposes VRB001.TXT in the current folder, the second the
    // file chosen the first time, with the suffix the dialog added to it.
    QCOMPARE(seen.at(0).proposed, dir.filePath(QStringLiteral("VRB001.TXT")));
    // "first" came back as first.txt: the default suffix "txt" was appended, and that completed
    // name was remembered for the second use.
    QCOMPARE(seen.at(1).proposed, dir.filePath(QStringLiteral("first.txt")));
    // "second.log" already had an extension, so no suffix was added.
    QCOMPARE(SaveDialog1().FileName, dir.filePath(QStringLiteral("second.log")));

    QByteArray expected;
    // Both files must hold exactly the text report the data produces, the same bytes each time.
    QVERIFY(TextReportBytes(data, &expected));
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("first.txt"))), expected);
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("second.log"))), expected);
    QCOMPARE(m_events, QStringList{});
}

void TestReportCommands::textFilterIgnoresCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The filter's pattern is upper case; lower.txt and Mixed.Txt being listed shows the match
    // ignores case, and other.doc stays hidden until "All files" is chosen.
    for (const char *name : {"lower.txt", "UPPER.TXT", "Mixed.Txt", "other.doc"})
        WriteFile(dir.filePath(QString::fromLatin1(name)), "x");

    QFileDialog dialog;
    SaveDialog1().Configure(dialog);
    dialog.setDirectory(dir.path());
    dialog.show();
    // Found by the object name of the dialog's own file list; the check fails if the dialog has
    // none.
    auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"));
    QVERIFY(list);
    auto listed = [list] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names << list->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };
    // QTRY_COMPARE retries because the dialog fills its list from the file system in the
    // background.
    QTRY_COMPARE(listed(), (QStringList{"Mixed.Txt", "UPPER.TXT", "lower.txt"}));
    dialog.selectNameFilter(QStringLiteral("All files (*)"));
    QTRY_COMPARE(listed(), (QStringList{"Mixed.Txt", "UPPER.TXT", "lower.txt", "other.doc"}));
}

// Switching the file type must not rewrite the name the operator sees: the
// old "*.*" turned VRB001.TXT into VRB001.*, and saved a file of that name.
void TestReportCommands::allFilesKeepsTheName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"NOTES", "old.txt"})
        WriteFile(dir.filePath(QString::fromLatin1(name)), "x");
    // The shared dialog's name is set only while Configure copies it into this dialog, then
    // restored so later tests start from VRB001.TXT.
    const QString oldName = SaveDialog1().FileName;
    SaveDialog1().FileName = dir.filePath(QStringLiteral("VRB001.TXT"));
    QFileDialog dialog;
    SaveDialog1().Configure(dialog);
    SaveDialog1().FileName = oldName;
    dialog.show();
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"));
    QVERIFY(types && name && list);
    QCOMPARE(name->text(), QStringLiteral("VRB001.TXT"));
    auto listed = [list] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names << list->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };

    // As the operator picks it: the list's keys emit the combo's activation.
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    QVERIFY(types->currentText().startsWith(QStringLiteral("All files")));
    // The name keeps its .TXT extension; only the files listed change.
    QCOMPARE(name->text(), QStringLiteral("VRB001.TXT"));
    // A file without an extension is a file too.
    QTRY_COMPARE(listed(), (QStringList{"NOTES", "old.txt"}));

    // A name typed under "All files" stays as typed on the way back.
    name->setText(QStringLiteral("mine.txt"));
    QTest::keyClick(types, Qt::Key_Up);
    QVERIFY(types->currentText().startsWith(QStringLiteral("Text")));
    QCOMPARE(name->text(), QStringLiteral("mine.txt"));
    QCOMPARE(dialog.selectedFiles().value(0), dir.filePath(QStringLiteral("mine.txt")));
}

// A name with a wildcard in it is a pattern, not a file: the dialog comes
// back (with a beep) instead of a file of that name being written.
void TestReportCommands::wildcardNameIsNeverSaved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two patterns, then a plain name: only the third answer may end the loop, and answers being
    // empty afterwards shows the dialog opened exactly three times.
    QStringList answers{QStringLiteral("VRB001.*"), QStringLiteral("VRB?.TXT"), QStringLiteral("VRB001.TXT")};
    QStringList proposed;
    SetExecModalHook([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        m_events << QStringLiteral("dialog");
        // Logs the name the dialog proposes each time it opens, before the answer replaces it.
        proposed << QFileInfo(files->selectedFiles().value(0)).fileName();
        // The answers are bare names, so the folder is set at each opening to resolve them in the
        // temporary directory.
        files->setDirectory(dir.path());
        files->selectFile(answers.takeFirst());
        return int(QDialog::Accepted);
    });
    // A fresh TSaveDialog, not the shared one, so this test leaves SaveDialog1 untouched.
    TSaveDialog save;
    save.DefaultExt = QStringLiteral("txt");
    save.Filters = QStringList{QStringLiteral("Text (*.TXT)")};
    save.FileName = dir.filePath(QStringLiteral("VRB001.TXT"));

    QVERIFY(save.Execute());
    QCOMPARE(save.FileName, dir.filePath(QStringLiteral("VRB001.TXT")));
    // A beep follows each rejected pattern, and no error box appears.
    QCOMPARE(m_events, (QStringList{"dialog", Beeped, "dialog", Beeped, "dialog"}));
    // Each time the dialog comes back with what was typed, to be corrected.
    QCOMPARE(proposed, (QStringList{"VRB001.TXT", "VRB001.*", "VRB?.TXT"}));
    QVERIFY(answers.isEmpty());
}

void TestReportCommands::saveWritesCollectedReport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VRB001.TXT"));
    // The old file is longer than the report; comparing the whole file afterwards shows it was
    // truncated, not overwritten only up to the report's length.
    WriteFile(path, QByteArray(4000, 'o'));
    QString proposed;
    // The hook stands in for the dialog: it notes the proposed name, answers with the full path
    // and accepts.
    SetSaveDialogHook([&](TSaveDialog &dialog) {
        proposed = dialog.FileName;
        dialog.FileName = path;
        return true;
    });

    TReportData data = ThreeSampleReport();
    // An empty trailing comment line is included, so the saved text must carry it exactly as
    // TextReportBytes writes it.
    data.Comments = QStringList{QStringLiteral("first"), QString()};
    SaveReportCommand(nullptr, Source(data));

    QCOMPARE(proposed, QStringLiteral("VRB001.TXT"));
    QByteArray expected;
    QVERIFY(TextReportBytes(data, &expected));
    QCOMPARE(ReadAll(path), expected);
    // The report is collected once, after the name was chosen.
    QCOMPARE(m_collected, 1);
    QCOMPARE(m_events, QStringList{});
}

void TestReportCommands::saveFailures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("badCount");

    // "5O" ends in a capital letter O, not a zero, so the count does not parse.
    QTest::newRow("a count that is not a number") << "old.txt" << "5O";
    // A folder of that name exists, so no file can be written there; the counts stay valid here
    // and in the next row.
    QTest::newRow("a folder") << "folder" << "";
    // old.txt is a file, so nothing can be created beneath it.
    QTest::newRow("a parent that is a file") << "old.txt/new.txt" << "";
}

void TestReportCommands::saveFailures()
{
    QFETCH(QString, target);
    QFETCH(QString, badCount);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteFile(dir.filePath(QStringLiteral("old.txt")), "old report\r\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(target);
    SetSaveDialogHook([&](TSaveDialog &dialog) {
        dialog.FileName = path;
        return true;
    });

    TReportData data = ThreeSampleReport();
    if (!badCount.isEmpty())
        data.Counts[2] = badCount;
    SaveReportCommand(nullptr, Source(data));

    // Each failure gives a beep first and then one error box naming the path.
    QCOMPARE(m_events, (QStringList{Beeped, "Error: Unable to save the results as file " + path}));
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("old.txt"))), QByteArray("old report\r\n"));
    // No new entry appears: nothing partial or temporary is left behind, and the folder stays a
    // folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"folder", "old.txt"}));
}

void TestReportCommands::cancelledSaveDoesNothing()
{
    SetSaveDialogHook([](TSaveDialog &dialog) {
        dialog.FileName = QStringLiteral("/nonexistent/typed-then-cancelled.txt");
        // The hook changes the name before cancelling; returning false must stop the command
        // before the report is collected.
        return false;
    });
    SaveReportCommand(nullptr, Source(ThreeSampleReport()));
    QCOMPARE(m_collected, 0);
    QCOMPARE(m_events, QStringList{});

    // The real dialog, cancelled, keeps the name it proposed.
    SetSaveDialogHook({});
    // Rejecting the real dialog stands in for the operator pressing Cancel.
    SetExecModalHook([](QDialog &) { return int(QDialog::Rejected); });
    SaveDialog1().FileName = QStringLiteral("VRB001.TXT");
    SaveReportCommand(nullptr, Source(ThreeSampleReport()));
    QCOMPARE(SaveDialog1().FileName, QStringLiteral("VRB001.TXT"));
    QCOMPARE(m_collected, 0);
    QCOMPARE(m_events, QStringList{});
}

void TestReportCommands::printGoesToChosenPrinter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    // Turns the chosen printer into a PDF file, so the print can be checked on disk.
    SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });

    PrintReportCommand(nullptr, Source(ThreeSampleReport()));

    const QByteArray bytes = ReadAll(pdf);
    QVERIFY(bytes.startsWith("%PDF-"));
    // One "/Type /Page" entry: the three-sample report fits one page.
    QCOMPARE(bytes.count("/Type /Page\n"), 1);
    // The job carries the report's title as its document name, on the shared dialog's printer.
    QCOMPARE(PrintDialog1().Printer().docName(), QStringLiteral("Vorb's Method"));
    QCOMPARE(m_collected, 1);
    QCOMPARE(m_events, QStringList{});
}

void TestReportCommands::printFailures_data()
{
    QTest::addColumn<QString>("output"); // relative to a temporary folder
    QTest::addColumn<QString>("badCount");

    // "1/2" is a fraction, not a count, so the report is rejected before the job starts.
    QTest::newRow("a count that is not a number") << "printed.pdf" << "1/2";
    // The folder "missing" does not exist, so the PDF file cannot be opened and the job cannot
    // start.
    QTest::newRow("the printer cannot start the job") << "missing/printed.pdf" << "";
}

void TestReportCommands::printFailures()
{
    QFETCH(QString, output);
    QFETCH(QString, badCount);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(output));
        return true;
    });
    TReportData data = ThreeSampleReport();
    if (!badCount.isEmpty())
        data.Counts[0] = badCount;
    PrintReportCommand(nullptr, Source(data));

    // Unlike the save error, the print error names no file.
    QCOMPARE(m_events, (QStringList{Beeped, QStringLiteral("Error: Unable to print the results.")}));
    // In neither case is an output file created.
    QVERIFY(!QFileInfo::exists(dir.filePath(output)));
}

void TestReportCommands::cancelledPrintDoesNothing()
{
    QPrintDialog *shown = nullptr;
    QPrinter *itsPrinter = nullptr;
    SetExecModalHook([&](QDialog &dialog) {
        shown = qobject_cast<QPrintDialog *>(&dialog);
        itsPrinter = shown ? shown->printer() : nullptr;
        return int(QDialog::Rejected);
    });
    PrintReportCommand(nullptr, Source(ThreeSampleReport()));
    QVERIFY(shown);
    // The dialog works on the shared dialog's printer, so settings chosen there are kept between
    // prints.
    QCOMPARE(itsPrinter, &PrintDialog1().Printer());
    // Cancelling stops the command before the report is collected.
    QCOMPARE(m_collected, 0);
    QCOMPARE(m_events, QStringList{});
}

void TestReportCommands::mainWindowButtons()
{
    // Cleared so that the check below shows CreateWindows itself sets the default name.
    SaveDialog1().FileName.clear();
    CreateWindows();
    // The scope guard destroys the windows even when a check fails and returns early.
    auto destroy = qScopeGuard([] { DestroyWindows(); });
    QCOMPARE(SaveDialog1().FileName, QStringLiteral("VRB001.TXT"));

    NewMeasurementDialog()->OperatorEdit->setText(QStringLiteral("A. Operator"));
    NewMeasurementDialog()->SpecimenEdit->setText(QStringLiteral("Brass 7"));
    NewMeasurementDialog()->CommentsMemo->setPlainText(QStringLiteral("polished"));
    SessionInfo.StartTime = QDateTime(QDate(2026, 3, 7), QTime(9, 30, 0));
    MeasurementSettings = TMeasurementSettings{95, 100, 100};
    MainForm->ShowSettings();
    SampleCounts().Clear();
    // Six counts, 51 to 56, in rows 1 to 6.
    for (int row = 1; row <= 6; ++row)
        SampleCounts().SetCount(row, QString::number(50 + row));
    EvaluateCounts();
    QVERIFY(MainForm->SaveBtn->isEnabled());
    QVERIFY(MainForm->PrintBtn->isEnabled());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VRB001.TXT"));
    SetSaveDialogHook([&](TSaveDialog &dialog) {
        dialog.FileName = path;
        return true;
    });
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });

    QTest::mouseClick(MainForm->SaveBtn, Qt::LeftButton);
    QTest::mouseClick(MainForm->PrintBtn, Qt::LeftButton);
    // Both clicks go through the hooked dialogs, so no beep or box may appear.
    QCOMPARE(m_events, QStringList{});

    const QStringList lines = QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n"));
    QVERIFY(lines.contains(QStringLiteral("  Operator: A. Operator")));
    QVERIFY(lines.contains(QStringLiteral("  Specimen: Brass 7")));
    QVERIFY(lines.contains(QStringLiteral("  Comments: polished")));
    // Each result line must carry the very text the main window's label shows, so window and file
    // agree.
    QVERIFY(lines.contains(QStringLiteral("  Samples: ") + MainForm->SamplesLabel->text()));
    QVERIFY(lines.contains(QStringLiteral("  Confidence Level: ") + MainForm->CLLabel->text()));
    QVERIFY(lines.contains(QStringLiteral("  Mean Lineal Intercept Length: ") + MainForm->MeanLabel->text()));
    QVERIFY(lines.contains(QStringLiteral("  ASTM Grain Size: ") + MainForm->ASTMGrainSizeLbl->text()));
    QVERIFY(!MainForm->ASTMGrainSizeLbl->text().isEmpty());
    // With six samples in three column pairs, the text report's first table line holds samples 1,
    // 3 and 5, each count with one decimal.
    QVERIFY(lines.contains(QStringLiteral("   1      51.0       3      53.0       5      55.0    ")));
    QVERIFY(ReadAll(pdf).startsWith("%PDF-"));
}

void TestReportCommands::saveAsCsv_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("csv");

    // The CSV filter adds .csv to a bare name.
    QTest::newRow("CSV type, no extension typed") << "CSV (*.csv)" << "run5" << "run5.csv" << true;
    // A .csv extension typed under the text filter still gives CSV.
    QTest::newRow("text type, .csv typed") << "Text (*.TXT)" << "run6.csv" << "run6.csv" << true;
    // Under the CSV filter a typed .txt name keeps its extension yet gets CSV content.
    QTest::newRow("CSV type, .txt typed") << "CSV (*.csv)" << "run7.txt" << "run7.txt" << true;
    // Only the text filter with no extension typed gives a text report, with "txt" appended.
    QTest::newRow("text type, no extension typed") << "Text (*.TXT)" << "run8" << "run8.txt" << false;
}

void TestReportCommands::saveAsCsv()
{
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, csv);

    // The expected CSV is built from these global settings, results and counts, so they are set
    // and evaluated first.
    MeasurementSettings = TMeasurementSettings{95, 100, 100};
    SampleCounts().Clear();
    for (int row = 1; row <= 3; ++row)
        SampleCounts().SetCount(row, QString::number(50 + row));
    EvaluateCounts();
    // The guard clears the global counts and results again, so later tests do not see them.
    auto clear = qScopeGuard([] {
        SampleCounts().Clear();
        ResetResults();
    });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SaveDialog1().FileName = dir.filePath(QStringLiteral("VRB001.TXT"));
    SetExecModalHook([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        // As the operator does it: the type from the list, then the name.
        auto *types = files->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        // A dialog without this combo or without the wanted filter is rejected, and the
        // comparisons below then fail.
        if (!types || types->findText(filter) < 0)
            return int(QDialog::Rejected);
        // Changing the index in code emits no activation signal, hence the two emits that follow.
        types->setCurrentIndex(types->findText(filter));
        // What the list sends when the operator picks an entry.
        Q_EMIT types->activated(types->currentIndex());
        Q_EMIT types->textActivated(types->currentText());
        files->selectFile(typed);
        return int(QDialog::Accepted);
    });
    SaveReportCommand(nullptr, [] { return ThreeSampleReport(); });
    QCOMPARE(m_events, QStringList{});
    // The remembered name shows what was written, suffix included.
    QCOMPARE(SaveDialog1().FileName, dir.filePath(written));

    QByteArray expected;
    // For CSV the expected bytes come from the global state with the default QLocale; for text,
    // from the same ThreeSampleReport the source returns.
    if (csv)
        QVERIFY(CsvReportBytes(MeasurementSettings, InterceptResults, SampleCounts(), QLocale(), &expected));
    else
        QVERIFY(TextReportBytes(ThreeSampleReport(), &expected));
    QCOMPARE(ReadAll(dir.filePath(written)), expected);
}

void TestReportCommands::printWithGraph()
{
    CreateWindows();
    auto destroy = qScopeGuard([] {
        // The option is reset in the guard too, so a failed check cannot leave the graph switched
        // on for later tests.
        PrintDialog1().IncludeGraph = false;
        DestroyWindows();
    });
    MeasurementSettings = TMeasurementSettings{95, 100, 100};
    SampleCounts().Clear();
    for (int row = 1; row <= 6; ++row)
        SampleCounts().SetCount(row, QString::number(50 + 3 * row));
    EvaluateCounts();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The real print dialog, answered by ticking the option on its tab.
    QPrinter &printer = PrintDialog1().Printer();
    // The shared printer writes PDF; only its file name changes between the two passes.
    printer.setOutputFormat(QPrinter::PdfFormat);
    for (const bool tick : {false, true}) {
        const QString pdf = dir.filePath(tick ? QStringLiteral("graph.pdf") : QStringLiteral("plain.pdf"));
        printer.setOutputFileName(pdf);
        bool sawBox = false;
        SetExecModalHook([&](QDialog &dialog) {
            auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("IncludeGraphBox"));
            // The box must exist, carry this label and start unticked at every opening, the second
            // one included.
            sawBox = box && box->text() == QStringLiteral("Include the distribution graph") && !box->isChecked();
            if (box)
                box->setChecked(tick);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(MainForm->PrintBtn, Qt::LeftButton);
        QVERIFY(sawBox);
        QCOMPARE(PrintDialog1().IncludeGraph, tick);
        // Reset after each pass so the second pass's dialog again starts unticked.
        PrintDialog1().IncludeGraph = false;
        QVERIFY(ReadAll(pdf).startsWith("%PDF-"));
    }
    // Neither pass may beep or show an error.
    QCOMPARE(m_events, QStringList{});
    // The graph's drawing makes the file larger; its texts are checked in
    // tst_cli, which reads the pages back.
    QVERIFY(ReadAll(dir.filePath(QStringLiteral("graph.pdf"))).size()
            > ReadAll(dir.filePath(QStringLiteral("plain.pdf"))).size() + 1000);
}

QTEST_MAIN(TestReportCommands)
#include "tst_reportcommands.moc"
