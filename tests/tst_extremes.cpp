// Counts and settings at the edges of what a double holds, typed as an
// operator types them, under locales with different decimal and group
// separators. Each ends in a clear message or a correct result; the screen
// never shows NaN or infinity and the program neither crashes nor hangs.

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "core/texts.h"
#include "dialogs/graphform.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "tests/uihooks.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

const QString Warned = QStringLiteral("warning");
const QString Beeped = QStringLiteral("beep");
const QString FirstPass = QStringLiteral("Error: Convert error in line 451.");

QString NotANumber(const QString &text, int row)
{
    return QStringLiteral("Error: \"%1\" in row %2 is not a valid floating point number.").arg(text).arg(row);
}

QString Invalid(const QString &text)
{
    return QStringLiteral("Error: The value (%1) entered as the count is invalid.  It must be greater than 0.").arg(text);
}

QString CalculationFailed(const QString &text, int row)
{
    return QStringLiteral("Error: An error occured while converting your input into a number.  The error occurred "
                          "in row %1 and your input was \"%2\"")
        .arg(row)
        .arg(text);
}

QString NotAValue(const QString &text)
{
    return QStringLiteral("Error: '%1' is not a valid floating point value").arg(text);
}

const QString LineNotPositive = QStringLiteral("Error: The test line length must be greater than 0.");
const QString MagNotPositive = QStringLiteral("Error: The magnification must be greater than 0.");

QList<QLabel *> ResultLabels()
{
    return {MainForm->SamplesLabel, MainForm->InterceptsLabel, MainForm->TotalTestLineLabel,
            MainForm->MinLbl,       MainForm->MaxLbl,          MainForm->MeanLabel,
            MainForm->SDevLabel,    MainForm->SELabel,         MainForm->RELabel,
            MainForm->CILabel,      MainForm->RCILabel,        MainForm->ASTMGrainSizeLbl};
}

QStringList Texts(const TResultTexts &t)
{
    return {t.SamplesLabel, t.InterceptsLabel, t.TotalTestLineLabel, t.MinLbl, t.MaxLbl, t.MeanLabel,
            t.SDevLabel,    t.SELabel,         t.RELabel,            t.CILabel, t.RCILabel, t.ASTMGrainSizeLbl};
}

// Digits, letters and signs of any script are sent with the key code Qt
// gives them: their upper-case code point.
Qt::Key KeyFor(QChar c)
{
    if (c == QLatin1Char(' '))
        return Qt::Key_Space;
    return Qt::Key(c.toUpper().unicode());
}

} // namespace

class TestExtremes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void typedCount_data();
    void typedCount();
    void extremeColumns_data();
    void extremeColumns();
    void newDialogLimits_data();
    void newDialogLimits();
    void graphAfterOverflowThroughKeypad();

private:
    // The program started under `locale` and a measurement begun with these
    // texts in the New Measurement dialog. False when the dialog refused them.
    bool Start(const QString &locale, const QString &line = QString(), const QString &magnification = QString());
    void Type(const QString &text);
    void Enter(const QString &count);
    // What happened, in order: beeps, the warning, other modal windows and
    // every message as "Caption: text".
    QStringList Events() const;
    void ClearEvents();
    // No NaN or infinity anywhere on screen, and the panel shows what a
    // fresh evaluation of the column gives.
    void VerifyScreen();

    std::unique_ptr<TUiHooks> m_ui;
};

void TestExtremes::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestExtremes::cleanup()
{
    if (MainForm)
        DestroyWindows();
    m_ui.reset();
}

bool TestExtremes::Start(const QString &locale, const QString &line, const QString &magnification)
{
    // The windows take their number texts from the locale when they are made.
    QLocale::setDefault(QLocale(locale));
    m_ui = std::make_unique<TUiHooks>();
    SessionInfo.StartTime = QDateTime();
    CreateWindows();
    MainForm->show();
    MainForm->activateWindow();
    if (!QTest::qWaitForWindowActive(MainForm))
        qWarning("the main window did not become active");

    m_ui->OnModal = [line, magnification](QDialog &dialog) {
        if (&dialog != NewDlg)
            return;
        if (!line.isNull())
            NewMeasurementDialog()->LineEdit->setText(line);
        if (!magnification.isNull())
            NewMeasurementDialog()->MagEdit->setText(magnification);
        NewMeasurementDialog()->OKBtnClick();
        if (!NewMeasurementDialog()->Accepted)
            NewMeasurementDialog()->CancelBtnClick();
    };
    QTest::mouseClick(MainForm->NewBtn, Qt::LeftButton);
    m_ui->OnModal = nullptr;
    return NewMeasurementDialog()->Accepted;
}

void TestExtremes::Type(const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), KeyFor(c), QString(c), Qt::NoModifier);
}

