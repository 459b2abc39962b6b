// The main window: start-up, command availability, New with its question,
// the results panel and the quit question.

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/reportcommands.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/graphform.h"
#include "dialogs/keypadform.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "platform/filedialogs.h"
#include "tests/uihooks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

const QString NewQuestion =
    QStringLiteral("Are you sure you want to start a new measurement?  All of the current data will be erased.");
const QString QuitQuestion = QStringLiteral("Are you sure you want to quit?");

QList<QLabel *> SettingsLabels()
{
    return {MainForm->MagnificationLabel, MainForm->CLLabel, MainForm->TestLineLabel};
}

QList<QLabel *> ResultLabels()
{
    return {MainForm->SamplesLabel, MainForm->InterceptsLabel, MainForm->TotalTestLineLabel,
            MainForm->MinLbl,       MainForm->MaxLbl,          MainForm->MeanLabel,
            MainForm->SDevLabel,    MainForm->SELabel,         MainForm->RELabel,
            MainForm->CILabel,      MainForm->RCILabel,        MainForm->ASTMGrainSizeLbl};
}

QStringList Texts(const QList<QLabel *> &labels)
{
    QStringList texts;
    for (const QLabel *label : labels)
        texts << label->text();
    return texts;
}

// A count in the next free row, processed as the grid would process it.
void AddSample(const QString &count)
{
    SampleCounts().SetCount(SampleCounts().LastFilledRow() + 1, count);
    EvaluateCounts();
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startupResetsEverything();
    void programIconIsItsDrawing_data();
    void programIconIsItsDrawing();
    void commandAvailability_data();
    void commandAvailability();
    void newWithoutSamples();
    void settingsPanelAfterNew_data();
    void settingsPanelAfterNew();
    void newWithSamples_data();
    void newWithSamples();
    void cancelledNewChangesNothing();
    void clearThenCancelLastsIntoTheNextEvaluation();
    void resultsPanel_data();
    void resultsPanel();
    void evaluationMessagesComeWithoutBeep();
    void planimetricPanels();
    void statisticsLabels_data();
    void statisticsLabels();
    void quitQuestion_data();
    void quitQuestion();
    void closingChecksTheTypedCountFirst_data();
    void closingChecksTheTypedCountFirst();
    void helpOpensTheManual();
    void saveAndPrintKeys_data();
    void saveAndPrintKeys();
    void graphOpensFullyOnScreen_data();
    void graphOpensFullyOnScreen();
    void escClosesTheGraph();
    void aboutIsModalKeypadAndGraphAreNot();

private:
    // What the operator does in the New Measurement dialog, then OK or Cancel.
    void AnswerNew(bool accept, const std::function<void()> &edit = {});
    void StartMeasurement(const QStringList &counts);

    // Created anew in init and dropped in cleanup, so the Log, Messages, Modals and Beeps a test
    // reads, and the Answers and OnModal handler it sets, never carry over from an earlier test.
    std::unique_ptr<TUiHooks> m_ui;
};

void TestMainForm::initTestCase()
{
    // The expected panel texts rely on English number formats, such as "5,000 mm²" and "1,984
    // /mm²" with a comma and "19.50 um" with a point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Some tests close the main window on purpose, and without this the test run would end with
    // it.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainForm::init()
{
    // The hooks exist before the windows are made, so startupResetsEverything can check that the
    // start-up itself put nothing into the log.
    m_ui = std::make_unique<TUiHooks>();
    // An accepted New in an earlier test may have set a start time; clearing it lets each test
    // begin with none, as startupResetsEverything expects.
    SessionInfo.StartTime = QDateTime();
    CreateWindows();
}

void TestMainForm::cleanup()
{
    // The windows go before the hooks they report through.
    DestroyWindows();
    m_ui.reset();
}

// Only installs a handler; nothing happens until a modal dialog opens. The handler stays in place,
// so every later New answers the same way until another call replaces it. The edit runs before OK
// or Cancel, so the dialog reads the changed fields.
void TestMainForm::AnswerNew(bool accept, const std::function<void()> &edit)
{
    m_ui->OnModal = [accept, edit](QDialog &dialog) {
        // Any other modal dialog, such as About, passes through untouched.
        if (&dialog != NewDlg)
            return;
        if (edit)
            edit();
        // Goes through the dialog's own button handlers, so accepting and cancelling take the same
        // path as a click would.
        if (accept)
            NewMeasurementDialog()->OKBtnClick();
        else
            NewMeasurementDialog()->CancelBtnClick();
    };
}

void TestMainForm::StartMeasurement(const QStringList &counts)
{
    // Without samples New asks no question, so the dialog opens at once and is accepted.
    AnswerNew(true);
    MainForm->NewBtn->click();
    QVERIFY(NewMeasurementDialog()->Accepted);
    for (const QString &count : counts)
        AddSample(count);
    // Clears what the New and the samples recorded, so the test's later checks (no beep, a single
    // message) see only what follows.
    m_ui->Log.clear();
    m_ui->Messages.clear();
    m_ui->Modals.clear();
    m_ui->Beeps = 0;
}

// The window icon is vorb.svg drawn at each size it comes in, as pictures;
// a changed drawing needs its pictures drawn again.
void TestMainForm::programIconIsItsDrawing_data()
{
    QTest::addColumn<int>("extent");
    // The rows are 16, 24, 32, 48, 64 and 128 px, one per picture the icon must carry.
    for (const int extent : {16, 24, 32, 48, 64, 128})
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(extent))) << extent;
}

