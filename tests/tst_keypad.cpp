// The point count keypad among the program's real windows: its steps and
// their floor, Next into the count grid, the count surviving Close and New,
// and the worked example counted by keyboard and by keypad alike.

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "dialogs/keypadform.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "platform/msgbox.h"
#include "platform/windowfit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFontDatabase>
#include <QtTest>

namespace {

// Entries m_log receives when the warning dialog is run modally and when the beep hook fires;
// tests count them or compare whole logs against them.
const QString Warned = QStringLiteral("warning");
const QString Beeped = QStringLiteral("beep");

} // namespace

// Every test works on the one main window and keypad made in initTestCase. So each test starts
// from init's fresh measurement and a zero keypad count, and a test that hides the keypad shows it
// again before it ends.
class TestKeypad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void steps_data();
    void steps();
    void nextEntersCountAndStartsAgain();
    void countSurvivesCloseAndNew();
    void window();
    void keys_data();
    void keys();
    void enterIsNextEscCloses();
    void titleIsNotCut();
    void workedExampleOnPanels_data();
    void workedExampleOnPanels();

private:
    void press(const QString &caption, int times = 1);
    void startMeasurement();

    // Messages, beeps and modal dialogs in the order they came, with messages written as caption,
    // colon and text.
    QStringList m_log;
};

void TestKeypad::initTestCase()
{
    // Expected texts such as 3.5 rely on the decimal point of en_US.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Every message is logged and answered Yes, so a question such as discarding samples on New
    // always goes ahead.
    SetMessageDlgHook([this](const QString &text, TMsgKind kind, TMsgButtons) {
        m_log << MsgCaption(kind) + QStringLiteral(": ") + text;
        return TMsgResult::Yes;
    });
    SetBeepHook([this] { m_log << Beeped; });
    // Modal dialogs never block. The new measurement dialog is confirmed with OK and its own
    // Accepted flag decides the result. The warning dialog is logged as Warned and any other
    // dialog by its title, then accepted.
    SetExecModalHook([this](QDialog &dialog) {
        if (&dialog == NewDlg) {
            NewMeasurementDialog()->OKBtnClick();
            return NewMeasurementDialog()->Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        m_log << (&dialog == WarningDlg ? Warned : dialog.windowTitle());
        return int(QDialog::Accepted);
    });

    // The main window is made active and the keypad exposed once here; the keyboard tests later
    // activate the keypad again.
    CreateWindows();
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    KeypadWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(KeypadWindow()));
}

void TestKeypad::init()
{
    // Reset because the steps test switches to de_DE for one row.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The keypad count is zeroed by hand because it outlives New. The log is cleared after both,
    // so nothing shown by New is counted by the test.
    startMeasurement();
    KeypadCount = 0;
    m_log.clear();
}

void TestKeypad::cleanupTestCase()
{
    // Nothing may ask before the windows go.
    InterceptResults.SampleCount = 0;
    // Hooks are removed only after the windows are destroyed, so anything shown while closing
    // still goes to the hooks rather than a real dialog.
    DestroyWindows();
    SetMessageDlgHook({});
    SetBeepHook({});
    SetExecModalHook({});
}

void TestKeypad::startMeasurement()
{
    // The exec hook presses OK in the new measurement dialog, so the measurement starts without
    // input; the grid's first count row is numbered 1.
    MainForm->NewBtnClick();
    QVERIFY(NewMeasurementDialog()->Accepted);
    QVERIFY(MainForm->InputGrid->isEnabled());
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 1);
}

void TestKeypad::press(const QString &caption, int times)
{
    // Buttons are found by caption, mnemonic ampersand included, so a caption that matches no
    // button fails with that caption as the message.
    QPushButton *button = nullptr;
    for (QPushButton *candidate : {KeypadWindow()->MinusHalfBtn, KeypadWindow()->PlusHalfBtn, KeypadWindow()->MinusOneBtn,
                                   KeypadWindow()->PlusOneBtn, KeypadWindow()->NextBtn, KeypadWindow()->CloseBtn}) {
        if (candidate->text() == caption)
            button = candidate;
    }
    QVERIFY2(button, qPrintable(caption));
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(button, Qt::LeftButton);
}

