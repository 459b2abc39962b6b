// The New Measurement dialog: defaults, what OK, Clear, Cancel and leaving
// the confidence level store, the refused settings, the keyboard, the clock
// and the comment lines as the box shows them.

#include "core/defs.h"
#include "dialogs/newdlg.h"
#include "tests/uihooks.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// The tests compare locale-formatted texts such as "100.0", "1:05:09 PM" and the parse-error
// messages against en_US spellings. init and cleanup both set this locale as the default, so a
// test that switches to German or another locale cannot leak its decimal comma into the next test.
const QLocale English(QLocale::English, QLocale::UnitedStates);

// Checks the three global MeasurementSettings fields in the order level, test line length,
// magnification. That is also the order of the brace initialisers such as {67, 33, 44} used below.
// A failing QCOMPARE returns only from this helper, so the calling test records the failure and
// then goes on running.
void CompareSettings(double level, double length, double magnification)
{
    QCOMPARE(MeasurementSettings.ConfidenceLevel, level);
    QCOMPARE(MeasurementSettings.TestLineLength, length);
    QCOMPARE(MeasurementSettings.Magnification, magnification);
}

} // namespace

// Each test slot works on a freshly built dialog and fresh UI hooks, both made in init. Most
// checks act through the real widgets and then read the global MeasurementSettings and SessionInfo
// that the dialog writes.
class TestNewDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once, then init before and cleanup after every test slot.
    void initTestCase();
    void init();
    void cleanup();

    void creationStoresDefaults();
    // Each _data function fills a table of named rows. Qt Test then runs the slot of the same name
    // once per row, and that slot reads the row with QFETCH.
    void okStoresSettings_data();
    void okStoresSettings();
    void okRefusesBadSettings_data();
    void okRefusesBadSettings();
    void endingsOtherThanOkCancel_data();
    void endingsOtherThanOkCancel();
    void enterInSingleLineFieldPressesOk_data();
    void enterInSingleLineFieldPressesOk();
    void tabOrderFollowsLayout();
    void clearStoresDefaultsAtOnce();
    void typedTextsOutliveCancel();
    void sessionFieldsTakeThirtyCharacters_data();
    void sessionFieldsTakeThirtyCharacters();
    void leavingLevelStoresIt();
    void leavingLevelChecksIt_data();
    void leavingLevelChecksIt();
    void levelsReadBackInCommaLocale();
    void clockRunsOnlyWhileOpen();
    void longTimeWithoutZone_data();
    void longTimeWithoutZone();
    void commentLines_data();
    void commentLines();
    void commentLinesBreakWhereTheBoxWraps();
    void reopenedCommentsComeBackExactly();
    void okRefusesLineBreaks_data();
    void okRefusesLineBreaks();
    void statisticsDefaultsAndClear();
    void noFieldCoversAnother_data();
    void noFieldCoversAnother();
    void planimetricTakesTheTestLinesPlace();
    void okStoresPlanimetric_data();
    void okStoresPlanimetric();
    void okStoresStatistics_data();
    void okStoresStatistics();
    void okRefusesBadTarget_data();
    void okRefusesBadTarget();

private:
    // Shown and active, so focus and keys behave as for the operator.
    void ShowActive();

    // Hooks that record what the dialog does in place of real UI. Log holds entries such as "beep"
    // and "message", and Messages keeps each message's text, kind and buttons. The hooks are made
    // before the dialog, so they catch anything the dialog's constructor shows.
    std::unique_ptr<TUiHooks> m_ui;
    // Held by unique_ptr so that a test can destroy the dialog and check what that leaves behind.
    // A test can also replace it with one constructed under another default locale.
    std::unique_ptr<TNewDlg> m_dlg;
};

void TestNewDlg::initTestCase()
{
    // The dialog is hidden or closed many times over, by Cancel, Esc and the close box. Without
    // this setting, closing the last visible window could end the application partway through the
    // run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestNewDlg::init()
{
    // The locale is set before the dialog is built, because the constructor formats its default
    // texts. levelsReadBackInCommaLocale shows this: under German the same defaults read "99,9"
    // and "100,0".
    QLocale::setDefault(English);
    m_ui = std::make_unique<TUiHooks>();
    // Global settings and the start time are put back to a known state. Tests that compare
    // StartTime against clock readings, or check that a refused OK left it alone, then start
    // clean.
    ResetSettings();
    SessionInfo.StartTime = QDateTime();
    m_dlg = std::make_unique<TNewDlg>();
}

void TestNewDlg::cleanup()
{
    // The dialog is destroyed before the hooks it may still report to. The locale is reset because
    // several tests switch it mid-test.
    m_dlg.reset();
    m_ui.reset();
    QLocale::setDefault(English);
}

// Waits until the window is really active. Qt delivers focus changes and keyboard events only to
// the active window, so the Tab, Return and focus checks depend on this wait.
void TestNewDlg::ShowActive()
{
    m_dlg->show();
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
}

// Construction alone, with no show and no OK, already writes 95/100/100 into MeasurementSettings.
// It also registers the dialog as SessionInfo.Source. The one-second clock timer is set up but
// does not start until the dialog is shown.
void TestNewDlg::creationStoresDefaults()
{
    CompareSettings(95, 100, 100);
    QCOMPARE(m_dlg->CLEdit->currentText(), QStringLiteral("95"));
    // Index 1 because the list runs 67, 95, 99, 99.9. That is also the mapping the
    // okStoresSettings rows use.
    QCOMPARE(m_dlg->CLEdit->currentIndex(), 1);
    QStringList items;
    for (int i = 0; i < m_dlg->CLEdit->count(); ++i)
        items << m_dlg->CLEdit->itemText(i);
    QCOMPARE(items, QStringList({"67", "95", "99", "99.9"}));
    // Not editable, so the operator can only pick a listed level. leavingLevelChecksIt adds its
    // own items to reach out-of-range or unreadable texts.
    QVERIFY(!m_dlg->CLEdit->isEditable());
    QCOMPARE(m_dlg->LineEdit->text(), QStringLiteral("100.0"));
    QCOMPARE(m_dlg->MagEdit->text(), QStringLiteral("100.0"));
    QCOMPARE(m_dlg->Accepted, false);
    // The dialog serves as the session's text source: SessionInfo reads operator, specimen and
    // comments through this pointer.
    QCOMPARE(SessionInfo.Source, static_cast<const TSessionTextSource *>(m_dlg.get()));
    QCOMPARE(m_dlg->Timer1->interval(), 1000);
    QVERIFY(!m_dlg->Timer1->isActive());
    QVERIFY(m_dlg->windowTitle() == QStringLiteral("New Measurement"));

    // A destroyed dialog must not be left behind as the text source.
    m_dlg.reset();
    // Destroying the dialog must clear SessionInfo.Source. Otherwise the Specimen() call that
    // follows would read through a pointer to a deleted object.
    QVERIFY(SessionInfo.Source == nullptr);
    QVERIFY(SessionInfo.Specimen().isEmpty());
}

// level is a combo index: 0 is 67, 1 is 95, 2 is 99 and 3 is 99.9. The stored columns give what OK
// must write into MeasurementSettings.
void TestNewDlg::okStoresSettings_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("magnification");
    QTest::addColumn<double>("storedLevel");
    QTest::addColumn<double>("storedLine");
    QTest::addColumn<double>("storedMagnification");

    QTest::newRow("defaults") << 1 << "100.0" << "100.0" << 95.0 << 100.0 << 100.0;
    QTest::newRow("67") << 0 << "100.0" << "100.0" << 67.0 << 100.0 << 100.0;
    QTest::newRow("99.9, own length and magnification") << 3 << "250" << "50.5" << 99.9 << 250.0 << 50.5;
    // " 1e2 " stores 100, so surrounding spaces and exponent notation are both accepted for the
    // test line.
    QTest::newRow("exponent and spaces") << 2 << " 1e2 " << "0.5" << 99.0 << 100.0 << 0.5;
}