void TestMainForm::programIconIsItsDrawing()
{
    QFETCH(int, extent);
    // VORB_SOURCE_DIR has to expand to a string literal, since it is joined to the path at compile
    // time; the reference drawing is read from the source tree, not taken from the icon.
    QSvgRenderer drawing(QStringLiteral(VORB_SOURCE_DIR "/app/vorb.svg"));
    QVERIFY(drawing.isValid());
    // Starts from a transparent square of the row's size; render() without a target rectangle
    // fills the whole image.
    QImage want(extent, extent, QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::transparent);
    QPainter painter(&want);
    drawing.render(&painter);
    painter.end();
    // Converted so that pixel() on both images returns values in the same form.
    want = want.convertToFormat(QImage::Format_ARGB32);

    const QIcon icon = ProgramIcon();
    const QSize size(extent, extent);
    // The icon must hold a picture of exactly this size; otherwise pixmap() would scale some other
    // picture and the pixels would drift.
    QVERIFY(icon.availableSizes().contains(size));
    // A device pixel ratio of 1 keeps a high-DPI screen from doubling the size that is returned.
    const QImage got = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(got.size(), want.size());
    // Premultiplied and back again may move a faint pixel's colour by one.
    int worst = 0;
    for (int y = 0; y < extent; ++y) {
        for (int x = 0; x < extent; ++x) {
            const QRgb a = got.pixel(x, y);
            const QRgb b = want.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    QVERIFY2(worst <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
}

// init has already made the windows, so this test takes them down, soils the shared records and
// makes the windows again to watch the start-up.
void TestMainForm::startupResetsEverything()
{
    // Leftovers of an earlier run in every record the start-up owns.
    DestroyWindows();
    // Non-zero values in every settings field, so the defaults checked below must really be
    // written.
    MeasurementSettings = {1, 2, 3};
    InterceptResults.SampleCount = 4;
    InterceptResults.MeanIntercept = 5;
    // A count left in row 3 must be gone afterwards, since LastFilledRow is expected to be 0.
    SampleCounts().SetCount(3, QStringLiteral("45"));
    CreateWindows();

    // The dialog's defaults land after the main window zeroed the settings.
    QCOMPARE(MeasurementSettings.ConfidenceLevel, 95.0);
    QCOMPARE(MeasurementSettings.TestLineLength, 100.0);
    QCOMPARE(MeasurementSettings.Magnification, 100.0);
    QCOMPARE(InterceptResults.SampleCount, 0);
    QCOMPARE(InterceptResults.MeanIntercept, 0.0);
    QCOMPARE(MainForm->InputGrid->EditPending, false);
    // Rows are counted from 1 in EditRow and SampleCounts, while the grid's model index counts
    // from 0 (see newWithoutSamples).
    QCOMPARE(MainForm->InputGrid->EditRow, 1);
    QCOMPARE(SampleCounts().LastFilledRow(), 0);
    QVERIFY(SessionInfo.StartTime.isNull());
    // The New Measurement dialog is made when it is first asked for; until
    // then the session texts are the empty ones its fields start with.
    QVERIFY(!NewDlg);
    QVERIFY(SessionInfo.Operator().isEmpty() && SessionInfo.Comments().isEmpty());
    QCOMPARE(NewMeasurementDialog()->Accepted, false);
    // Once made, the dialog is the source of the session texts; cancelledNewChangesNothing relies
    // on this when it reads the specimen straight from the field.
    QCOMPARE(SessionInfo.Source, static_cast<const TSessionTextSource *>(NewDlg));

    // On failure the message names the label's unexpected text.
    for (const QLabel *label : SettingsLabels() + ResultLabels())
        QVERIFY2(label->text().isEmpty(), qPrintable(label->text()));

    const QStringList titles{MainForm->windowTitle(),   NewMeasurementDialog()->windowTitle(),     AboutBox()->windowTitle(),
                             WarningDlg->windowTitle(), KeypadWindow()->windowTitle(), GraphForm->windowTitle()};
    // Each title is compared whole, in this order of windows.
    QCOMPARE(titles, QStringList({"Grain Size by Vorb's Method", "New Measurement", "About",
                                  "Vorb's Method - Warning", "Point Count Keypad", "Vorb's Method - Graph"}));

    QStringList captions;
    // The & marks each mnemonic; saveAndPrintKeys depends on Alt+S and Alt+P pressing Save and
    // Print.
    for (const QPushButton *button : {MainForm->NewBtn, MainForm->KeypadBtn, MainForm->GraphBtn, MainForm->PrintBtn,
                                      MainForm->SaveBtn, MainForm->HelpBtn, MainForm->AboutBtn, MainForm->CloseBtn})
        captions << button->text();
    QCOMPARE(captions,
             QStringList({"&New", "&Keypad", "&Graph", "&Print", "&Save", "&Help", "&About", "&Close"}));

    QVERIFY(m_ui->Log.isEmpty());
}

void TestMainForm::commandAvailability_data()
{
    // Steps: N an accepted New (a question before it is answered Yes),
    // C a cancelled New, S one more sample evaluated, E every count emptied
    // and evaluated.
    QTest::addColumn<QString>("steps");
    // grid is the input grid being enabled; keypad also covers MicrographBtn; printSave covers
    // both Print and Save.
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("graph");
    QTest::addColumn<bool>("printSave");

    QTest::newRow("idle after start") << "" << false << false << false << false;
    QTest::newRow("cancelled first New") << "C" << false << false << false << false;
    // As the rows show, New switches on the grid, the keypad and the graph; an evaluation without
    // samples switches the graph off; Print and Save follow only the last evaluation, so "NSN"
    // keeps them on while "NSEN" leaves them off.
    QTest::newRow("accepted New") << "N" << true << true << true << false;
    QTest::newRow("one sample") << "NS" << true << true << true << true;
    QTest::newRow("only sample emptied") << "NSE" << true << true << false << false;
    QTest::newRow("empty evaluation after New") << "NE" << true << true << false << false;
    QTest::newRow("second New keeps Print and Save") << "NSN" << true << true << true << true;
    QTest::newRow("second New, then an empty evaluation") << "NSNE" << true << true << false << false;
    QTest::newRow("cancelled New after samples") << "NSC" << true << true << true << true;
    QTest::newRow("New after the graph was switched off") << "NSEN" << true << true << true << false;
}

void TestMainForm::commandAvailability()
{
    QFETCH(QString, steps);
    QFETCH(bool, grid);
    QFETCH(bool, keypad);
    QFETCH(bool, graph);
    QFETCH(bool, printSave);

    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'N':
        case 'C':
            // With samples on screen New asks first; go on to the dialog.
            if (InterceptResults.SampleCount > 0)
                m_ui->Answers = {TMsgResult::Yes};
            // 'N' accepts the dialog and 'C' cancels it; both open it.
            AnswerNew(step == QLatin1Char('N'));
            MainForm->NewBtn->click();
            break;
        case 'S':
            AddSample(QStringLiteral("55"));
            break;
        case 'E':
            // Every count is emptied, so the following evaluation finds no sample at all.
            SampleCounts().Clear();
            EvaluateCounts();
            break;
        }
    }

    QCOMPARE(MainForm->InputGrid->isEnabled(), grid);
    QCOMPARE(MainForm->KeypadBtn->isEnabled(), keypad);
    QCOMPARE(MainForm->MicrographBtn->isEnabled(), keypad);
    QCOMPARE(MainForm->GraphBtn->isEnabled(), graph);
    QCOMPARE(MainForm->PrintBtn->isEnabled(), printSave);
    QCOMPARE(MainForm->SaveBtn->isEnabled(), printSave);
    // These four stay enabled in every row of the table.
    for (const QPushButton *button : {MainForm->NewBtn, MainForm->HelpBtn, MainForm->AboutBtn, MainForm->CloseBtn})
        QVERIFY(button->isEnabled());
}

void TestMainForm::newWithoutSamples()
{
    // The focus checks after New need an active window.
    MainForm->show();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));

    // No sample yet, but text left unchecked in a cell and an evaluation
    // that found nothing: New asks nothing and still wipes both.
    SampleCounts().SetCount(2, QStringLiteral("abc"));
    // Row 1 stays empty while row 2 holds letters, so the evaluation counts nothing.
    EvaluateCounts();
    m_ui->Log.clear();
    m_ui->Messages.clear();
    // 1e32 is what the evaluation leaves in MinIntercept when no count was taken; 0.0 afterwards
    // shows that New reset the record and not only the labels.
    QCOMPARE(InterceptResults.MinIntercept, 1e32);
    MainForm->NewBtn->setFocus();
    // Model index 4 is the fifth row; EditRow 5 names the same row counted from 1. After New both
    // must point at the first row again.
    MainForm->InputGrid->setCurrentIndex(SampleCounts().index(4, TSampleCounts::CountColumn));
    MainForm->InputGrid->EditPending = true;
    MainForm->InputGrid->EditRow = 5;

    AnswerNew(true);
    MainForm->NewBtn->click();

    // A single modal and no beep or message: with SampleCount 0 New asks no question, even though
    // a cell held text.
    QCOMPARE(m_ui->Log, QStringList({"modal"}));
    QCOMPARE(m_ui->Modals, QList<QDialog *>({NewDlg}));
    QCOMPARE(SampleCounts().LastFilledRow(), 0);
    QCOMPARE(InterceptResults.MinIntercept, 0.0);
    QCOMPARE(MainForm->InputGrid->EditPending, false);
    QCOMPARE(MainForm->InputGrid->EditRow, 1);
    QCOMPARE(MainForm->InputGrid->currentIndex().row(), 0);
    QCOMPARE(MainForm->InputGrid->currentIndex().column(), int(TSampleCounts::CountColumn));
    QVERIFY(MainForm->InputGrid->hasFocus());
    for (const QLabel *label : ResultLabels())
        QVERIFY(label->text().isEmpty());
}

