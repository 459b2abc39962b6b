// The Micrograph window wired into the program: its button follows the
// keypad's, and a field counted by clicking exactly on a synthetic
// micrograph's crossings reaches the count grid the way the keypad's count
// does (the same check and low-count warning, the next empty row), with the
// window told the row or the refusal. New clears its fields, and a saved
// report brings its fields back with the image's suggestion options.

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/micrographform.h"
#include "dialogs/micrographview.h"
#include "dialogs/newdlg.h"
#include "imaging/micrograph.h"
#include "imaging/suggestmodule.h"
#include "dialogs/warningdlg.h"
#include "platform/filedialogs.h"
#include "tests/synth/synth.h"
#include "tests/uihooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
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
    void fullGridKeepsTheField();
    void fieldNeverReplacesACount();
    void reportKeepsItsFields();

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
    TSuggestModule m_suggest{LinkedSuggestFunctions()};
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
    CreateWindows(nullptr, &m_suggest);
    // Made on first use: a run that never counts on an image never builds it.
    QVERIFY(!MicrographForm);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
}

void TestMicrographWiring::init()
{
    m_hooks = std::make_unique<TUiHooks>();
    m_hooks->OnModal = [](QDialog &dialog) {
        if (&dialog == NewDlg) {
            NewMeasurementDialog()->OKBtnClick();
            dialog.setResult(NewMeasurementDialog()->Accepted ? QDialog::Accepted : QDialog::Rejected);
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
    QVERIFY(NewMeasurementDialog()->Accepted);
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
    QTRY_VERIFY(MicrographForm && MicrographForm->isVisible());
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

// Found by the soak: on a full grid the cursor rests on row 100, and Next
// wrote the field's count over the one there, another field's.
void TestMicrographWiring::fullGridKeepsTheField()
{
    startMeasurement();
    openAndCalibrate();
    for (int row = 1; row <= 100; ++row)
        SampleCounts().SetCount(row, QString::number(40 + row % 7));
    const double total = clickCrossings();
    QVERIFY(total > 0);
    m_hooks->Log.clear();
    QTest::mouseClick(MicrographForm->NextBtn, Qt::LeftButton);
    for (int row = 1; row <= 100; ++row)
        QCOMPARE(SampleCounts().Count(row), QString::number(40 + row % 7));
    QCOMPARE(m_hooks->Log, (QStringList{"message"}));
    QCOMPARE(m_hooks->Messages.constLast().Text,
             QStringLiteral("Every row of the count grid holds a count; the field cannot be entered."));
    QVERIFY(MicrographForm->Session().Fields().isEmpty());
    QCOMPARE(MicrographForm->Session().CurrentTotal(), total);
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

void TestMicrographWiring::fieldNeverReplacesACount()
{
    startMeasurement();
    TInputGrid *grid = MainForm->InputGrid;
    for (double count : {22.0, 23.0, 24.0})
        grid->EnterCount(count);
    // The operator looks at row 2 by clicking it; the keypad would replace
    // it, a field from the image must not.
    const QModelIndex row2 = grid->model()->index(1, TSampleCounts::CountColumn);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(row2).center());
    QCOMPARE(grid->CurrentRow(), 2);
    openAndCalibrate();
    const double total = clickCrossings();
    MicrographForm->View->setFocus();
    QTest::keyClick(MicrographForm->View, Qt::Key_Return);
    QCOMPARE(SampleCounts().Count(2), QStringLiteral("23"));
    QCOMPARE(SampleCounts().Count(4), QString::number(total));
    QCOMPARE(MicrographForm->Session().Fields().last().Row, 4);
    QVERIFY2(MicrographForm->StatusText().startsWith(QStringLiteral("Row 4 took")), qPrintable(MicrographForm->StatusText()));
    QCOMPARE(grid->CurrentRow(), 5);
    // The keypad still means the row the operator chose.
    const QModelIndex row1 = grid->model()->index(0, TSampleCounts::CountColumn);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(row1).center());
    grid->EnterCount(60);
    QCOMPARE(SampleCounts().Count(1), QStringLiteral("60"));
}

void TestMicrographWiring::reportKeepsItsFields()
{
    startMeasurement();
    openAndCalibrate();
    // Read as an SEM image would be, so that the choice is not the default.
    QTest::mouseClick(MicrographForm->BrightBoundariesCheck, Qt::LeftButton);
    QVERIFY(MicrographForm->SuggestOptions().BrightBoundaries);
    const double total = clickCrossings();
    QTest::mouseClick(MicrographForm->NextBtn, Qt::LeftButton);
    QCOMPARE(SampleCounts().Count(1), QString::number(total));
    // After the first field the window proposes a pattern size for about 50
    // crossings, and leaves the settings as they are.
    const double magnification = MeasurementSettings.Magnification;
    QVERIFY2(MicrographForm->PatternSizeLabel->text().startsWith(
                 QStringLiteral("%1 crossings per field so far (1 field). For about 50 per field: magnification")
                     .arg(QLocale().toString(total, 'f', 1))),
             qPrintable(MicrographForm->PatternSizeLabel->text()));
    QCOMPARE(MeasurementSettings.Magnification, magnification);
    const TField counted = MicrographForm->Session().Fields().first();
    const QString report = m_dir.filePath(QStringLiteral("VRB001.TXT"));
    SetSaveDialogHook([report](TSaveDialog &dialog) {
        dialog.FileName = report;
        return true;
    });
    MainForm->SaveBtnClick();
    SetSaveDialogHook({});
    QVERIFY(QFileInfo(report).isFile());
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("VRB001.fields.json"))).isFile());
    // The report names where row 1's count came from.
    QByteArray hash;
    QString error;
    QVERIFY(FileSha256(m_imagePath, &hash, &error));
    QFile saved(report);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = saved.readAll();
    const QByteArray section = QStringLiteral("\r\n\r\nMICROGRAPH\r\n"
                                              "  Image: %1\r\n"
                                              "  SHA-256: %2\r\n"
                                              "  Calibration: 2.5 \u00b5m/px, typed\r\n"
                                              "  Fields: 1\r\n"
                                              "    Row 1: circles, seed %3\r\n")
                                   .arg(QFileInfo(m_imagePath).absoluteFilePath(), QString::fromLatin1(hash))
                                   .arg(counted.Seed)
                                   .toUtf8();
    QVERIFY2(savedBytes.endsWith(section), savedBytes.constData());

    // The report opened again in a fresh measurement: its field and image
    // come back, and counting goes on in row 2.
    m_hooks->Answers << TMsgResult::Yes; // the counts on screen may go
    QVERIFY(OpenMeasurement(report));
    QCOMPARE(MicrographForm->Session().Fields().size(), 1);
    QCOMPARE(MicrographForm->Session().Fields().first().Row, 1);
    QCOMPARE(MicrographForm->Session().Fields().first().Seed, counted.Seed);
    QCOMPARE(MicrographForm->Session().Image().FileName, QFileInfo(m_imagePath).absoluteFilePath());
    QCOMPARE(MicrographForm->View->ImageSize(), QSize(640, 480));
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 2);
    QVERIFY(MicrographForm->Session().HasPattern());
    // The image's choice came back from the fields file beside the report.
    QVERIFY(MicrographForm->BrightBoundariesCheck->isChecked());
    QVERIFY(MicrographForm->SuggestOptions().BrightBoundaries);

    // Saved again unchanged, the report is the same to the byte.
    const QString again = m_dir.filePath(QStringLiteral("VRB002.TXT"));
    SetSaveDialogHook([again](TSaveDialog &dialog) {
        dialog.FileName = again;
        return true;
    });
    MainForm->SaveBtnClick();
    SetSaveDialogHook({});
    QFile resaved(again);
    QVERIFY(resaved.open(QIODevice::ReadOnly));
    QCOMPARE(resaved.readAll(), savedBytes);
}

QTEST_MAIN(TestMicrographWiring)
#include "tst_micrographwiring.moc"