void TestKeypad::steps_data()
{
    // Each row gives the captions pressed in order, the count text expected afterwards, the beeps
    // expected, and the locale that formats that text.
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QString>("locale");

    QTest::newRow("-0.5 at 0") << QStringList{"-0.5"} << "0" << 1 << "en_US";
    // A step below zero beeps and leaves 0. Here 0.5 minus 1 shows 0, not 0.5, so the count is
    // held at the floor rather than the step refused.
    QTest::newRow("-1 at 0.5") << QStringList{"+0.5", "-1"} << "0" << 1 << "en_US";
    QTest::newRow("-1 to exactly 0") << QStringList{"+1", "-1"} << "0" << 0 << "en_US";
    QTest::newRow("halves add up") << QStringList{"+0.5", "+0.5", "+0.5"} << "1.5" << 0 << "en_US";
    QTest::newRow("whole step after halves") << QStringList{"+0.5", "+0.5", "+0.5", "+1"} << "2.5" << 0 << "en_US";
    // A whole result shows no decimals: 1 + 0.5 + 0.5 shows 2.
    QTest::newRow("whole count, no point") << QStringList{"+1", "+0.5", "+0.5"} << "2" << 0 << "en_US";
    // -1 and -0.5 at 0 each beep, giving two beeps, and +1 then gives 1.
    QTest::newRow("floor, then up again") << QStringList{"-1", "-0.5", "+1"} << "1" << 2 << "en_US";
    // 1 + 1 - 0.5 = 1.5, written with the German decimal comma.
    QTest::newRow("locale's separator") << QStringList{"+1", "+1", "-0.5"} << "1,5" << 0 << "de_DE";
}

void TestKeypad::steps()
{
    QFETCH(QStringList, presses);
    QFETCH(QString, shown);
    QFETCH(int, beeps);
    QFETCH(QString, locale);

    QLocale::setDefault(QLocale(locale));
    for (const QString &caption : presses)
        press(caption);

    QCOMPARE(KeypadWindow()->CountEdit->text(), shown);
    QCOMPARE(m_log.count(Beeped), beeps);
    // The log holds beeps alone, so a step never raises a message or dialog, and the grid stays
    // unfilled.
    QCOMPARE(m_log.size(), beeps); // steps alone enter nothing
    QVERIFY(KeypadCount >= 0);
    QCOMPARE(SampleCounts().LastFilledRow(), 0);
}

void TestKeypad::nextEntersCountAndStartsAgain()
{
    press(QStringLiteral("+1"), 3);
    press(QStringLiteral("+0.5"));
    QCOMPARE(KeypadWindow()->CountEdit->text(), QStringLiteral("3.5"));
    press(QStringLiteral("&Next"));

    // Next writes the keypad count as text into row 1, shows the warning dialog once, updates the
    // sample count label, zeroes the keypad and moves the grid to row 2.
    QCOMPARE(SampleCounts().Count(1), QStringLiteral("3.5"));
    QCOMPARE(m_log, QStringList{Warned});
    QCOMPARE(MainForm->SamplesLabel->text(), QStringLiteral("1"));
    QCOMPARE(KeypadWindow()->CountEdit->text(), QStringLiteral("0"));
    QCOMPARE(KeypadCount, 0.0);
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 2);

    // Next at 0 is not refused here: the grid's check tells the operator why.
    m_log.clear();
    press(QStringLiteral("&Next"));
    // The warning comes first, then the grid's beep and its error message, in that order.
    QCOMPARE(m_log, (QStringList{Warned, Beeped,
                                 "Error: The value (0) entered as the count is invalid.  It must be greater than 0."}));
    QCOMPARE(SampleCounts().Count(2), QString());
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 2);
    QCOMPARE(KeypadWindow()->CountEdit->text(), QStringLiteral("0"));
}

void TestKeypad::countSurvivesCloseAndNew()
{
    press(QStringLiteral("+1"), 2);
    press(QStringLiteral("+0.5"));
    press(QStringLiteral("&Close"));
    // Close only hides the keypad; KeypadBtnClick shows the same window with its count of 2.5
    // intact.
    QVERIFY(!KeypadWindow()->isVisible());

    MainForm->KeypadBtnClick();
    QVERIFY(KeypadWindow()->isVisible());
    QCOMPARE(KeypadWindow()->CountEdit->text(), QStringLiteral("2.5"));

    // A new measurement with samples asks first; the keypad keeps counting.
    MainForm->InputGrid->EnterCount(60);
    startMeasurement();
    QCOMPARE(SampleCounts().Count(1), QString());
    press(QStringLiteral("+1"));
    // New did not zero the keypad: 2.5 + 1 = 3.5.
    QCOMPARE(KeypadWindow()->CountEdit->text(), QStringLiteral("3.5"));
}