void TestMainForm::settingsPanelAfterNew_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("magnification");
    QTest::addColumn<QStringList>("shown");

    // Confidence index 0 shows 67.0%, index 1 shows 95.0% and index 3 shows 99.9%; the test line
    // is shown to whole millimetres (12.5 becomes "13 mm") and the magnification without a
    // thousands separator.
    QTest::newRow("defaults") << 1 << "100.0" << "100.0" << QStringList({"100", "95.0%", "100 mm"});
    QTest::newRow("own settings") << 3 << "50" << "200" << QStringList({"200", "99.9%", "50 mm"});
    QTest::newRow("lowest level") << 0 << "12.5" << "1000" << QStringList({"1000", "67.0%", "13 mm"});
}

void TestMainForm::settingsPanelAfterNew()
{
    QFETCH(int, level);
    QFETCH(QString, line);
    QFETCH(QString, magnification);
    QFETCH(QStringList, shown);

    // The lambda captures the row's values by reference; it runs inside the click just below,
    // while they still exist.
    AnswerNew(true, [&] {
        NewMeasurementDialog()->CLEdit->setCurrentIndex(level);
        NewMeasurementDialog()->LineEdit->setText(line);
        NewMeasurementDialog()->MagEdit->setText(magnification);
    });
    MainForm->NewBtn->click();
    QCOMPARE(Texts(SettingsLabels()), shown);
}

void TestMainForm::newWithSamples_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes starts afresh") << true;
    QTest::newRow("No keeps everything") << false;
}

