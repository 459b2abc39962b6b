// Open as the operator meets it: a saved report comes back as the
// measurement it was, saving it again gives the same bytes, and a file that
// is not such a report changes nothing on screen and names the line.

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/opencommand.h"
#include "app/reportcommands.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/graphform.h"
#include "dialogs/newdlg.h"
#include "platform/filedialogs.h"
#include "uihooks.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <iterator>
#include <memory>

namespace {

// Returns the whole file, or the non-empty marker "<unreadable>" when it cannot be opened, so a
// failed open shows up as a visible value in a comparison instead of as empty bytes.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file opens for writing, which replaces any earlier contents, and every byte
// goes out; a short write counts as failure.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything the operator can see of a measurement, to compare before and after.
struct TScreen
{
    // The panel texts exactly as the main form shows them, read through ShownTexts.
    TPanelTexts Panels;
    // One entry per grid row from 1 to RowTotal, empty rows included, so a count that moves to
    // another row shows as a difference.
    QStringList Cells;
    QString Operator;
    QString Specimen;
    QString Comments;
    QDateTime Start;
    bool GridEnabled = false;
    QString GraphSamples;

    // Reads MainForm, GraphForm and the new-measurement dialog, so it must be called while the
    // windows exist, between CreateWindows and DestroyWindows.
    static TScreen Now()
    {
        TScreen s;
        s.Panels = MainForm->ShownTexts();
        for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
            s.Cells << SampleCounts().Count(row);
        s.Operator = NewMeasurementDialog()->OperatorEdit->text();
        s.Specimen = NewMeasurementDialog()->SpecimenEdit->text();
        s.Comments = NewMeasurementDialog()->CommentsMemo->toPlainText();
        s.Start = SessionInfo.StartTime;
        s.GridEnabled = MainForm->InputGrid->isEnabled();
        // The status text of the graph form's pane 0, where the sample count appears as "Samples:
        // N".
        s.GraphSamples = GraphForm->StatusText(0);
        return s;
    }
    // Flattens the snapshot into strings so that a failing QCOMPARE prints the item that differs;
    // each panel text is prefixed with its caption from PanelLines, and the start time is compared
    // in ISO form.
    QStringList Describe() const
    {
        QStringList lines;
        for (const TPanelLine &line : PanelLines())
            lines << QLatin1String(line.Caption) + line.TextIn(Panels);
        return lines + Cells
               + QStringList{Operator, Specimen, Comments, Start.toString(Qt::ISODate),
                             GridEnabled ? QStringLiteral("grid on") : QStringLiteral("grid off"), GraphSamples};
    }
};

} // namespace

// Each test function starts from init's fresh UI hooks and windows, and cleanup tears them down
// and resets the global measurement state, which outlives the windows.
class TestOpenCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveOpenSaveGivesTheSameBytes_data();
    void saveOpenSaveGivesTheSameBytes();
    void damagedFileChangesNothing_data();
    void damagedFileChangesNothing();
    void samplesOnScreenAskFirst_data();
    void samplesOnScreenAskFirst();
    void shortcutAndDrop();
    void editedResultsAreReported();

private:
    // A measurement typed as the operator would have, saved into path.
    void TypeAndSave(const QString &path, bool e112 = false);

    // Records shown messages and beeps, gives scripted answers to questions and lets a test act on
    // modal dialogs; created in init and released last in cleanup.
    std::unique_ptr<TUiHooks> m_ui;
    // One temporary directory for the whole test object, so files from earlier test functions
    // remain and a reused name is overwritten.
    QTemporaryDir m_dir;
};

// The hooks are created before CreateWindows builds the forms.
void TestOpenCommand::init()
{
    QVERIFY(m_dir.isValid());
    m_ui = std::make_unique<TUiHooks>();
    CreateWindows();
}

// Windows go first, then the global counts, results, settings, start time and file dialog hooks,
// so nothing from one test leaks into the next.
void TestOpenCommand::cleanup()
{
    DestroyWindows();
    SampleCounts().Clear();
    ResetResults();
    ResetSettings();
    SessionInfo.StartTime = QDateTime();
    SetSaveDialogHook({});
    SetOpenDialogHook({});
    m_ui.reset();
}