void TestKeypad::window()
{
    QCOMPARE(KeypadWindow()->windowTitle(), QStringLiteral("Point Count Keypad"));
    QVERIFY(KeypadWindow()->isWindow());
    QVERIFY(!KeypadWindow()->isModal());
    const QSize size = KeypadWindow()->size();
    // Growing by 100 px each way is ignored, so the window has a fixed size.
    KeypadWindow()->resize(size + QSize(100, 100));
    QCOMPARE(KeypadWindow()->size(), size);

    QVERIFY(KeypadWindow()->CountEdit->isReadOnly());
    // Tab never lands on the read-only count.
    QVERIFY(!(KeypadWindow()->CountEdit->focusPolicy() & Qt::TabFocus));
    for (QPushButton *step : {KeypadWindow()->MinusHalfBtn, KeypadWindow()->PlusHalfBtn, KeypadWindow()->MinusOneBtn,
                              KeypadWindow()->PlusOneBtn}) {
        QVERIFY(step->width() >= 89 && step->height() >= 81);
        QCOMPARE(step->font().pixelSize(), 24);
    }
    // Left column takes away, right column adds; halves on top.
    QVERIFY(KeypadWindow()->MinusHalfBtn->x() < KeypadWindow()->PlusHalfBtn->x());
    QVERIFY(KeypadWindow()->MinusHalfBtn->y() < KeypadWindow()->MinusOneBtn->y());
    QVERIFY(KeypadWindow()->NextBtn->x() < KeypadWindow()->CloseBtn->x());

    // A form made fresh starts at 0, independent of the shared keypad's count.
    TKeypadForm fresh;
    QCOMPARE(fresh.CountEdit->text(), QStringLiteral("0"));
}

void TestKeypad::keys_data()
{
    // One key each: "+", "-", "*", "/" as typed on the main keyboard;
    // "pad+" and so on from the number pad; "S-" holds Shift.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");

    // Plain and number pad + and - step by 1. With Shift, number pad + and - step by 0.5. Number
    // pad * adds 0.5 and / takes 0.5, so three * and one / give 1.5 - 0.5 = 1.
    QTest::newRow("+ adds 1") << QStringList{"+", "+"} << "2" << 0;
    // A US keyboard types + with Shift: still a whole one.
    QTest::newRow("+ typed with Shift") << QStringList{"S-+"} << "1" << 0;
    QTest::newRow("- takes 1") << QStringList{"+", "+", "-"} << "1" << 0;
    QTest::newRow("- at 0 beeps") << QStringList{"-"} << "0" << 1;
    QTest::newRow("number pad + and -") << QStringList{"pad+", "pad+", "pad+", "pad-"} << "2" << 0;
    QTest::newRow("Shift with number pad +") << QStringList{"S-pad+", "S-pad+", "S-pad+"} << "1.5" << 0;
    QTest::newRow("Shift with number pad -") << QStringList{"pad+", "S-pad-"} << "0.5" << 0;
    QTest::newRow("number pad * and /") << QStringList{"pad*", "pad*", "pad*", "pad/"} << "1" << 0;
    QTest::newRow("/ at 0 beeps") << QStringList{"pad/"} << "0" << 1;
    // x is ignored and + still counts, giving 1.
    QTest::newRow("a letter counts nothing") << QStringList{"x", "+"} << "1" << 0;
}