void TestMainForm::newWithSamples()
{
    QFETCH(bool, yes);
    StartMeasurement({"40", "50", "50", "50", "80"});
    const QStringList resultsBefore = Texts(ResultLabels());
    // Index 5 is MeanLabel. At magnification 100 the five counts give the fields 25, 20, 20, 20
    // and 12.5 um, whose mean is 97.5 / 5 = 19.50 um.
    QCOMPARE(resultsBefore.at(5), QStringLiteral("19.50 um"));

    m_ui->Answers = {yes ? TMsgResult::Yes : TMsgResult::No};
    // The dialog is accepted whenever it is reached, so the difference between the rows comes from
    // the question alone.
    AnswerNew(true);
    MainForm->NewBtn->click();

    // The beep comes first, then the question, and only a Yes opens the
    // dialog.
    QCOMPARE(m_ui->Log.mid(0, 2), QStringList({"beep", "message"}));
    QCOMPARE(m_ui->Messages.size(), 1);
    QCOMPARE(m_ui->Messages.at(0).Text, NewQuestion);
    QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Warning);
    QCOMPARE(m_ui->Messages.at(0).Buttons, TMsgButtons::YesNo);

    if (yes) {
        QCOMPARE(m_ui->Modals, QList<QDialog *>({NewDlg}));
        QCOMPARE(SampleCounts().LastFilledRow(), 0);
        QCOMPARE(InterceptResults.SampleCount, 0);
        QCOMPARE(Texts(ResultLabels()), QStringList(12, QString()));
        // Print stays enabled after the fresh start, as in the "second New keeps Print and Save"
        // row of commandAvailability.
        QVERIFY(MainForm->PrintBtn->isEnabled());
    } else {
        // Only the beep and the question: No kept the dialog from opening.
        QCOMPARE(m_ui->Log.size(), 2);
        QCOMPARE(SampleCounts().LastFilledRow(), 5);
        QCOMPARE(InterceptResults.SampleCount, 5);
        QCOMPARE(Texts(ResultLabels()), resultsBefore);
    }
}

void TestMainForm::cancelledNewChangesNothing()
{
    // At magnification 200 the same counts give half the lengths, so the mean is 9.75 um instead
    // of 19.50 um.
    AnswerNew(true, [] { NewMeasurementDialog()->MagEdit->setText(QStringLiteral("200")); });
    MainForm->NewBtn->click();
    for (const QString &count : {"40", "50", "50", "50", "80"})
        AddSample(count);
    const QStringList settingsBefore = Texts(SettingsLabels());
    const QStringList resultsBefore = Texts(ResultLabels());

    // The typed specimen name and magnification 400 are both thrown away by Cancel, apart from the
    // specimen field itself.
    AnswerNew(false, [] {
        NewMeasurementDialog()->SpecimenEdit->setText(QStringLiteral("Cancelled specimen"));
        NewMeasurementDialog()->MagEdit->setText(QStringLiteral("400"));
    });
    m_ui->Answers = {TMsgResult::Yes};
    // Answers Yes to the question, so the dialog opens and is then cancelled.
    MainForm->NewBtn->click();

    // Two openings of the New dialog, the accepted one and the cancelled one.
    QCOMPARE(m_ui->Modals.size(), 2);
    QCOMPARE(NewMeasurementDialog()->Accepted, false);
    QCOMPARE(SampleCounts().LastFilledRow(), 5);
    QCOMPARE(InterceptResults.SampleCount, 5);
    QCOMPARE(Texts(SettingsLabels()), settingsBefore);
    QCOMPARE(Texts(ResultLabels()), resultsBefore);
    // Cancel did not store the typed 400.
    QCOMPARE(MeasurementSettings.Magnification, 200.0);
    // The typed specimen name stays: the reports read the field.
    QCOMPARE(SessionInfo.Specimen(), QStringLiteral("Cancelled specimen"));
}

void TestMainForm::clearThenCancelLastsIntoTheNextEvaluation()
{
    AnswerNew(true, [] { NewMeasurementDialog()->MagEdit->setText(QStringLiteral("200")); });
    MainForm->NewBtn->click();
    for (const QString &count : {"40", "50", "50", "50", "80"})
        AddSample(count);
    QCOMPARE(MainForm->MeanLabel->text(), QStringLiteral("9.75 um"));

    // Clear is pressed and the dialog is then cancelled.
    AnswerNew(false, [] { NewMeasurementDialog()->ClearBtn->click(); });
    m_ui->Answers = {TMsgResult::Yes};
    MainForm->NewBtn->click();

    // Clear stored the defaults although the dialog was cancelled: the panel
    // still shows the old magnification, the next evaluation uses 100.
    QCOMPARE(MeasurementSettings.Magnification, 100.0);
    QCOMPARE(MainForm->MagnificationLabel->text(), QStringLiteral("200"));
    QCOMPARE(MainForm->MeanLabel->text(), QStringLiteral("9.75 um"));
    EvaluateCounts();
    // The stored magnification of 100 takes effect only now, and the mean doubles from 9.75 um to
    // 19.50 um.
    QCOMPARE(MainForm->MeanLabel->text(), QStringLiteral("19.50 um"));
}