// Seven rows are typed with the third left empty, which gives six samples, and 61.5 checks that
// fractional counts survive a save and reopen.
void TestOpenCommand::TypeAndSave(const QString &path, bool e112)
{
    NewMeasurementDialog()->OperatorEdit->setText(QStringLiteral("A. Operator"));
    NewMeasurementDialog()->SpecimenEdit->setText(QStringLiteral("Brass 7"));
    NewMeasurementDialog()->CommentsMemo->setPlainText(QStringLiteral("polished and etched\n\nx100, 3 fields skipped"));
    NewMeasurementDialog()->LineEdit->setText(QStringLiteral("120.0"));
    // Index 1 is E112 mode and index 0 classic, as the round-trip test confirms through
    // MeasurementSettings.Statistics.
    NewMeasurementDialog()->StatsEdit->setCurrentIndex(e112 ? 1 : 0);
    if (e112)
        NewMeasurementDialog()->TargetEdit->setText(QStringLiteral("8.5"));
    // Presses OK only on the new-measurement dialog; any other modal dialog is left to run, and
    // the hook is cleared right after so later modals are not accepted.
    m_ui->OnModal = [](QDialog &dialog) {
        if (&dialog == NewDlg)
            NewMeasurementDialog()->OKBtnClick();
    };
    MainForm->NewBtnClick();
    m_ui->OnModal = nullptr;
    // Seconds and all: the report keeps the start to the second.
    SessionInfo.StartTime = QDateTime(QDate(2026, 3, 7), QTime(9, 30, 41));
    const char *counts[] = {"57", "61.5", "", "49", "62", "58", "70"};
    for (int row = 1; row <= int(std::size(counts)); ++row)
        SampleCounts().SetCount(row, QString::fromLatin1(counts[row - 1]));
    // Recomputes the results and panels from the typed counts before saving.
    EvaluateCounts();
    // Stands in for the save dialog: it fills in the path and returns true, as if the operator had
    // accepted.
    SetSaveDialogHook([path](TSaveDialog &dialog) {
        dialog.FileName = path;
        return true;
    });
    MainForm->SaveBtnClick();
}

void TestOpenCommand::saveOpenSaveGivesTheSameBytes_data()
{
    QTest::addColumn<bool>("e112");

    QTest::newRow("classic") << false;
    QTest::newRow("ASTM E112 with its own target") << true;
}

void TestOpenCommand::saveOpenSaveGivesTheSameBytes()
{
    QFETCH(bool, e112);
    const QString first = m_dir.filePath(QStringLiteral("first.TXT"));
    TypeAndSave(first, e112);
    const QByteArray saved = ReadAll(first);
    // Six samples, not seven, because the empty third row is not counted.
    QVERIFY(saved.contains("  Samples: 6\r\n"));
    const TScreen typed = TScreen::Now();

    // A fresh start of the program, then the report opened.
    DestroyWindows();
    // The same clearing as cleanup except for the settings, so the measurement's mode and target
    // can only come back from the report.
    SampleCounts().Clear();
    ResetResults();
    SessionInfo.StartTime = QDateTime();
    CreateWindows();
    // Cleared so that any question or warning raised while opening is counted; with no samples on
    // screen none is expected.
    m_ui->Messages.clear();
    QVERIFY(OpenMeasurement(first));
    QCOMPARE(m_ui->Messages.size(), 0);
    QCOMPARE(TScreen::Now().Describe(), typed.Describe());
    QVERIFY(MainForm->KeypadBtn->isEnabled());
    QVERIFY(MainForm->SaveBtn->isEnabled());
    QCOMPARE(NewMeasurementDialog()->LineEdit->text(), QStringLiteral("120.0"));
    // The dialog continues the measurement in its own mode and target.
    QCOMPARE(NewMeasurementDialog()->StatsEdit->currentIndex(), e112 ? 1 : 0);
    QCOMPARE(MeasurementSettings.Statistics, e112 ? TStatisticsMode::E112 : TStatisticsMode::Classic);
    if (e112)
        QCOMPARE(NewMeasurementDialog()->TargetEdit->text(), QStringLiteral("8.5"));
    // Save proposes the file it came from.
    QCOMPARE(SaveDialog1().FileName, first);
    // Counting goes on in the first empty row, not over row 1.
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 3);

    // A second save under a new name must give exactly the first file's bytes.
    const QString second = m_dir.filePath(QStringLiteral("second.TXT"));
    SetSaveDialogHook([second](TSaveDialog &dialog) {
        dialog.FileName = second;
        return true;
    });
    MainForm->SaveBtnClick();
    QCOMPARE(ReadAll(second), saved);

    // The measurement goes on: one more count, as if typed.
    SampleCounts().SetCount(8, QStringLiteral("66"));
    EvaluateCounts();
    QCOMPARE(MainForm->SamplesLabel->text(), QStringLiteral("7"));
    QCOMPARE(GraphForm->StatusText(0), QStringLiteral("Samples: 7"));
}