void TestExtremes::Enter(const QString &count)
{
    Type(count);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QStringList TestExtremes::Events() const
{
    QStringList events;
    int message = 0;
    int modal = 0;
    for (const QString &entry : m_ui->Log) {
        if (entry == QLatin1String("message")) {
            const TRecordedMessage &m = m_ui->Messages.at(message++);
            events << MsgCaption(m.Kind) + QStringLiteral(": ") + m.Text;
        } else if (entry == QLatin1String("modal")) {
            const QDialog *dialog = m_ui->Modals.at(modal++);
            events << (dialog == WarningDlg ? Warned : QStringLiteral("modal ") + dialog->windowTitle());
        } else {
            events << entry;
        }
    }
    return events;
}

void TestExtremes::ClearEvents()
{
    m_ui->Log.clear();
    m_ui->Messages.clear();
    m_ui->Modals.clear();
    m_ui->Beeps = 0;
}

void TestExtremes::VerifyScreen()
{
    static const QRegularExpression notANumber(QStringLiteral("nan|inf"), QRegularExpression::CaseInsensitiveOption);
    QStringList shown;
    for (const QLabel *label : ResultLabels())
        shown << label->text();
    QStringList onScreen = shown;
    onScreen << MainForm->MagnificationLabel->text() << MainForm->CLLabel->text() << MainForm->TestLineLabel->text();
    for (int panel = 0; panel < TGraphForm::PanelCount; ++panel)
        onScreen << GraphForm->StatusText(panel);
    for (const QString &text : onScreen)
        QVERIFY2(!text.contains(notANumber), qPrintable(text));

    TSampleCounts column;
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        column.SetCount(row, SampleCounts().Count(row));
    TInterceptResults results;
    TIntervalHistogram histogram;
    try {
        EvaluateCounts(MeasurementSettings, column, results, histogram, TEvaluationHooks{});
    } catch (const ECalculationError &e) {
        QFAIL(qPrintable(QStringLiteral("the column left on screen does not evaluate: ") + e.Message()));
    }
    QCOMPARE(shown, Texts(ResultTexts(results)));
}

void TestExtremes::typedCount_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("count");    // what it reads as when it is kept; 0 when refused
    QTest::addColumn<QStringList>("events");

    const QString arabicIndic = QString::fromUtf8("\u0665\u0667"); // 57 in Arabic-Indic digits
    for (const char *name : {"en_US", "de_DE", "fr_FR"}) {
        const QString locale = QString::fromLatin1(name);
        const bool comma = locale != QLatin1String("en_US");
        auto row = [&](const char *what) -> QTestData & { return QTest::newRow(qPrintable(locale + QLatin1Char(' ') + QLatin1String(what))); };

        row("1e-300") << locale << "1e-300" << 1e-300 << QStringList{Warned};
        row("1e308") << locale << "1e308" << 1e308 << QStringList{};
        row("1E+2") << locale << "1E+2" << 100.0 << QStringList{};
        // So small that the intercept length is beyond a double: the check
        // passes it, the evaluation names it and leaves it out.
        row("5e-324") << locale << "5e-324" << 0.0 << QStringList{Warned, FirstPass};
        row("1e400") << locale << "1e400" << 0.0 << QStringList{Beeped, NotANumber("1e400", 1)};
        row("1e-400") << locale << "1e-400" << 0.0 << QStringList{Beeped, NotANumber("1e-400", 1)};
        row("inf") << locale << "inf" << 0.0 << QStringList{Beeped, NotANumber("inf", 1)};
        row("nan") << locale << "nan" << 0.0 << QStringList{Beeped, NotANumber("nan", 1)};
        row("-0") << locale << "-0" << 0.0 << QStringList{Warned, Beeped, Invalid("-0")};
        row("-1e-300") << locale << "-1e-300" << 0.0 << QStringList{Warned, Beeped, Invalid("-1e-300")};
        row("blanks around") << locale << " 57 " << 57.0 << QStringList{};
        row("blank inside") << locale << "5 7" << 0.0 << QStringList{Beeped, NotANumber("5 7", 1)};
        // A group separator is never read as one: "1,000" is a thousand to
        // some and one to others.
        if (comma) {
            row("1,000") << locale << "1,000" << 1.0 << QStringList{Warned};
            row("1.000") << locale << "1.000" << 0.0 << QStringList{Beeped, NotANumber("1.000", 1)};
            row("57,5") << locale << "57,5" << 57.5 << QStringList{};
        } else {
            row("1,000") << locale << "1,000" << 0.0 << QStringList{Beeped, NotANumber("1,000", 1)};
            row("1.000") << locale << "1.000" << 1.0 << QStringList{Warned};
            row("57.5") << locale << "57.5" << 57.5 << QStringList{};
        }
        row("Arabic-Indic digits") << locale << arabicIndic << 0.0 << QStringList{Beeped, NotANumber(arabicIndic, 1)};
        row("fullwidth digits") << locale << QString::fromUtf8("\uff15\uff17") << 0.0
                                << QStringList{Beeped, NotANumber(QString::fromUtf8("\uff15\uff17"), 1)};
    }
}