void TestMainForm::resultsPanel_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QStringList>("shown");

    // One count of 50 on a 100 mm line at magnification 100: 100 / (50 × 100) mm = 20.00 um for
    // the minimum, maximum and mean; the spread fields stay empty.
    QTest::newRow("one sample") << QStringList({"50"})
                                << QStringList({"1", "50.0", "100 mm", "20.00 um", "20.00 um", "20.00 um", "", "",
                                                "", "", "", ""});
    // 40+50+50+50+80 = 270 intercepts over 5 × 100 = 500 mm. SD 4.00 divides by n: the squares of
    // (5.5, 0.5, 0.5, 0.5, -7) add up to 80, and 80/5 = 16. SE is 4/√5 = 1.79, RE is 1.79/19.5 =
    // 9.17%, CI is 2 × 1.79 = 3.58, and RCI is 3.58/19.5 = 18.35%.
    QTest::newRow("five samples") << QStringList({"40", "50", "50", "50", "80"})
                                  << QStringList({"5", "270.0", "500 mm", "12.50 um", "25.00 um", "19.50 um",
                                                  "4.00 um", "1.79 um", "9.17%", "3.58 um", "18.35%", "8.07"});
    // Removing the 80 leaves 190 intercepts over 400 mm with a mean of (25+20+20+20)/4 = 21.25 um;
    // with four samples the spread fields and the grain size are blank again.
    QTest::newRow("back to four") << QStringList({"40", "50", "50", "50", "80", ""})
                                  << QStringList({"4", "190.0", "400 mm", "20.00 um", "25.00 um", "21.25 um", "", "",
                                                  "", "", "", ""});
    // Once the only count is emptied, every one of the twelve labels is blank, including the
    // sample count.
    QTest::newRow("only count emptied") << QStringList({"50", ""}) << QStringList(12, QString());
}

void TestMainForm::resultsPanel()
{
    QFETCH(QStringList, counts);
    QFETCH(QStringList, shown);

    AnswerNew(true);
    MainForm->NewBtn->click();
    int row = 0;
    for (const QString &count : counts) {
        // An empty entry empties the last filled row, as deleting it would.
        if (count.isEmpty())
            SampleCounts().SetCount(SampleCounts().LastFilledRow(), QString());
        else
            SampleCounts().SetCount(++row, count);
        // The grid evaluates after each change, and this loop does the same, so the final panel
        // comes from the last evaluation.
        EvaluateCounts();
    }
    QCOMPARE(Texts(ResultLabels()), shown);
}

void TestMainForm::planimetricPanels()
{
    // Planimetric: the test area and the N_A lines take the places of the
    // test line and the lengths, and back again with the next intercept
    // measurement.
    AnswerNew(true, [] {
        NewMeasurementDialog()->MethodEdit->setCurrentIndex(static_cast<int>(TMeasurementMethod::Planimetric));
        NewMeasurementDialog()->MagEdit->setText(QStringLiteral("200"));
    });
    // Five counts of 248 on a 5,000 mm² circle at magnification 200 give N_A = 248 × 200² / 5000 =
    // 1,984 /mm², and 1/1984 mm² ≈ 504 µm² per grain.
    MainForm->NewBtn->click();
    for (int i = 0; i < 5; ++i)
        AddSample(QStringLiteral("248"));
    const auto shown = [](const char *name) {
        // A label that is missing and a label that is hidden both read "<hidden>", so a removed
        // label fails the comparison instead of crashing the test. isVisibleTo works even though
        // MainForm is never shown here.
        const QLabel *label = MainForm->findChild<QLabel *>(QLatin1String(name));
        return label && label->isVisibleTo(MainForm) ? label->text() : QStringLiteral("<hidden>");
    };
    QCOMPARE(shown("TestAreaLabel"), QStringLiteral("5,000 mm\u00b2 (circle)"));
    QCOMPARE(shown("TestLineLabel"), QStringLiteral("<hidden>"));
    QCOMPARE(shown("MeanNALabel"), QStringLiteral("1,984 /mm\u00b2"));
    QCOMPARE(shown("GrainAreaLabel"), QStringLiteral("504 \u00b5m\u00b2"));
    QCOMPARE(shown("ASTMGrainSizeLbl"), QStringLiteral("8.00"));
    QCOMPARE(shown("MeanLabel"), QStringLiteral("<hidden>"));
    QCOMPARE(shown("InterceptsLabel"), QStringLiteral("<hidden>"));

    AnswerNew(true, [] { NewMeasurementDialog()->MethodEdit->setCurrentIndex(static_cast<int>(TMeasurementMethod::Intercept)); });
    // Samples exist, so New asks first; Yes leads on to the dialog.
    m_ui->Answers << TMsgResult::Yes;
    MainForm->NewBtn->click();
    QCOMPARE(shown("TestLineLabel"), QStringLiteral("100 mm"));
    QCOMPARE(shown("TestAreaLabel"), QStringLiteral("<hidden>"));
    QCOMPARE(shown("MeanNALabel"), QStringLiteral("<hidden>"));
    // The mean is visible again but empty, since the intercept measurement has no samples yet.
    QCOMPARE(shown("MeanLabel"), QString());
}

void TestMainForm::statisticsLabels_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<QString>("fieldsText");
    QTest::addColumn<QString>("deviation");

    const QStringList seven{"40", "50", "50", "50", "80", "60", "55"};
    // For the seven counts the SD divides by n in Classic and by n-1 in E112: the squared
    // deviations add up to about 87.3, giving √(87.3/7) = 3.53 and √(87.3/6) = 3.81.
    QTest::newRow("Classic: nothing beside the panels") << 0 << "10" << seven << "" << "" << "3.53 um";
    QTest::newRow("E112, seven samples") << 1 << "10" << seven << "ASTM E112"
                                         << "%RA target 10.0%: about 12 more fields" << "3.81 um";
    QTest::newRow("E112, a target met") << 1 << "25" << seven << "ASTM E112" << "%RA target 25.0%: met"
                                        << "3.81 um";
    QTest::newRow("E112, beyond the grid") << 1 << "1" << seven << "ASTM E112"
                                           << "%RA target 1.0%: more than the grid holds" << "3.81 um";
    // With four samples neither the fields-needed line nor the deviation is shown.
    QTest::newRow("E112, four samples: no line yet")
        << 1 << "10" << QStringList{"40", "50", "50", "50"} << "ASTM E112" << "" << "";
}

