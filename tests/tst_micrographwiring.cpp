// The Micrograph window wired into the program: its button follows the
// keypad's, and a field counted by clicking exactly on a synthetic
// micrograph's crossings reaches the count grid the way the keypad's count
// does (the same check and low-count warning, the next empty row), with the
// window told the row or the refusal. New clears its fields.

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/micrographform.h"
#include "dialogs/micrographview.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "tests/synth/synth.h"
#include "tests/uihooks.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestMicrographWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void buttonFollowsTheKeypad();
    void fieldGoesToTheNextEmptyRow();
    void refusedCountKeepsTheField();

private:
    void startMeasurement();
    // Opens the synthetic micrograph and calibrates it by typing, as the
    // operator would.
    void openAndCalibrate();
    // Clicks every crossing the generator knows of on the current pattern;
    // returns their total.
    double clickCrossings();

    QTemporaryDir m_dir;
    QString m_imagePath;
    std::unique_ptr<TSynthMicrograph> m_synth;
    std::unique_ptr<TUiHooks> m_hooks;
};

void TestMicrographWiring::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 40;
    params.Seed = 7;
    m_synth = std::make_unique<TSynthMicrograph>(params);
    m_imagePath = m_dir.filePath(QStringLiteral("synthetic.png"));
    QVERIFY(m_synth->Image().save(m_imagePath, "png"));
    CreateWindows();
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
}

void TestMicrographWiring::init()
{
    m_hooks = std::make_unique<TUiHooks>();
    m_hooks->OnModal = [](QDialog &dialog) {
        if (&dialog == NewDlg) {
            NewDlg->OKBtnClick();
            dialog.setResult(NewDlg->Accepted ? QDialog::Accepted : QDialog::Rejected);
        }
    };
}

void TestMicrographWiring::cleanup()
{
    if (MicrographForm)
        MicrographForm->hide();
    m_hooks.reset();
}

void TestMicrographWiring::cleanupTestCase()
{
    InterceptResults.SampleCount = 0;
    DestroyWindows();
    QVERIFY(!MicrographForm);
}

void TestMicrographWiring::startMeasurement()
{
    if (InterceptResults.SampleCount > 0)
        m_hooks->Answers << TMsgResult::Yes;
    QTest::mouseClick(MainForm->NewBtn, Qt::LeftButton);
    QVERIFY(NewDlg->Accepted);
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 1);
}

void TestMicrographWiring::openAndCalibrate()
{
    QTest::mouseClick(MainForm->MicrographBtn, Qt::LeftButton);
    QVERIFY(MicrographForm->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(MicrographForm));
    QVERIFY(MicrographForm->OpenImage(m_imagePath));
    // 100 mm at x100 is 1000 µm: 400 pixels of circles at 2.5 µm a pixel.
    MicrographForm->UmPerPixelEdit->setFocus();
    MicrographForm->UmPerPixelEdit->setText(QStringLiteral("2.5"));
    QTest::keyClick(MicrographForm->UmPerPixelEdit, Qt::Key_Return);
    QCOMPARE(MicrographForm->Session().UmPerPixel(), 2.5);
    QVERIFY(MicrographForm->Session().HasPattern());
    QCOMPARE(PatternLength(MicrographForm->Session().CurrentPattern()), 400.0);
}

double TestMicrographWiring::clickCrossings()
{
    const QVector<TMark> expected = m_synth->ExpectedMarks(MicrographForm->Session().CurrentPattern());
    for (const TMark &mark : expected) {
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (mark.Weight == 0.5)
            modifiers = Qt::ShiftModifier;
        QTest::mouseClick(MicrographForm->View, Qt::LeftButton, modifiers,
                          MicrographForm->View->ToView(mark.Pos).toPoint());
    }
    return MarksTotal(expected);
}