void TestExtremes::typedCount()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, count);
    QFETCH(QStringList, events);

    QVERIFY(Start(locale));
    ClearEvents();
    Enter(text);

    QCOMPARE(Events(), events);
    const bool kept = !events.contains(Beeped);
    QCOMPARE(SampleCounts().Count(1), kept ? text : QString());
    QCOMPARE(InterceptResults.SampleCount, count > 0 ? 1 : 0);
    if (count > 0)
        QCOMPARE(InterceptResults.TotalIntercepts, count);
    // Checked and settled: the cursor went on to row 2 whatever came of it.
    QCOMPARE(MainForm->InputGrid->CurrentRow(), 2);
    VerifyScreen();
}

void TestExtremes::extremeColumns_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("five tiny counts") << "en_US" << QStringList{"1e-150", "2e-150", "3e-150", "4e-150", "5e-150"} << 5
                                      << QStringList{Warned, Warned, Warned, Warned, Warned};
    QTest::newRow("five huge counts") << "de_DE" << QStringList{"1e300", "2e300", "3e300", "4e300", "5e300"} << 5
                                      << QStringList{};
    QTest::newRow("counts from 1e-20 to 1e20")
        << "fr_FR" << QStringList{"1e-20", "1e20", "57", "1e10", "1e-10"} << 5 << QStringList{Warned, Warned};
    // The squares of the lengths pass the largest double at the fifth
    // sample, where the deviation is first needed.
    QTest::newRow("lengths whose squares overflow")
        << "en_US" << QStringList{"1e-300", "2e-300", "3e-300", "4e-300", "5e-300"} << 4
        << QStringList{Warned, Warned, Warned, Warned, Warned, Beeped, CalculationFailed("5e-300", 5)};
    // The total of the counts passes the largest double; the refused count's
    // row is emptied and the next count goes below it.
    QTest::newRow("counts whose total overflows")
        << "en_US" << QStringList{"1e308", "1.5e308", "57"} << 2 << QStringList{Beeped, CalculationFailed("1.5e308", 2)};
}

void TestExtremes::extremeColumns()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, counts);
    QFETCH(int, samples);
    QFETCH(QStringList, events);

    QVERIFY(Start(locale));
    ClearEvents();
    for (const QString &count : counts) {
        Enter(count);
        VerifyScreen();
    }
    QCOMPARE(Events(), events);
    QCOMPARE(MainForm->SamplesLabel->text(), QString::number(samples));

    QTest::mouseClick(MainForm->GraphBtn, Qt::LeftButton);
    QVERIFY(GraphForm->isVisible());
    if (samples >= 5)
        QCOMPARE(GraphForm->StatusText(0), QStringLiteral("Samples: 5"));
    // Drawn at once, so that an axis or a curve made of extreme values is
    // painted while the test watches.
    QVERIFY(!GraphForm->grab().isNull());
    VerifyScreen();
    GraphForm->hide();
}

// The keypad enters counts without the grid's editor, so nothing evaluates
// the column again after a count is refused: the graph must still show the
// measurement on the panel, not the record the failed evaluation had begun.
void TestExtremes::graphAfterOverflowThroughKeypad()
{
    QVERIFY(Start(QStringLiteral("en_US"), QStringLiteral("1e300"), QStringLiteral("1e138")));
    WarningDlg->ShowCheckBox->setChecked(true);
    for (int count = 1; count <= 5; ++count)
        MainForm->InputGrid->EnterCount(count);
    QCOMPARE(MainForm->SamplesLabel->text(), QStringLiteral("4"));
    QVERIFY(SampleCounts().Count(5).isEmpty());

    QTest::mouseClick(MainForm->GraphBtn, Qt::LeftButton);
    QVERIFY(GraphForm->isVisible());
    QCOMPARE(GraphForm->StatusText(0), QStringLiteral("Samples: n/a"));
    QCOMPARE(InterceptResults.SampleCount, 4);
    GraphForm->hide();
}