void TestMainForm::statisticsLabels()
{
    QFETCH(int, mode);
    QFETCH(QString, target);
    QFETCH(QStringList, counts);
    QFETCH(QString, modeText);
    QFETCH(QString, fieldsText);
    QFETCH(QString, deviation);

    AnswerNew(true, [&] {
        NewMeasurementDialog()->StatsEdit->setCurrentIndex(mode);
        NewMeasurementDialog()->TargetEdit->setText(target);
    });
    MainForm->NewBtn->click();
    MainForm->show();
    // isVisible() on the labels is true only when the window itself is shown.
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    // The panel lines themselves read as in Classic mode.
    QCOMPARE(Texts(SettingsLabels()), QStringList({"100", "95.0%", "100 mm"}));
    QCOMPARE(MainForm->StatisticsLabel->text(), modeText);
    QCOMPARE(MainForm->StatisticsLabel->isVisible(), !modeText.isEmpty());
    for (const QString &count : counts)
        AddSample(count);
    QCOMPARE(MainForm->SDevLabel->text(), deviation);
    QCOMPARE(MainForm->FieldsNeededLabel->text(), fieldsText);
    QCOMPARE(MainForm->FieldsNeededLabel->isVisible(), !fieldsText.isEmpty());

    // Shown whole: each label as wide as its text, inside its group.
    for (QLabel *label : {MainForm->StatisticsLabel, MainForm->FieldsNeededLabel}) {
        if (!label->isVisible())
            continue;
        // The label is not cut short: it is at least as wide as its text needs, and its rectangle
        // in window coordinates lies inside its parent's.
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        const QRect inWindow(label->mapTo(MainForm, QPoint(0, 0)), label->size());
        const QWidget *group = label->parentWidget();
        const QRect groupInWindow(group->mapTo(MainForm, QPoint(0, 0)), group->size());
        QVERIFY2(groupInWindow.contains(inWindow), qPrintable(label->text()));
    }
    // The mode's name sits on the confidence level's line, after its value.
    if (!modeText.isEmpty()) {
        QCOMPARE(MainForm->StatisticsLabel->y(), MainForm->CLLabel->y());
        QVERIFY(MainForm->StatisticsLabel->x() > MainForm->CLLabel->x() + MainForm->CLLabel->width());
    }

    // Save copies the settings' statistics line; a Classic report has none.
    const TReportData report = CollectReportData();
    QCOMPARE(report.StatisticsLine.isEmpty(), mode == 0);
    if (mode == 1)
        QCOMPARE(report.StatisticsLine, "Statistics: ASTM E112 (Student t, n-1), %RA target " + target + ".0%");

    // A new Classic measurement hides both again.
    m_ui->Answers = {TMsgResult::Yes};
    AnswerNew(true, [] { NewMeasurementDialog()->StatsEdit->setCurrentIndex(0); });
    MainForm->NewBtn->click();
    QVERIFY(MainForm->StatisticsLabel->isHidden());
    QVERIFY(MainForm->FieldsNeededLabel->isHidden());
}

void TestMainForm::evaluationMessagesComeWithoutBeep()
{
    // Starts with an empty measurement and clean logs, so the log below holds only this
    // evaluation.
    StartMeasurement({});
    SampleCounts().SetCount(1, QStringLiteral("abc"));
    SampleCounts().SetCount(2, QStringLiteral("50"));
    EvaluateCounts();

    // Only the error box is shown, with no beep before it.
    QCOMPARE(m_ui->Log, QStringList({"message"}));
    // The text is compared whole.
    QCOMPARE(m_ui->Messages.at(0).Text, QStringLiteral("Convert error in line 451."));
    QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Error);
    QCOMPARE(m_ui->Messages.at(0).Buttons, TMsgButtons::Ok);
    // The valid count in row 2 is still taken as a sample.
    QCOMPARE(MainForm->SamplesLabel->text(), QStringLiteral("1"));
}

void TestMainForm::quitQuestion_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("samples");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");

    // Three ways of closing, each with three cases: no samples closes without asking, and with
    // samples the answer decides.
    for (const char *way : {"Close button", "close box", "Alt+F4"}) {
        const QByteArray name(way);
        QTest::newRow(name + ", no samples") << way << false << false << false << true;
        QTest::newRow(name + ", samples, Yes") << way << true << true << true << true;
        QTest::newRow(name + ", samples, No") << way << true << false << true << false;
    }
}

void TestMainForm::quitQuestion()
{
    QFETCH(QString, way);
    QFETCH(bool, samples);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, closes);

    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    // The logs are cleared after the measurement is set up, so Beeps and Messages count only what
    // the closing does.
    StartMeasurement(samples ? QStringList({"50"}) : QStringList());
    m_ui->Answers = {yes ? TMsgResult::Yes : TMsgResult::No};

    bool closed = false;
    if (way == QLatin1String("Close button")) {
        MainForm->CloseBtn->click();
        closed = !MainForm->isVisible();
    } else if (way == QLatin1String("close box")) {
        // The window system's close request, as the title bar sends it.
        MainForm->windowHandle()->close();
        closed = !MainForm->isVisible();
    } else {
        QCloseEvent event;
        // Sending the event does not hide the window, so the outcome is read from whether the
        // event was accepted.
        QCoreApplication::sendEvent(MainForm, &event);
        closed = event.isAccepted();
    }

    QCOMPARE(closed, closes);
    // Unlike New's question, the quit question comes without a beep.
    QCOMPARE(m_ui->Beeps, 0);
    QCOMPARE(m_ui->Messages.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(m_ui->Messages.at(0).Text, QuitQuestion);
        QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Confirm);
        QCOMPARE(m_ui->Messages.at(0).Buttons, TMsgButtons::YesNo);
    }
}