// Each row damages a good report by replacing the from bytes with the to bytes, and reason is the
// expected start of the error after the file name; an empty from means the whole file is replaced
// by two bare counts.
void TestOpenCommand::damagedFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a caption misspelt") << QByteArray("  Magnification: ") << QByteArray("  Magnifcation: ")
                                        << "line 16: expected \"  Magnification: \"";
    // Only "line " is checked here, since the line the parser reports for a bad count is not
    // pinned down.
    QTest::newRow("a count that is no number") << QByteArray("     61.5") << QByteArray("     6x.5") << "line ";
    QTest::newRow("the title gone") << QByteArray("Vorb's Method\r\n") << QByteArray() << "line 1: ";
    QTest::newRow("not a report at all") << QByteArray() << QByteArray() << "line 1: ";
}

void TestOpenCommand::damagedFileChangesNothing()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);

    const QString good = m_dir.filePath(QStringLiteral("good.TXT"));
    TypeAndSave(good);
    QByteArray bytes = ReadAll(good);
    if (from.isEmpty())
        bytes = "57\r\n61.5\r\n";
    else
        bytes.replace(from, to);
    const QString bad = m_dir.filePath(QStringLiteral("bad.TXT"));
    QVERIFY(WriteFile(bad, bytes));

    // Another measurement on screen, which the operator agrees to lose.
    SampleCounts().SetCount(9, QStringLiteral("90"));
    EvaluateCounts();
    const TScreen before = TScreen::Now();
    m_ui->Messages.clear();
    m_ui->Answers = {TMsgResult::Yes};
    m_ui->Beeps = 0;
    QVERIFY(!OpenMeasurement(bad));

    // First comes the Yes/No question, then the error that names the file and the line.
    QCOMPARE(m_ui->Messages.size(), 2);
    QCOMPARE(m_ui->Messages.at(0).Buttons, TMsgButtons::YesNo);
    const TRecordedMessage &error = m_ui->Messages.at(1);
    QCOMPARE(error.Kind, TMsgKind::Error);
    QVERIFY2(error.Text.startsWith(QStringLiteral("Unable to open the file ") + bad + QStringLiteral(": ") + reason),
             qPrintable(error.Text));
    QCOMPARE(m_ui->Beeps, 2);
    // The screen must be unchanged even though the operator agreed to erase it, and Save still
    // proposes the good file rather than the bad one.
    QCOMPARE(TScreen::Now().Describe(), before.Describe());
    QCOMPARE(SaveDialog1().FileName, good);
}

// Columns: whether a sample is on screen, the scripted answer, and whether the open is expected to
// succeed.
void TestOpenCommand::samplesOnScreenAskFirst_data()
{
    QTest::addColumn<bool>("samples");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("opened");

    QTest::newRow("no samples: no question") << false << false << true;
    QTest::newRow("samples, yes") << true << true << true;
    QTest::newRow("samples, no") << true << false << false;
}