void TestNewDlg::okStoresSettings()
{
    QFETCH(int, level);
    QFETCH(QString, line);
    QFETCH(QString, magnification);
    QFETCH(double, storedLevel);
    QFETCH(double, storedLine);
    QFETCH(double, storedMagnification);

    ShowActive();
    // Seeded with values the dialog never shows. Reading 95/100/100 afterwards then proves OK
    // wrote all three fields, rather than leaving earlier defaults in place.
    MeasurementSettings = {1, 2, 3};
    m_dlg->CLEdit->setCurrentIndex(level);
    m_dlg->LineEdit->setText(line);
    m_dlg->MagEdit->setText(magnification);
    // The two clock readings bracket the click, so SessionInfo.StartTime must have been stamped by
    // this OK and not earlier.
    const QDateTime before = QDateTime::currentDateTime();
    m_dlg->OKBtn->click();
    const QDateTime after = QDateTime::currentDateTime();

    CompareSettings(storedLevel, storedLine, storedMagnification);
    QCOMPARE(m_dlg->Accepted, true);
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(SessionInfo.StartTime >= before && SessionInfo.StartTime <= after);
    // A good OK raises no beep and no message.
    QVERIFY(m_ui->Log.isEmpty());
}

// acceptedBefore alternates between rows. This shows a refused OK leaves Accepted as it was,
// whether it was true or false. focus names the field that must hold the keyboard focus after the
// refusal.
void TestNewDlg::okRefusesBadSettings_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("magnification");
    QTest::addColumn<bool>("acceptedBefore");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("length not a number") << "abc" << "200" << false
                                         << "'abc' is not a valid floating point value" << "line";
    QTest::newRow("magnification not a number") << "250" << "12x" << true
                                                << "'12x' is not a valid floating point value" << "mag";
    QTest::newRow("magnification empty") << "250" << "" << false << "'' is not a valid floating point value"
                                         << "mag";
    // A length too large for a double is refused with the parse message, not stored as infinity.
    QTest::newRow("length beyond a double") << "1e999" << "200" << true
                                            << "'1e999' is not a valid floating point value" << "line";
    // In en_US the group separator is not accepted, so "1,000" is refused rather than read as
    // 1000.
    QTest::newRow("length with group separator") << "1,000" << "200" << false
                                                 << "'1,000' is not a valid floating point value" << "line";
    QTest::newRow("length zero") << "0" << "200" << true << "The test line length must be greater than 0."
                                 << "line";
    QTest::newRow("length negative") << "-5" << "200" << false << "The test line length must be greater than 0."
                                     << "line";
    QTest::newRow("magnification zero") << "250" << "0.0" << true << "The magnification must be greater than 0."
                                        << "mag";
    QTest::newRow("magnification negative") << "250" << "-100" << false
                                            << "The magnification must be greater than 0." << "mag";
    // Two bad fields: the upper one is named, and neither is stored.
    QTest::newRow("both bad") << "x" << "0" << true << "'x' is not a valid floating point value" << "line";
}