void TestExtremes::newDialogLimits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("magnification");
    QTest::addColumn<QStringList>("refusal"); // the New dialog's events, empty when it accepts
    QTest::addColumn<int>("samples");         // after typing 57, 61, 49, 55 and 52
    QTest::addColumn<QStringList>("events");  // while they were typed

    const QStringList fine{Warned};
    QTest::newRow("both 1e300") << "en_US" << "1e300" << "1e300" << QStringList{} << 5 << fine;
    QTest::newRow("both 1e-308") << "en_US" << "1e-308" << "1e-308" << QStringList{} << 5 << fine;
    QTest::newRow("both 5e-324") << "de_DE" << "5e-324" << "5e-324" << QStringList{} << 5 << fine;
    // Every length is beyond a double: each evaluation names every count
    // and leaves it out.
    QStringList eachLeftOut;
    for (int typed = 1; typed <= 5; ++typed) {
        if (typed == 3)
            eachLeftOut << Warned;
        for (int row = 1; row <= typed; ++row)
            eachLeftOut << FirstPass;
    }
    QTest::newRow("line 1e308, magnification 1e-308")
        << "en_US" << "1e308" << "1e-308" << QStringList{} << 0 << eachLeftOut;
    QTest::newRow("magnification 5e-324") << "en_US" << "100" << "5e-324" << QStringList{} << 0 << eachLeftOut;
    // Every length rounds to 0 on the specimen, so the mean has no
    // logarithm: each count is refused as the calculation fails.
    QTest::newRow("line 5e-324")
        << "en_US" << "5e-324" << "1" << QStringList{} << 0
        << QStringList{Beeped, CalculationFailed("57", 1), Beeped, CalculationFailed("61", 2), Warned, Beeped,
                       CalculationFailed("49", 3), Beeped, CalculationFailed("55", 4), Beeped,
                       CalculationFailed("52", 5)};
    // The total line length passes the largest double at the second count.
    const QStringList totalOverflows{Beeped, CalculationFailed("61", 2), Warned, Beeped, CalculationFailed("49", 3),
                                     Beeped, CalculationFailed("55", 4), Beeped, CalculationFailed("52", 5)};
    QTest::newRow("largest double as line")
        << "en_US" << "1.7976931348623157e308" << "1" << QStringList{} << 1 << totalOverflows;
    QTest::newRow("line and magnification 1e308, decimal comma")
        << "fr_FR" << "1,0e308" << "1e308" << QStringList{} << 1 << totalOverflows;

    const QString shown = QStringLiteral("modal New Measurement");
    QTest::newRow("line 1e400") << "en_US" << "1e400" << "100" << QStringList{shown, Beeped, NotAValue("1e400")} << 0
                                << QStringList{};
    QTest::newRow("magnification inf") << "en_US" << "100" << "inf" << QStringList{shown, Beeped, NotAValue("inf")}
                                       << 0 << QStringList{};
    QTest::newRow("line nan") << "de_DE" << "nan" << "100" << QStringList{shown, Beeped, NotAValue("nan")} << 0
                              << QStringList{};
    QTest::newRow("line -0") << "en_US" << "-0" << "100" << QStringList{shown, Beeped, LineNotPositive} << 0
                             << QStringList{};
    QTest::newRow("magnification -5e-324") << "en_US" << "100" << "-5e-324"
                                           << QStringList{shown, Beeped, MagNotPositive} << 0 << QStringList{};
    QTest::newRow("magnification 1e-400") << "en_US" << "100" << "1e-400"
                                          << QStringList{shown, Beeped, NotAValue("1e-400")} << 0 << QStringList{};
}

void TestExtremes::newDialogLimits()
{
    QFETCH(QString, locale);
    QFETCH(QString, line);
    QFETCH(QString, magnification);
    QFETCH(QStringList, refusal);
    QFETCH(int, samples);
    QFETCH(QStringList, events);

    const bool accepted = Start(locale, line, magnification);
    QCOMPARE(accepted, refusal.isEmpty());
    if (!accepted) {
        QCOMPARE(Events(), refusal);
        // Nothing of the refused measurement was stored or shown.
        QCOMPARE(MeasurementSettings.TestLineLength, 100.0);
        QCOMPARE(MeasurementSettings.Magnification, 100.0);
        QVERIFY(!MainForm->InputGrid->isEnabled());
        QVERIFY(MainForm->TestLineLabel->text().isEmpty());
        return;
    }
    VerifyScreen();

    ClearEvents();
    for (const char *count : {"57", "61", "49", "55", "52"}) {
        Enter(QString::fromLatin1(count));
        VerifyScreen();
    }
    QCOMPARE(Events(), events);
    QCOMPARE(MainForm->SamplesLabel->text(), samples > 0 ? QString::number(samples) : QString());
    if (samples == 0)
        return;
    QTest::mouseClick(MainForm->GraphBtn, Qt::LeftButton);
    QVERIFY(!GraphForm->grab().isNull());
    VerifyScreen();
    GraphForm->hide();
}

QTEST_MAIN(TestExtremes)
#include "tst_extremes.moc"