void TestOpenCommand::samplesOnScreenAskFirst()
{
    QFETCH(bool, samples);
    QFETCH(bool, yes);
    QFETCH(bool, opened);

    const QString path = m_dir.filePath(QStringLiteral("report.TXT"));
    TypeAndSave(path);
    SampleCounts().Clear();
    if (samples)
        SampleCounts().SetCount(1, QStringLiteral("80"));
    EvaluateCounts();
    const TScreen before = TScreen::Now();
    m_ui->Messages.clear();
    // An answer is scripted only when a question is expected; with no samples the message count
    // must stay at zero.
    if (samples)
        m_ui->Answers = {yes ? TMsgResult::Yes : TMsgResult::No};

    QCOMPARE(OpenMeasurement(path), opened);
    QCOMPARE(m_ui->Messages.size(), samples ? 1 : 0);
    if (samples)
        QCOMPARE(m_ui->Messages.at(0).Text,
                 QStringLiteral("Are you sure you want to start a new measurement?  All of the current data will be "
                                "erased."));
    // A successful open shows the report's six samples; a refused one leaves the snapshot as it
    // was.
    if (opened)
        QCOMPARE(MainForm->SamplesLabel->text(), QStringLiteral("6"));
    else
        QCOMPARE(TScreen::Now().Describe(), before.Describe());
}

void TestOpenCommand::shortcutAndDrop()
{
    const QString path = m_dir.filePath(QStringLiteral("report.TXT"));
    TypeAndSave(path);
    SampleCounts().Clear();
    EvaluateCounts();
    QCOMPARE(MainForm->SamplesLabel->text(), QString());

    // Ctrl+O: the open dialog, then the file chosen in it.
    QStringList offered;
    // Captures the offered filters by reference and picks the report, as if the operator had
    // chosen it.
    SetOpenDialogHook([&](TOpenDialog &dialog) {
        offered = dialog.Filters;
        dialog.FileName = path;
        return true;
    });
    MainForm->show();
    // The form must be the active window for the Ctrl+O shortcut to reach it.
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(MainForm, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(offered.value(0), QStringLiteral("Text (*.TXT)"));
    QCOMPARE(MainForm->SamplesLabel->text(), QStringLiteral("6"));

    // A cancelled dialog changes nothing; dropping the report opens it.
    SampleCounts().Clear();
    EvaluateCounts();
    // Returning false acts as a cancelled dialog.
    SetOpenDialogHook([](TOpenDialog &) { return false; });
    QTest::keyClick(MainForm, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(MainForm->SamplesLabel->text(), QString());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // The drag must be accepted on entry before the drop is sent.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainForm, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainForm, &drop);
    // Polls until the label matches, so the test also passes when the drop is handled later
    // through the event loop rather than inside sendEvent.
    QTRY_COMPARE(MainForm->SamplesLabel->text(), QStringLiteral("6"));

    // Anything but a .TXT file is not taken.
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("picture.png")))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    // Starts from not-accepted, so a pass shows that the form left it refused.
    refused.setAccepted(false);
    QCoreApplication::sendEvent(MainForm, &refused);
    QVERIFY(!refused.isAccepted());
    QCOMPARE(m_ui->Messages.size(), 0);
}

void TestOpenCommand::editedResultsAreReported()
{
    const QString path = m_dir.filePath(QStringLiteral("report.TXT"));
    TypeAndSave(path);
    const QString shown = MainForm->MeanLabel->text();
    QByteArray bytes = ReadAll(path);
    // The saved mean line must match the label text exactly, or the replace does nothing and no
    // warning appears.
    bytes.replace("  Mean Lineal Intercept Length: " + shown.toUtf8(), "  Mean Lineal Intercept Length: 1.00 um");
    QVERIFY(WriteFile(path, bytes));
    SampleCounts().Clear();
    EvaluateCounts();
    m_ui->Messages.clear();

    QVERIFY(OpenMeasurement(path));
    // The counts win, and the operator is told.
    QCOMPARE(MainForm->MeanLabel->text(), shown);
    // Exactly one warning, and no question, because no samples were on screen.
    QCOMPARE(m_ui->Messages.size(), 1);
    QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Warning);
    QVERIFY2(m_ui->Messages.at(0).Text.contains(QStringLiteral("Mean Lineal Intercept Length: the report says")),
             qPrintable(m_ui->Messages.at(0).Text));
}

QTEST_MAIN(TestOpenCommand)
#include "tst_opencommand.moc"