void TestNewDlg::okRefusesBadSettings()
{
    QFETCH(QString, line);
    QFETCH(QString, magnification);
    QFETCH(bool, acceptedBefore);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    ShowActive();
    // The Accepted flag, start time and settings are each seeded here, and every one must come
    // through the refused OK unchanged.
    m_dlg->Accepted = acceptedBefore;
    const QDateTime startTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    SessionInfo.StartTime = startTime;
    MeasurementSettings = {67, 33, 44};
    // Index 2 is 99, which the mended OK at the end must store.
    m_dlg->CLEdit->setCurrentIndex(2);
    m_dlg->LineEdit->setText(line);
    m_dlg->MagEdit->setText(magnification);
    // Focus is put on an unrelated field first, so the later focus check proves the dialog itself
    // moved focus to the bad field.
    m_dlg->OperatorEdit->setFocus();

    m_dlg->OKBtn->click();

    // The refusal beeps first and then shows a single error message with only an OK button.
    QCOMPARE(m_ui->Log, QStringList({"beep", "message"}));
    QCOMPARE(m_ui->Messages.at(0).Text, message);
    QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Error);
    QCOMPARE(m_ui->Messages.at(0).Buttons, TMsgButtons::Ok);
    CompareSettings(67, 33, 44);
    QCOMPARE(SessionInfo.StartTime, startTime);
    QCOMPARE(m_dlg->Accepted, acceptedBefore);
    QVERIFY(m_dlg->isVisible());
    QWidget *expected = focus == QLatin1String("line") ? m_dlg->LineEdit : m_dlg->MagEdit;
    QCOMPARE(QApplication::focusWidget(), expected);

    // Mended, the same OK goes through.
    m_ui->Log.clear();
    // Only the texts change; the level chosen earlier still stands. So the stored result is 99,
    // 250, 200.
    m_dlg->LineEdit->setText(QStringLiteral("250"));
    m_dlg->MagEdit->setText(QStringLiteral("200"));
    m_dlg->OKBtn->click();
    QVERIFY(m_ui->Log.isEmpty());
    CompareSettings(99, 250, 200);
    QCOMPARE(m_dlg->Accepted, true);
    QVERIFY(!m_dlg->isVisible());
}

// The three ways of leaving the dialog other than OK. Each must end it as rejected.
void TestNewDlg::endingsOtherThanOkCancel_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close box";
}

void TestNewDlg::endingsOtherThanOkCancel()
{
    QFETCH(QString, ending);

    ShowActive();
    // A first OK sets Accepted to true, so the test can see the later ending turn it back to
    // false. The second show restarts the clock timer.
    m_dlg->OKBtn->click();
    QVERIFY(m_dlg->Accepted);
    ShowActive();
    QVERIFY(m_dlg->Timer1->isActive());
    // A changed magnification that must not reach the settings. The 100 checked afterwards is the
    // value stored by the first OK, and the edit keeps the typed "300" as it was.
    m_dlg->MagEdit->setText(QStringLiteral("300"));
    m_dlg->MagEdit->setFocus();

    if (ending == QLatin1String("cancel"))
        QTest::mouseClick(m_dlg->CancelBtn, Qt::LeftButton);
    else if (ending == QLatin1String("esc"))
        QTest::keyClick(m_dlg->MagEdit, Qt::Key_Escape);
    else
        m_dlg->windowHandle()->close();

    // Each ending hides the dialog, stops its clock, leaves the result Rejected and clears
    // Accepted.
    QVERIFY(!m_dlg->isVisible());
    QCOMPARE(m_dlg->Accepted, false);
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
    QVERIFY(!m_dlg->Timer1->isActive());
    QCOMPARE(MeasurementSettings.Magnification, 100.0);
    QCOMPARE(m_dlg->MagEdit->text(), QStringLiteral("300"));
}

// Return in any single-line field or in the level list acts as OK. In the comment box it inserts a
// line break instead.
void TestNewDlg::enterInSingleLineFieldPressesOk_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("presses");
    QTest::newRow("operator") << "OperatorEdit" << true;
    QTest::newRow("specimen") << "SpecimenEdit" << true;
    QTest::newRow("test line") << "LineEdit" << true;
    QTest::newRow("magnification") << "MagEdit" << true;
    QTest::newRow("confidence level") << "CLEdit" << true;
    QTest::newRow("comments take a new line") << "CommentsMemo" << false;
}

void TestNewDlg::enterInSingleLineFieldPressesOk()
{
    QFETCH(QString, field);
    QFETCH(bool, presses);

    const QHash<QString, QWidget *> fields{{"OperatorEdit", m_dlg->OperatorEdit}, {"SpecimenEdit", m_dlg->SpecimenEdit},
                                           {"LineEdit", m_dlg->LineEdit},         {"MagEdit", m_dlg->MagEdit},
                                           {"CLEdit", m_dlg->CLEdit},             {"CommentsMemo", m_dlg->CommentsMemo}};
    ShowActive();
    // The widget is looked up by the row's name in the table above.
    QWidget *widget = fields.value(field);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Return);

    QCOMPARE(m_dlg->Accepted, presses);
    QCOMPARE(m_dlg->isVisible(), !presses);
    // When Return did not press OK, the comment box holds exactly the one line break it typed.
    if (!presses)
        QCOMPARE(m_dlg->CommentsMemo->toPlainText(), QStringLiteral("\n"));
}

// After show, focus starts on the operator field. The loop presses Tab once per expected entry,
// and the last press must wrap from Cancel back to the operator field.
void TestNewDlg::tabOrderFollowsLayout()
{
    ShowActive();
    QCOMPARE(QApplication::focusWidget(), m_dlg->OperatorEdit);
    // The target field is disabled in Classic mode, and so passed over.
    const QList<QWidget *> expected{m_dlg->SpecimenEdit, m_dlg->CommentsMemo, m_dlg->CLEdit,
                                    m_dlg->LineEdit,     m_dlg->MagEdit,      m_dlg->StatsEdit, m_dlg->MethodEdit,
                                    m_dlg->ClearBtn,     m_dlg->OKBtn,        m_dlg->CancelBtn, m_dlg->OperatorEdit};
    QList<QWidget *> visited;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, expected);
    // Tab left the comment box empty: it moved focus on rather than inserting a tab character.
    QVERIFY(m_dlg->CommentsMemo->toPlainText().isEmpty());
}