void TestMicrographWiring::buttonFollowsTheKeypad()
{
    // Below every other command, so that none of them moved.
    QVERIFY(MainForm->MicrographBtn->geometry().top() > MainForm->CloseBtn->geometry().bottom());
    QCOMPARE(MainForm->MicrographBtn->text(), QStringLiteral("&Micrograph"));
    QCOMPARE(MainForm->MicrographBtn->isEnabled(), MainForm->KeypadBtn->isEnabled());
    startMeasurement();
    QVERIFY(MainForm->KeypadBtn->isEnabled());
    QVERIFY(MainForm->MicrographBtn->isEnabled());
    MainForm->KeypadBtn->setEnabled(false);
    QVERIFY(!MainForm->MicrographBtn->isEnabled());
    MainForm->KeypadBtn->setEnabled(true);
    QVERIFY(MainForm->MicrographBtn->isEnabled());
    // Alt+M opens the window.
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : MainForm, Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(MicrographForm->isVisible());
    QVERIFY(!MicrographForm->testAttribute(Qt::WA_QuitOnClose));
}

void TestMicrographWiring::fieldGoesToTheNextEmptyRow()
{
    startMeasurement();
    openAndCalibrate();
    const double total = clickCrossings();
    QVERIFY2(total > 0 && total < 50, qPrintable(QString::number(total)));
    QCOMPARE(MicrographForm->Session().CurrentTotal(), total);

    QTest::mouseClick(MicrographForm->NextBtn, Qt::LeftButton);
    QCOMPARE(SampleCounts().Count(1), QString::number(total));
    // The grid's own check ran: a count below 50 brings its warning.
    QCOMPARE(m_hooks->Modals.size(), 2); // New, then the warning
    QCOMPARE(m_hooks->Modals.last(), WarningDlg);
    QCOMPARE(InterceptResults.SampleCount, 1);
    QCOMPARE(MicrographForm->Session().Fields().size(), 1);
    QCOMPARE(MicrographForm->Session().Fields().first().Row, 1);
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 2);

    // Row 2 is filled meanwhile at the grid: the next field skips it.
    MainForm->InputGrid->EnterCount(60);
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 3);
    QVERIFY(MicrographForm->Session().HasPattern());
    const double second = clickCrossings();
    MicrographForm->View->setFocus();
    QTest::keyClick(MicrographForm->View, Qt::Key_Return);
    QCOMPARE(SampleCounts().Count(3), QString::number(second));
    QCOMPARE(MicrographForm->Session().Fields().size(), 2);
    QCOMPARE(MicrographForm->Session().Fields().last().Row, 3);
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 4);

    // New clears the window's fields with the grid and lays a fresh pattern
    // at the new measurement's length.
    startMeasurement();
    QVERIFY(MicrographForm->Session().Fields().isEmpty());
    QVERIFY(MicrographForm->Session().HasPattern());
    QCOMPARE(MicrographForm->Session().CurrentTotal(), 0.0);
    QCOMPARE(SampleCounts().Count(1), QString());
}

void TestMicrographWiring::refusedCountKeepsTheField()
{
    startMeasurement();
    openAndCalibrate();
    // No marks: the grid refuses a count of 0 with its own message.
    QTest::mouseClick(MicrographForm->NextBtn, Qt::LeftButton);
    QCOMPARE(SampleCounts().Count(1), QString());
    QVERIFY(!m_hooks->Messages.isEmpty());
    QVERIFY(m_hooks->Messages.last().Text.contains(QStringLiteral("must be greater than 0")));
    QVERIFY(MicrographForm->Session().Fields().isEmpty());
    QVERIFY(MicrographForm->StatusText().contains(QStringLiteral("did not take")));
    // The field is kept for counting on, and goes to row 1 once counted.
    const double total = clickCrossings();
    QTest::mouseClick(MicrographForm->NextBtn, Qt::LeftButton);
    QCOMPARE(SampleCounts().Count(1), QString::number(total));
    QCOMPARE(MicrographForm->Session().Fields().first().Row, 1);
}

QTEST_MAIN(TestMicrographWiring)
#include "tst_micrographwiring.moc"