void TestMainForm::closingChecksTheTypedCountFirst_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("samples");
    QTest::addColumn<QString>("typed");
    // Each row's log is compared exactly, in order, against what the closing recorded.
    QTest::addColumn<QStringList>("log"); // boxes and beeps, first shown first
    QTest::addColumn<bool>("asked");

    const QString modal = QStringLiteral("modal");
    const QString message = QStringLiteral("message");
    const QString beep = QStringLiteral("beep");
    for (const char *way : {"Close button", "close box", "Alt+F4"}) {
        const QByteArray name(way);
        // The typed count becomes the first sample, so the question follows.
        QTest::newRow(name + ", no samples, count") << way << false << "57" << QStringList{message} << true;
        QTest::newRow(name + ", no samples, letters")
            << way << false << "abc" << QStringList{beep, message} << false;
        QTest::newRow(name + ", samples, low count")
            << way << true << "45" << QStringList{modal, message} << true;
        // A zero with samples records a modal, a beep and a message before the quit question.
        QTest::newRow(name + ", samples, zero")
            << way << true << "0" << QStringList{modal, beep, message, message} << true;
    }
    // The box raised as the press takes the focus swallows the release: the
    // command still follows the check.
    const char *pressed = "Close button, release taken by the box";
    // Letters and no samples: after the beep and the error there is no sample, so no quit question
    // is asked and the window closes.
    QTest::newRow("Close button, box takes the release, letters")
        << pressed << false << "abc" << QStringList{beep, message} << false;
    QTest::newRow("Close button, box takes the release, low count")
        << pressed << true << "45" << QStringList{modal, message} << true;
}

// A count typed but not entered is checked before the window asks anything,
// whichever way the operator closes it; its box is answered first.
void TestMainForm::closingChecksTheTypedCountFirst()
{
    QFETCH(QString, way);
    QFETCH(bool, samples);
    QFETCH(QString, typed);
    QFETCH(QStringList, log);
    QFETCH(bool, asked);

    MainForm->show();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    StartMeasurement(samples ? QStringList({"50"}) : QStringList());
    // With one entered sample the typing goes into row 2; otherwise into row 1. The model index
    // below counts from 0.
    const int row = samples ? 2 : 1;
    MainForm->InputGrid->setCurrentIndex(MainForm->InputGrid->model()->index(row - 1, TSampleCounts::CountColumn));
    MainForm->InputGrid->setFocus();
    QTRY_VERIFY(MainForm->InputGrid->hasFocus());
    // Each key goes to whatever holds the focus at that moment, since an editor may take it over
    // once typing starts.
    for (const QChar c : typed)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    QVERIFY(MainForm->InputGrid->EditPending);
    // The text already sits in the model, but EditPending marks it as not yet checked.
    QCOMPARE(SampleCounts().Count(row), typed);
    if (asked)
        m_ui->Answers = {TMsgResult::No};

    bool closed = false;
    // Matches only the pressed variant; a plain "Close button" is compared exactly below.
    if (way.startsWith(QLatin1String("Close button, release"))) {
        // Only the press is sent; the release would be taken by the box that opens, so the test
        // waits for the log to fill or the window to go.
        QTest::mousePress(MainForm->CloseBtn, Qt::LeftButton);
        if (asked)
            QTRY_COMPARE(m_ui->Log.size(), log.size());
        else
            QTRY_VERIFY(!MainForm->isVisible());
        closed = !MainForm->isVisible();
    } else if (way == QLatin1String("Close button")) {
        QTest::mouseClick(MainForm->CloseBtn, Qt::LeftButton);
        closed = !MainForm->isVisible();
    } else if (way == QLatin1String("close box")) {
        MainForm->windowHandle()->close();
        closed = !MainForm->isVisible();
    } else {
        QCloseEvent event;
        QCoreApplication::sendEvent(MainForm, &event);
        closed = event.isAccepted();
    }

    QCOMPARE(m_ui->Log, log);
    if (asked)
        QCOMPARE(m_ui->Messages.last().Text, QuitQuestion);
    // Asked, the question was answered No; otherwise nothing held it open.
    QCOMPARE(closed, !asked);
    // The pending edit was dealt with whichever way the closing went.
    QVERIFY(!MainForm->InputGrid->EditPending);
}

void TestMainForm::helpOpensTheManual()
{
    // The old message is only for a missing manual (tst_help); the build
    // tree holds the manual where the program looks for it.
    MainForm->HelpBtn->click();
    // No message box appeared.
    QVERIFY(m_ui->Log.isEmpty());
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // The manual opens as a visible top-level window with this title.
    QVERIFY(std::any_of(windows.begin(), windows.end(), [](const QWidget *w) {
        return w->isVisible() && w->windowTitle() == QLatin1String("Vorb's Method - Help");
    }));
}

void TestMainForm::saveAndPrintKeys_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("counts"); // entered before
    QTest::addColumn<QString>("typed");      // typed but not entered
    QTest::addColumn<int>("samplesSeen");    // by the command; -1: it did not run

    const int ctrl = int(Qt::ControlModifier);
    const int alt = int(Qt::AltModifier);
    for (const char *command : {"Save", "Print"}) {
        const QByteArray name(command);
        const QString text = QString::fromLatin1(name);
        const int key = name == "Save" ? int(Qt::Key_S) : int(Qt::Key_P);
        // Ctrl and Alt must both run the command with a sample entered; "Alt stays" covers the
        // buttons' mnemonics.
        QTest::newRow(name + ", Ctrl") << text << key << ctrl << QStringList{"60"} << "" << 1;
        QTest::newRow(name + ", Alt stays") << text << key << alt << QStringList{"60"} << "" << 1;
        // -1: with no samples Print and Save are disabled (see commandAvailability), so the
        // command does not run.
        QTest::newRow(name + ", Ctrl, no samples") << text << key << ctrl << QStringList{} << "" << -1;
        // The count being typed goes in first, as with the Alt key.
        QTest::newRow(name + ", Ctrl, typed count") << text << key << ctrl << QStringList{"60"} << "70" << 2;
        QTest::newRow(name + ", Alt, typed count") << text << key << alt << QStringList{"60"} << "70" << 2;
    }
}