// Clear empties the texts and resets the level, test line and magnification. It stores the
// defaults in MeasurementSettings at once, without waiting for OK.
void TestNewDlg::clearStoresDefaultsAtOnce()
{
    ShowActive();
    m_dlg->OperatorEdit->setText(QStringLiteral("Ann"));
    m_dlg->SpecimenEdit->setText(QStringLiteral("S-1"));
    m_dlg->CommentsMemo->setPlainText(QStringLiteral("etched"));
    m_dlg->CLEdit->setCurrentIndex(3);
    m_dlg->LineEdit->setText(QStringLiteral("12"));
    m_dlg->MagEdit->setText(QStringLiteral("abc"));
    // Seeded so the check after Clear shows it wrote the settings. The unreadable "abc" in the
    // magnification is simply overwritten, with no message.
    MeasurementSettings = {1, 2, 3};

    m_dlg->ClearBtn->click();
    CompareSettings(95, 100, 100);
    QVERIFY(m_dlg->OperatorEdit->text().isEmpty());
    QVERIFY(m_dlg->SpecimenEdit->text().isEmpty());
    QVERIFY(m_dlg->CommentLines().isEmpty());
    QCOMPARE(m_dlg->CLEdit->currentText(), QStringLiteral("95"));
    QCOMPARE(m_dlg->LineEdit->text(), QStringLiteral("100.0"));
    QCOMPARE(m_dlg->MagEdit->text(), QStringLiteral("100.0"));
    QVERIFY(m_dlg->isVisible());

    // Cancel does not take the cleared settings back.
    m_dlg->CancelBtn->click();
    CompareSettings(95, 100, 100);
    QCOMPARE(m_dlg->Accepted, false);
    QVERIFY(m_ui->Log.isEmpty());
}

// The texts are read live through the dialog as session source, so Cancel does not discard them.
// "etched", Return, then "x100" reads back as two comment lines.
void TestNewDlg::typedTextsOutliveCancel()
{
    ShowActive();
    QTest::keyClicks(m_dlg->OperatorEdit, QStringLiteral("Ann"));
    m_dlg->SpecimenEdit->setFocus();
    QTest::keyClicks(m_dlg->SpecimenEdit, QStringLiteral("Brass 70/30"));
    m_dlg->CommentsMemo->setFocus();
    QTest::keyClicks(m_dlg->CommentsMemo, QStringLiteral("etched"));
    QTest::keyClick(m_dlg->CommentsMemo, Qt::Key_Return);
    QTest::keyClicks(m_dlg->CommentsMemo, QStringLiteral("x100"));
    m_dlg->CancelBtn->click();

    QCOMPARE(SessionInfo.Operator(), QStringLiteral("Ann"));
    QCOMPARE(SessionInfo.Specimen(), QStringLiteral("Brass 70/30"));
    QCOMPARE(SessionInfo.Comments(), QStringList({"etched", "x100"}));

    // The next use starts with them.
    ShowActive();
    // Reopening shows the same operator and specimen, since the fields keep their text between
    // uses.
    QCOMPARE(m_dlg->OperatorEdit->text(), QStringLiteral("Ann"));
    QCOMPARE(m_dlg->SpecimenEdit->text(), QStringLiteral("Brass 70/30"));
}

void TestNewDlg::sessionFieldsTakeThirtyCharacters_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("operator") << "operator";
    QTest::newRow("specimen") << "specimen";
}

// Typing 31 characters leaves 30, so each of these fields takes at most 30 characters.
void TestNewDlg::sessionFieldsTakeThirtyCharacters()
{
    QFETCH(QString, field);
    QLineEdit *edit = field == QLatin1String("operator") ? m_dlg->OperatorEdit : m_dlg->SpecimenEdit;
    ShowActive();
    edit->setFocus();
    QTest::keyClicks(edit, QString(31, QLatin1Char('w')));
    QCOMPARE(edit->text(), QString(30, QLatin1Char('w')));
}

// Picking a level does not store it; leaving the list does. The level still reads 95 until Tab
// moves focus to the test line.
void TestNewDlg::leavingLevelStoresIt()
{
    ShowActive();
    m_dlg->CLEdit->setFocus();
    m_dlg->CLEdit->setCurrentIndex(0);
    QCOMPARE(MeasurementSettings.ConfidenceLevel, 95.0);

    QTest::keyClick(m_dlg->CLEdit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_dlg->LineEdit);
    QCOMPARE(MeasurementSettings.ConfidenceLevel, 67.0);

    // Stored for good: Cancel does not undo it.
    m_dlg->CancelBtn->click();
    QCOMPARE(MeasurementSettings.ConfidenceLevel, 67.0);
    QVERIFY(m_ui->Log.isEmpty());
}

// stored gives the level after focus leaves the list. Out-of-range values such as 150 and -1 are
// stored and then reported. Unreadable text leaves the default 95. The bounds 0 and 100 themselves
// pass without a message.
void TestNewDlg::leavingLevelChecksIt_data()
{
    // The list offers only good levels; these items stand for a list whose
    // text is out of range or unreadable.
    QTest::addColumn<QString>("item");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("message");

    QTest::newRow("above 100") << "150" << 150.0 << "The confidence level must be in the range 0 to 100.";
    QTest::newRow("below 0") << "-1" << -1.0 << "The confidence level must be in the range 0 to 100.";
    QTest::newRow("not a number") << "abc" << 95.0 << "The confidence level must be a number.";
    QTest::newRow("100 passes") << "100" << 100.0 << "";
    QTest::newRow("0 passes") << "0" << 0.0 << "";
}

void TestNewDlg::leavingLevelChecksIt()
{
    QFETCH(QString, item);
    QFETCH(double, stored);
    QFETCH(QString, message);

    ShowActive();
    m_dlg->CLEdit->addItem(item);
    m_dlg->CLEdit->setFocus();
    // On a non-editable combo, setCurrentText selects the item with that text, which is why the
    // item is added first.
    m_dlg->CLEdit->setCurrentText(item);
    // Moving focus to the test line is what triggers the check on the level.
    m_dlg->LineEdit->setFocus();

    QCOMPARE(MeasurementSettings.ConfidenceLevel, stored);
    if (message.isEmpty()) {
        QVERIFY(m_ui->Log.isEmpty());
        QCOMPARE(QApplication::focusWidget(), m_dlg->LineEdit);
    } else {
        // On error the dialog beeps, shows the message and keeps focus on the level list.
        QCOMPARE(m_ui->Log, QStringList({"beep", "message"}));
        QCOMPARE(m_ui->Messages.at(0).Text, message);
        QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Error);
        QCOMPARE(QApplication::focusWidget(), m_dlg->CLEdit);
    }
}