void TestKeypad::keys()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    QFETCH(int, beeps);

    // The keypad window is activated and awaited so the key clicks reach a focused widget inside
    // it.
    KeypadWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(KeypadWindow()));
    // The keys count whichever button has the focus.
    KeypadWindow()->MinusHalfBtn->setFocus();
    // Prefixes are stripped in the order S- then pad, so S-pad+ gives Shift plus number pad with
    // key +. Any other key text becomes X.
    for (QString key : keys) {
        Qt::KeyboardModifiers modifiers;
        if (key.startsWith(QLatin1String("S-"))) {
            modifiers |= Qt::ShiftModifier;
            key.remove(0, 2);
        }
        if (key.startsWith(QLatin1String("pad"))) {
            modifiers |= Qt::KeypadModifier;
            key.remove(0, 3);
        }
        const Qt::Key code = key == QLatin1String("+")   ? Qt::Key_Plus
                             : key == QLatin1String("-") ? Qt::Key_Minus
                             : key == QLatin1String("*") ? Qt::Key_Asterisk
                             : key == QLatin1String("/") ? Qt::Key_Slash
                                                         : Qt::Key_X;
        QTest::keyClick(QApplication::focusWidget(), code, modifiers);
    }
    QCOMPARE(KeypadWindow()->CountEdit->text(), shown);
    QCOMPARE(m_log.count(Beeped), beeps);
    QCOMPARE(SampleCounts().LastFilledRow(), 0);
    // Focus stays on MinusHalfBtn, and the counts above show these keys never clicked that focused
    // button.
    QCOMPARE(KeypadWindow()->MinusHalfBtn->hasFocus(), true);
}

void TestKeypad::enterIsNextEscCloses()
{
    KeypadWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(KeypadWindow()));
    // With focus on Close, Enter below must still act as Next.
    KeypadWindow()->CloseBtn->setFocus();
    // 60 number pad + presses and one * give 60.5.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Asterisk, Qt::KeypadModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(SampleCounts().Count(1), QStringLiteral("60.5"));
    QCOMPARE(KeypadWindow()->CountEdit->text(), QStringLiteral("0"));
    QVERIFY(KeypadWindow()->isVisible()); // Enter on Close is still Next
    // Main keyboard + and Return put 1 into row 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(SampleCounts().Count(2), QStringLiteral("1"));

    // Escape hides the keypad; it is shown again because later tests use the same window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!KeypadWindow()->isVisible());
    KeypadWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(KeypadWindow()));
}

void TestKeypad::titleIsNotCut()
{
    const QString title = KeypadWindow()->windowTitle();
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    // Room for the whole title and at least two title bar buttons.
    const int text = QFontMetrics(font).horizontalAdvance(title);
    // TitleBarWidth must leave two font heights beyond the title text, and the keypad must be at
    // least that wide.
    QVERIFY(TitleBarWidth(title) >= text + 2 * QFontMetrics(font).height());
    QVERIFY2(KeypadWindow()->width() >= TitleBarWidth(title),
             qPrintable(QStringLiteral("%1 px for a title bar that needs %2").arg(KeypadWindow()->width()).arg(TitleBarWidth(title))));
    // Still two columns of equal buttons, and not resizable.
    QCOMPARE(KeypadWindow()->MinusOneBtn->width(), KeypadWindow()->PlusOneBtn->width());
    // Equal minimum and maximum sizes keep the window fixed in size.
    QCOMPARE(KeypadWindow()->minimumSize(), KeypadWindow()->maximumSize());
}

void TestKeypad::workedExampleOnPanels_data()
{
    QTest::addColumn<bool>("throughKeypad");
    QTest::newRow("typed") << false;
    QTest::newRow("keypad") << true;
}

void TestKeypad::workedExampleOnPanels()
{
    QFETCH(bool, throughKeypad);

    // Both ways of entering these five counts must give the same results and the single warning.
    const QList<int> counts{40, 50, 50, 50, 80};
    if (throughKeypad) {
        for (int count : counts) {
            press(QStringLiteral("+1"), count);
            press(QStringLiteral("&Next"));
        }
    } else {
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        MainForm->InputGrid->setFocus();
        // Waits until the grid really has focus before typing.
        QTRY_VERIFY(MainForm->InputGrid->hasFocus());
        for (int count : counts) {
            // Each count is typed digit by digit and ended with Return.
            for (const QChar c : QString::number(count))
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
    }

    QCOMPARE(m_log, QStringList{Warned});
    QCOMPARE(MainForm->SamplesLabel->text(), QStringLiteral("5"));
    QCOMPARE(MainForm->MeanLabel->text(), QStringLiteral("19.50 um"));
    QCOMPARE(MainForm->SDevLabel->text(), QStringLiteral("4.00 um"));
    QCOMPARE(MainForm->ASTMGrainSizeLbl->text(), QStringLiteral("8.07"));
    // Five rows are filled, so the grid waits on row 6.
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 6);
}

QTEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