void TestMainForm::saveAndPrintKeys()
{
    QFETCH(QString, command);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, counts);
    QFETCH(QString, typed);
    QFETCH(int, samplesSeen);

    int saw = -1;
    int saves = 0;
    int prints = 0;
    // Each hook counts its calls and notes the sample count at the moment the dialog would open.
    // The previous hooks are kept so they can be put back at the end.
    const TSaveDialogHook oldSave = SetSaveDialogHook([&](TSaveDialog &) {
        ++saves;
        saw = InterceptResults.SampleCount;
        return false;
    });
    const TPrintDialogHook oldPrint = SetPrintDialogHook([&](QPrinter &) {
        ++prints;
        saw = InterceptResults.SampleCount;
        return false;
    });

    MainForm->show();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    StartMeasurement(counts);
    // The first empty row, counted from 1.
    const int row = counts.size() + 1;
    MainForm->InputGrid->setCurrentIndex(MainForm->InputGrid->model()->index(row - 1, TSampleCounts::CountColumn));
    MainForm->InputGrid->setFocus();
    QTRY_VERIFY(MainForm->InputGrid->hasFocus());
    for (const QChar c : typed)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());

    // The shortcut is sent to the focused widget, the grid or its editor, so the command must work
    // while a count is being typed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // An Alt key presses its button with a short animation.
    if (samplesSeen >= 0)
        QTRY_COMPARE(saves + prints, 1);
    else
        QTest::qWait(200);
    QCOMPARE(saves, samplesSeen >= 0 && command == QLatin1String("Save") ? 1 : 0);
    QCOMPARE(prints, samplesSeen >= 0 && command == QLatin1String("Print") ? 1 : 0);
    // 2 with a typed 70 shows that the count went in before the dialog.
    QCOMPARE(saw, samplesSeen);
    QVERIFY(m_ui->Messages.isEmpty());

    SetSaveDialogHook(oldSave);
    SetPrintDialogHook(oldPrint);
}

void TestMainForm::graphOpensFullyOnScreen_data()
{
    // Where the main window stands, and where the graph window was left
    // (none: never shown), as fractions of the screen's free area.
    QTest::addColumn<QPointF>("main");
    // (-1, -1) means the graph window has never been shown; it is told apart from (-0.5, -0.5) by
    // the -0.9 threshold below.
    QTest::addColumn<QPointF>("graphLeft");

    QTest::newRow("first time, beside the main window") << QPointF(0, 0) << QPointF(-1, -1);
    QTest::newRow("first time, main window at the right edge") << QPointF(0.9, 0.5) << QPointF(-1, -1);
    QTest::newRow("left half off the bottom right") << QPointF(0, 0) << QPointF(0.8, 0.8);
    QTest::newRow("left above the top left") << QPointF(0, 0) << QPointF(-0.5, -0.5);
}

void TestMainForm::graphOpensFullyOnScreen()
{
    QFETCH(QPointF, main);
    QFETCH(QPointF, graphLeft);

    const QRect screen = MainForm->screen()->availableGeometry();
    auto at = [&screen](QPointF f) {
        // Turns a fraction into a point; on a 1920×1040 free area starting at (0, 0), (0.9, 0.5)
        // becomes (1728, 520).
        return screen.topLeft() + QPoint(int(f.x() * screen.width()), int(f.y() * screen.height()));
    };
    MainForm->move(at(main));
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    StartMeasurement({});
    if (graphLeft.x() >= -0.9) {
        GraphForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(GraphForm));
        // Moved while shown, so the place counts as where the window was left, then hidden again
        // before the graph is opened.
        GraphForm->move(at(graphLeft));
        GraphForm->hide();
    }

    MainForm->GraphBtn->click();
    QVERIFY(GraphForm->isVisible());
    const QRect frame = GraphForm->frameGeometry();
    // frameGeometry includes the title bar, so the whole window, not only its contents, must lie
    // inside the free area.
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                   .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                   .arg(frame.height()).arg(screen.width()).arg(screen.height())));
    // Never over the main window's panels when there is room beside it.
    if (graphLeft.x() < -0.9 && MainForm->frameGeometry().right() + frame.width() < screen.right())
        QVERIFY(!frame.intersects(MainForm->frameGeometry()));
    GraphForm->hide();
}

void TestMainForm::escClosesTheGraph()
{
    MainForm->show();
    StartMeasurement({});
    MainForm->GraphBtn->click();
    QVERIFY(QTest::qWaitForWindowActive(GraphForm));
    // Esc goes straight to the graph window, which is the active one.
    QTest::keyClick(GraphForm, Qt::Key_Escape);
    QVERIFY(!GraphForm->isVisible());
    // Closing the graph leaves the main window open.
    QVERIFY(MainForm->isVisible());
}

void TestMainForm::aboutIsModalKeypadAndGraphAreNot()
{
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    MainForm->AboutBtn->click();
    // About goes through the modal hook.
    QCOMPARE(m_ui->Modals, QList<QDialog *>({AboutDlg}));

    StartMeasurement({});
    MainForm->KeypadBtn->click();
    MainForm->GraphBtn->click();
    // Neither the keypad nor the graph goes through the modal hook.
    QVERIFY(m_ui->Modals.isEmpty());
    QVERIFY(KeypadWindow()->isVisible());
    QVERIFY(GraphForm->isVisible());
    QVERIFY(MainForm->isVisible());
    // The main window stays usable while both are open.
    QVERIFY(MainForm->isEnabled());
    KeypadWindow()->hide();
    GraphForm->hide();
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