// The dialog is rebuilt after the locale change because it formats its items and defaults on
// construction. Under German, "99,9" and "12,5" read back as 99.9 and 12.5.
void TestNewDlg::levelsReadBackInCommaLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_dlg = std::make_unique<TNewDlg>();
    QCOMPARE(m_dlg->CLEdit->itemText(3), QStringLiteral("99,9"));
    QCOMPARE(m_dlg->LineEdit->text(), QStringLiteral("100,0"));

    ShowActive();
    m_dlg->CLEdit->setCurrentIndex(3);
    m_dlg->MagEdit->setText(QStringLiteral("12,5"));
    m_dlg->OKBtn->click();
    QVERIFY(m_ui->Log.isEmpty());
    CompareSettings(99.9, 100, 12.5);
}

// The date is read on both sides of show. Either reading is accepted, in case midnight passes
// between them.
void TestNewDlg::clockRunsOnlyWhileOpen()
{
    const QDate before = QDate::currentDate();
    ShowActive();
    const QDate after = QDate::currentDate();
    QVERIFY(m_dlg->Timer1->isActive());
    QVERIFY(m_dlg->CDate->text() == English.toString(before, QLocale::ShortFormat)
            || m_dlg->CDate->text() == English.toString(after, QLocale::ShortFormat));
    QVERIFY(!m_dlg->CTime->text().isEmpty());

    // The time label is overwritten by hand. With a 1000 ms interval, one tick within 2500 ms must
    // replace it.
    m_dlg->CTime->setText(QStringLiteral("stale"));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->CTime->text() != QLatin1String("stale"), 2500);

    // Cancel stops the timer. After 1300 ms, longer than one interval, the overwritten text is
    // still there.
    m_dlg->CancelBtn->click();
    QVERIFY(!m_dlg->Timer1->isActive());
    m_dlg->CTime->setText(QStringLiteral("stale"));
    QTest::qWait(1300);
    QCOMPARE(m_dlg->CTime->text(), QStringLiteral("stale"));
}

// Each row gives a locale and the text LongTimeText must produce. The row names describe where
// that locale's long time format puts the time zone. The expected text never carries a zone.
void TestNewDlg::longTimeWithoutZone_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("zone after a space") << "en_US" << "1:05:09 PM";
    QTest::newRow("24-hour clock") << "de_DE" << "13:05:09";
    QTest::newRow("zone in brackets") << "ca_ES" << "13:05:09";
    QTest::newRow("zone in front") << "zh_CN" << "13:05:09";
}

void TestNewDlg::longTimeWithoutZone()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    // A fixed time, 13:05:09, keeps the expected texts independent of the clock.
    QCOMPARE(LongTimeText(QTime(13, 5, 9), QLocale(locale)), text);
}

// Rows show how the box's text splits into lines. One final line break adds no line, while a
// second one adds an empty line. A lone "\n" gives one empty line and an empty box gives none.
void TestNewDlg::commentLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty box") << "" << QStringList();
    QTest::newRow("one line") << "etched" << QStringList({"etched"});
    QTest::newRow("two lines") << "etched\nx100" << QStringList({"etched", "x100"});
    QTest::newRow("final line break") << "etched\n" << QStringList({"etched"});
    QTest::newRow("empty line between") << "a\n\nb" << QStringList({"a", "", "b"});
    QTest::newRow("two final line breaks") << "a\n\n" << QStringList({"a", ""});
    QTest::newRow("only a line break") << "\n" << QStringList({""});
}

void TestNewDlg::commentLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    ShowActive();
    m_dlg->CommentsMemo->setPlainText(text);
    QCOMPARE(m_dlg->CommentLines(), lines);
}

void TestNewDlg::commentLinesBreakWhereTheBoxWraps()
{
    // The long line comes after the four lines the box shows, and the box
    // is filled before it was ever shown: the reports may read it then.
    const QStringList shortLines(6, QStringLiteral("short"));
    // Sixty words, "grain0" to "grain59", joined by single spaces: long enough that the box must
    // wrap the paragraph over several lines.
    QString paragraph;
    for (int i = 0; i < 60; ++i)
        paragraph += QStringLiteral("grain%1 ").arg(i);
    paragraph = paragraph.trimmed();
    m_dlg->CommentsMemo->setPlainText(shortLines.join(QLatin1Char('\n')) + QLatin1Char('\n') + paragraph);
    // Read before the dialog is shown and compared after, so the wrapping must not depend on the
    // box having been laid out on screen.
    const QStringList beforeShow = m_dlg->CommentLines();
    ShowActive();

    QStringList lines = m_dlg->CommentLines();
    QCOMPARE(beforeShow, lines);
    // More than 6 + 4 lines means the paragraph became at least five pieces.
    QVERIFY2(lines.size() > shortLines.size() + 4, qPrintable(QString::number(lines.size())));
    QCOMPARE(lines.mid(0, shortLines.size()), shortLines);
    lines = lines.mid(shortLines.size() - 1);
    // Joined with nothing, the pieces give back the paragraph. So breaking drops no text: each
    // space between words stays inside one piece.
    QCOMPARE(lines.mid(1).join(QString()), paragraph);

    const QFontMetrics metrics(m_dlg->CommentsMemo->font());
    // The text's room is the viewport width less the document margin on both sides.
    const int width = m_dlg->CommentsMemo->viewport()->width()
                      - 2 * static_cast<int>(m_dlg->CommentsMemo->document()->documentMargin());
    for (const QString &line : lines.mid(1)) {
        // Broken between words, and each piece fits the box.
        QVERIFY2(line.startsWith(QLatin1String("grain")), qPrintable(line));
        // Trimmed, because a piece may end in the space it kept from the paragraph.
        QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= width, qPrintable(line));
    }
    // Lines are as full as the box allows: the next word would not fit.
    for (int i = 1; i + 1 < lines.size(); ++i) {
        const QString nextWord = lines.at(i + 1).section(QLatin1Char(' '), 0, 0);
        QVERIFY(metrics.horizontalAdvance(lines.at(i) + nextWord) > width);
    }
}

// The report's comment lines were wrapped by the box of the machine that
// saved it; this box, with its own font and width, must not wrap them
// again, or saving the reopened report would change it.
void TestNewDlg::reopenedCommentsComeBackExactly()
{
    // Thirty words: longer than the box can show on one line, so wrapping it again would split it.
    QString wide;
    for (int i = 0; i < 30; ++i)
        wide += QStringLiteral("grain%1 ").arg(i);
    // An empty line, leading and trailing spaces, and a final empty line must all survive exactly.
    const QStringList comments{QStringLiteral("first"), wide, QString(), QStringLiteral("  indented "), QString()};
    // Loads the report's operator, specimen, comments and settings into the dialog. The same lines
    // then come back before and after show, and through SessionInfo.
    m_dlg->SetSession(QStringLiteral("Ann"), QStringLiteral("Brass"), comments, TMeasurementSettings{95, 100, 100});
    QCOMPARE(m_dlg->CommentLines(), comments);
    ShowActive();
    QCOMPARE(m_dlg->CommentLines(), comments);
    QCOMPARE(SessionInfo.Comments(), comments);

    // Changed, the box's own lines count again; changed back, the report's.
    m_dlg->CommentsMemo->appendPlainText(QStringLiteral("second look"));
    const QStringList edited = m_dlg->CommentLines();
    QCOMPARE(edited.constLast(), QStringLiteral("second look"));
    QVERIFY2(edited.size() > comments.size() + 1, qPrintable(edited.join(QLatin1Char('|'))));
    // Clear leaves no comment lines at all, not even the loaded ones.
    m_dlg->ClearBtn->click();
    QCOMPARE(m_dlg->CommentLines(), QStringList());
}

// A line feed, a carriage return and the Unicode line separator are each refused, for both the
// operator and the specimen.
void TestNewDlg::okRefusesLineBreaks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("LF in the operator") << "operator" << "Ann\nExample" << "The operator must be one line of text.";
    QTest::newRow("CR in the specimen") << "specimen" << "Brass\r1" << "The specimen must be one line of text.";
    QTest::newRow("line separator in the operator")
        << "operator" << QStringLiteral("Ann\u2028Example") << "The operator must be one line of text.";
}

// A pasted line break would split the report's line in two, and the report
// could not be read back.
void TestNewDlg::okRefusesLineBreaks()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);

    QLineEdit *edit = field == QLatin1String("operator") ? m_dlg->OperatorEdit : m_dlg->SpecimenEdit;
    ShowActive();
    MeasurementSettings = {67, 33, 44};
    edit->setFocus();
    // insert() puts the text in as a paste would. The comparison after it confirms the line break
    // is really in the field before OK reads it.
    edit->insert(text);
    QCOMPARE(edit->text(), text);
    m_dlg->OKBtn->click();

    // The refusal names the field, keeps focus on it, keeps the dialog open and stores nothing.
    QCOMPARE(m_ui->Log, QStringList({"beep", "message"}));
    QCOMPARE(m_ui->Messages.at(0).Text, message);
    QCOMPARE(QApplication::focusWidget(), edit);
    QVERIFY(!m_dlg->Accepted);
    QVERIFY(m_dlg->isVisible());
    CompareSettings(67, 33, 44);
}

// The two statistics modes, with Classic chosen and the %RA target showing 10.0 but disabled.
// MeasurementSettings starts in agreement with both.
void TestNewDlg::statisticsDefaultsAndClear()
{
    QStringList items;
    for (int i = 0; i < m_dlg->StatsEdit->count(); ++i)
        items << m_dlg->StatsEdit->itemText(i);
    QCOMPARE(items, QStringList({"Classic", "ASTM E112"}));
    QVERIFY(!m_dlg->StatsEdit->isEditable());
    QCOMPARE(m_dlg->StatsEdit->currentIndex(), 0);
    QCOMPARE(m_dlg->TargetEdit->text(), QStringLiteral("10.0"));
    QVERIFY(!m_dlg->TargetEdit->isEnabled());
    QCOMPARE(MeasurementSettings.Statistics, TStatisticsMode::Classic);
    QCOMPARE(MeasurementSettings.TargetRA, 10.0);

    // Choosing E112 opens the target to the keyboard, after the list.
    ShowActive();
    // Choosing E112 enables the target, and Tab from the list reaches it next. OK then stores E112
    // with 7.5.
    m_dlg->StatsEdit->setCurrentIndex(1);
    QVERIFY(m_dlg->TargetEdit->isEnabled());
    m_dlg->StatsEdit->setFocus();
    QTest::keyClick(m_dlg->StatsEdit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_dlg->TargetEdit);
    m_dlg->TargetEdit->setText(QStringLiteral("7.5"));
    m_dlg->OKBtn->click();
    QCOMPARE(MeasurementSettings.Statistics, TStatisticsMode::E112);
    QCOMPARE(MeasurementSettings.TargetRA, 7.5);

    // Shown again, the dialog remembers both; Clear puts back Classic and 10
    // at once, and Cancel does not take that back.
    ShowActive();
    // Reopened, the dialog still shows E112 and 7.5. Clear returns it to Classic and 10.0 with the
    // target disabled, writes both to the settings at once, and Cancel does not undo that.
    QCOMPARE(m_dlg->StatsEdit->currentIndex(), 1);
    QCOMPARE(m_dlg->TargetEdit->text(), QStringLiteral("7.5"));
    m_dlg->ClearBtn->click();
    QCOMPARE(m_dlg->StatsEdit->currentIndex(), 0);
    QCOMPARE(m_dlg->TargetEdit->text(), QStringLiteral("10.0"));
    QVERIFY(!m_dlg->TargetEdit->isEnabled());
    QCOMPARE(MeasurementSettings.Statistics, TStatisticsMode::Classic);
    QCOMPARE(MeasurementSettings.TargetRA, 10.0);
    m_dlg->CancelBtn->click();
    QCOMPARE(MeasurementSettings.Statistics, TStatisticsMode::Classic);
    QVERIFY(m_ui->Log.isEmpty());
}

// Stored as int because the table column is int; the slot passes it to the method list as an
// index.
void TestNewDlg::noFieldCoversAnother_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("intercept") << static_cast<int>(TMeasurementMethod::Intercept);
    QTest::newRow("planimetric") << static_cast<int>(TMeasurementMethod::Planimetric);
}

void TestNewDlg::noFieldCoversAnother()
{
    // The dialog has a fixed size; one too short for its rows squeezes them
    // over each other (the clock once sat on the comment box).
    QFETCH(int, method);
    ShowActive();
    // processEvents lets the layout settle after the switch between test line and test area.
    m_dlg->MethodEdit->setCurrentIndex(method);
    QApplication::processEvents();
    QVERIFY(m_dlg->height() >= m_dlg->minimumSizeHint().height());
    // Gathers every visible label, edit, list and button as a leaf control.
    QList<QWidget *> leaves;
    for (QWidget *w : m_dlg->findChildren<QWidget *>()) {
        for (const char *control : {"QLabel", "QLineEdit", "QPlainTextEdit", "QComboBox", "QPushButton"}) {
            if (w->isVisible() && w->inherits(control)) {
                leaves << w;
                break;
            }
        }
    }
    // More than 20 leaves guards against the search finding too few controls to make the overlap
    // check mean anything.
    QVERIFY(leaves.size() > 20);
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        // Each control's rectangle in dialog coordinates must lie inside the dialog and must not
        // intersect any later control's rectangle. On failure, the message names both controls by
        // class and text.
        const QRect a(leaves[i]->mapTo(m_dlg.get(), QPoint(0, 0)), leaves[i]->size());
        QVERIFY(m_dlg->rect().contains(a));
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            const QRect b(leaves[j]->mapTo(m_dlg.get(), QPoint(0, 0)), leaves[j]->size());
            QVERIFY2(!a.intersects(b), qPrintable(QStringLiteral("%1 '%2' and %3 '%4'")
                                                      .arg(leaves[i]->metaObject()->className(),
                                                           leaves[i]->property("text").toString(),
                                                           leaves[j]->metaObject()->className(),
                                                           leaves[j]->property("text").toString())));
        }
    }
}

// mode and storedMode are list indices: 0 is Classic, 1 is E112. Rows cover the default target,
// spaces, and a German decimal comma.
void TestNewDlg::okStoresStatistics_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("storedMode");
    QTest::addColumn<double>("storedTarget");

    QTest::newRow("E112, default target") << "en_US" << 1 << "10.0" << 1 << 10.0;
    QTest::newRow("E112, a small target with spaces") << "en_US" << 1 << " 0.5 " << 1 << 0.5;
    QTest::newRow("E112, de_DE decimal comma") << "de_DE" << 1 << "12,5" << 1 << 12.5;
    // Classic never reads the disabled field, whatever it holds.
    QTest::newRow("Classic with a bad target") << "en_US" << 0 << "abc" << 0 << 10.0;
    QTest::newRow("Classic with another target") << "en_US" << 0 << "5" << 0 << 10.0;
}

void TestNewDlg::okStoresStatistics()
{
    QFETCH(QString, locale);
    QFETCH(int, mode);
    QFETCH(QString, target);
    QFETCH(int, storedMode);
    QFETCH(double, storedTarget);

    QLocale::setDefault(QLocale(locale));
    // Rebuilt so the dialog formats and reads numbers in the row's locale.
    m_dlg = std::make_unique<TNewDlg>();
    ShowActive();
    // Seeded with E112 and 99. In the Classic rows, reading Classic and 10 afterwards shows OK
    // wrote those values rather than leaving the seed.
    MeasurementSettings.Statistics = TStatisticsMode::E112;
    MeasurementSettings.TargetRA = 99;
    m_dlg->StatsEdit->setCurrentIndex(mode);
    m_dlg->TargetEdit->setText(target);
    m_dlg->OKBtn->click();

    QVERIFY(m_ui->Log.isEmpty());
    QCOMPARE(m_dlg->Accepted, true);
    QCOMPARE(static_cast<int>(MeasurementSettings.Statistics), storedMode);
    QCOMPARE(MeasurementSettings.TargetRA, storedTarget);
    // The statistics choice does not disturb the level, test line and magnification defaults.
    CompareSettings(95, 100, 100);
}

// Switching to Planimetric hides the test line and puts the area field at the test line's exact
// geometry. It shows the shape list, set to circle, and captions the row in mm². Switching back
// restores the test line and its caption.
void TestNewDlg::planimetricTakesTheTestLinesPlace()
{
    ShowActive();
    const QRect line = m_dlg->LineEdit->geometry();
    const QRect magnification = m_dlg->MagEdit->geometry();
    const QRect stats = m_dlg->StatsEdit->geometry();
    m_dlg->MethodEdit->setCurrentIndex(static_cast<int>(TMeasurementMethod::Planimetric));
    QApplication::processEvents();
    QVERIFY(!m_dlg->LineEdit->isVisible());
    QVERIFY(m_dlg->AreaEdit->isVisible());
    QVERIFY(m_dlg->ShapeEdit->isVisible());
    QCOMPARE(m_dlg->LineCaption->text(), QStringLiteral("Test Area (mm\u00b2)"));
    QCOMPARE(m_dlg->AreaEdit->geometry(), line);
    QCOMPARE(m_dlg->AreaEdit->text(), QStringLiteral("5000.0"));
    QCOMPARE(m_dlg->ShapeEdit->currentText(), QStringLiteral("circle"));
    // Every other field keeps its place.
    QCOMPARE(m_dlg->MagEdit->geometry(), magnification);
    QCOMPARE(m_dlg->StatsEdit->geometry(), stats);

    m_dlg->MethodEdit->setCurrentIndex(static_cast<int>(TMeasurementMethod::Intercept));
    QApplication::processEvents();
    QVERIFY(m_dlg->LineEdit->isVisible());
    QVERIFY(!m_dlg->AreaEdit->isVisible());
    QCOMPARE(m_dlg->LineCaption->text(), QStringLiteral("Test Line Length"));
}

// shape is an index: 0 is circle and 1 is rectangle. A non-empty message marks a row OK must
// refuse.
void TestNewDlg::okStoresPlanimetric_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("message");

    QTest::newRow("rectangle of 2500") << "2500" << 1 << QString();
    QTest::newRow("circle of 5000.5") << "5000.5" << 0 << QString();
    QTest::newRow("zero area") << "0" << 0 << "The test area must be greater than 0.";
    QTest::newRow("area not a number") << "big" << 0 << "'big' is not a valid floating point value";
}

void TestNewDlg::okStoresPlanimetric()
{
    QFETCH(QString, area);
    QFETCH(int, shape);
    QFETCH(QString, message);

    ShowActive();
    MeasurementSettings = {67, 33, 44};
    m_dlg->MethodEdit->setCurrentIndex(static_cast<int>(TMeasurementMethod::Planimetric));
    // The hidden test line is not read: nothing it holds can refuse OK.
    m_dlg->LineEdit->setText(QStringLiteral("abc"));
    m_dlg->AreaEdit->setText(area);
    m_dlg->ShapeEdit->setCurrentIndex(shape);
    m_dlg->OKBtn->click();

    // On refusal the method stays Intercept and focus goes to the area field, while the seeded
    // settings stay put.
    if (!message.isEmpty()) {
        QCOMPARE(m_ui->Messages.size(), 1);
        QCOMPARE(m_ui->Messages.at(0).Text, message);
        QCOMPARE(QApplication::focusWidget(), m_dlg->AreaEdit);
        QCOMPARE(m_dlg->Accepted, false);
        QCOMPARE(MeasurementSettings.Method, TMeasurementMethod::Intercept);
        CompareSettings(67, 33, 44);
        return;
    }
    QVERIFY(m_ui->Log.isEmpty());
    QCOMPARE(m_dlg->Accepted, true);
    QCOMPARE(MeasurementSettings.Method, TMeasurementMethod::Planimetric);
    // The expected area is parsed with the English locale, the same locale the dialog reads it
    // under in this test.
    QCOMPARE(MeasurementSettings.TestArea, QLocale(English).toDouble(area));
    QCOMPARE(static_cast<int>(MeasurementSettings.TestAreaShape), shape);
    // The test line keeps what it was; only the planimetric fields are read.
    CompareSettings(95, 33, 100);
}

// The target must lie strictly between 0 and 100, so 0, -1, 100 and 250 get the range message.
// Empty or non-numeric text gets the parse message instead.
void TestNewDlg::okRefusesBadTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    const QString outside = QStringLiteral("The %RA target must be greater than 0 and less than 100.");
    QTest::newRow("not a number") << "abc" << "'abc' is not a valid floating point value";
    QTest::newRow("empty") << "" << "'' is not a valid floating point value";
    QTest::newRow("zero") << "0" << outside;
    QTest::newRow("negative") << "-1" << outside;
    QTest::newRow("100") << "100" << outside;
    QTest::newRow("above 100") << "250" << outside;
}

void TestNewDlg::okRefusesBadTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, message);

    ShowActive();
    MeasurementSettings = {67, 33, 44};
    // A magnification of 200 reads fine, yet must not be stored while the target is refused.
    m_dlg->MagEdit->setText(QStringLiteral("200"));
    m_dlg->StatsEdit->setCurrentIndex(1);
    m_dlg->TargetEdit->setText(target);
    m_dlg->OperatorEdit->setFocus();

    m_dlg->OKBtn->click();

    QCOMPARE(m_ui->Log, QStringList({"beep", "message"}));
    QCOMPARE(m_ui->Messages.at(0).Text, message);
    QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Error);
    // Nothing is stored, not even the fields above that did read.
    CompareSettings(67, 33, 44);
    // Classic and 10 are the values from init, untouched by the refused OK.
    QCOMPARE(MeasurementSettings.Statistics, TStatisticsMode::Classic);
    QCOMPARE(MeasurementSettings.TargetRA, 10.0);
    QCOMPARE(m_dlg->Accepted, false);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(QApplication::focusWidget(), m_dlg->TargetEdit);

    m_ui->Log.clear();
    // 99.5, just under 100, is accepted. Now everything is stored at once: E112, 99.5, the default
    // level and line, and the 200 typed earlier.
    m_dlg->TargetEdit->setText(QStringLiteral("99.5"));
    m_dlg->OKBtn->click();
    QVERIFY(m_ui->Log.isEmpty());
    QCOMPARE(MeasurementSettings.Statistics, TStatisticsMode::E112);
    QCOMPARE(MeasurementSettings.TargetRA, 99.5);
    CompareSettings(95, 100, 200);
}

// Creates the QApplication and runs every test slot. The moc include is needed because this
// Q_OBJECT class is declared inside the .cpp file.
QTEST_MAIN(TestNewDlg)
#include "tst_newdlg.moc"
