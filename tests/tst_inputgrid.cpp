// The count grid driven as an operator drives it: keys go to whatever has the
// focus (the open cell editor, or the grid), clicks go to the cells. Every
// beep, box, warning and evaluation lands in one log, so their order is
// checked as well as their texts.

#include "app/inputgrid.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/warningdlg.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString Warned = QStringLiteral("warning");
const QString Beeped = QStringLiteral("beep");
const QString Evaluated = QStringLiteral("evaluate");

QString ErrorBox(const QString &text)
{
    return QStringLiteral("Error: ") + text;
}

QString NotANumber(const QString &text, int row)
{
    return ErrorBox(QStringLiteral("\"%1\" in row %2 is not a valid floating point number.").arg(text).arg(row));
}

QString InvalidCount(const QString &text)
{
    return ErrorBox(QStringLiteral("The value (%1) entered as the count is invalid.  It must be greater than 0.").arg(text));
}

} // namespace

class TestInputGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void enterChecksAndOpensNextRow();
    void clickingAnotherRowChecksFirst();
    void editorWritesEveryKeystroke();
    void rejectedInput_data();
    void rejectedInput();
    void lowCountWarning();
    void emptyingACountReevaluates();
    void lastRow();
    void calculationFailure_data();
    void calculationFailure();
    void refreshFaultsGoOnUp_data();
    void refreshFaultsGoOnUp();
    void enterCountSkipsFilledRows();
    void enterCountRejectsZero();
    void leavingWhileTyping_data();
    void leavingWhileTyping();
    void keypadWhileTyping();
    void leavingAnUntouchedEditor_data();
    void leavingAnUntouchedEditor();
    void countsStayInTheirRows();
    void altThatPressesNothing_data();
    void altThatPressesNothing();
    void setupAndClear();
    void closedWhileTyping();

private:
    void type(const QString &text);
    void key(Qt::Key key);
    void clickRow(int row);
    QLineEdit *editor() const;
    QString cell(int row) const { return SampleCounts().Count(row); }

    QWidget *m_window = nullptr;
    TInputGrid *m_grid = nullptr;
    QPushButton *m_button = nullptr;
    QWidget *m_otherWindow = nullptr;
    QStringList m_log;
    bool m_tickWarningBox = false;
};

void TestInputGrid::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    WarningDlg = new TWarningDlg;
    SetMessageDlgHook([this](const QString &text, TMsgKind kind, TMsgButtons) {
        m_log << MsgCaption(kind) + QStringLiteral(": ") + text;
        return TMsgResult::Ok;
    });
    SetBeepHook([this] { m_log << Beeped; });
    SetExecModalHook([this](QDialog &dialog) {
        m_log << (&dialog == WarningDlg ? Warned : dialog.windowTitle());
        if (m_tickWarningBox && &dialog == WarningDlg)
            WarningDlg->ShowCheckBox->setChecked(true);
        return int(QDialog::Accepted);
    });
    EvaluationHooks.RowMessage = [this](const QString &message) { m_log << message; };
    EvaluationHooks.Finished = [this] { m_log << Evaluated; };

    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_grid = new TInputGrid(m_window);
    m_button = new QPushButton(QStringLiteral("&Other"), m_window);
    layout->addWidget(m_grid);
    layout->addWidget(m_button);
    m_grid->SetupGrid();
    m_window->resize(160, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));

    m_otherWindow = new QLineEdit;
    m_otherWindow->move(400, 0);
}

void TestInputGrid::init()
{
    MeasurementSettings = TMeasurementSettings{95, 100, 100};
    ResetResults();
    m_grid->setEnabled(true);
    m_grid->ClearGrid();
    m_grid->EditPending = false;
    WarningDlg->ShowCheckBox->setChecked(false);
    m_tickWarningBox = false;
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_grid->setFocus();
    QTRY_VERIFY(m_grid->hasFocus());
    m_log.clear();
}

void TestInputGrid::cleanup()
{
    // A failed check returns early; the next case must not start with the
    // other window in front.
    m_otherWindow->hide();
}

void TestInputGrid::cleanupTestCase()
{
    delete m_otherWindow;
    delete m_window;
    delete WarningDlg;
    WarningDlg = nullptr;
    SetMessageDlgHook({});
    SetBeepHook({});
    SetExecModalHook({});
    EvaluationHooks = {};
}

void TestInputGrid::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void TestInputGrid::key(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

void TestInputGrid::clickRow(int row)
{
    const QModelIndex index = m_grid->model()->index(row - 1, TSampleCounts::CountColumn);
    m_grid->scrollTo(index);
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, m_grid->visualRect(index).center());
}

QLineEdit *TestInputGrid::editor() const
{
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return line && m_grid->isAncestorOf(line) ? line : nullptr;
}

void TestInputGrid::enterChecksAndOpensNextRow()
{
    type(QStringLiteral("57"));
    QVERIFY(editor());
    QCOMPARE(m_grid->EditRow, 1);
    QVERIFY(m_grid->EditPending);
    key(Qt::Key_Return);

    QCOMPARE(cell(1), QStringLiteral("57"));
    QCOMPARE(m_log, QStringList{Evaluated});
    QCOMPARE(InterceptResults.SampleCount, 1);
    // The grid's own Enter came after the check and opened the next row.
    QCOMPARE(m_grid->CurrentRow(), 2);
    QVERIFY(editor());
    QVERIFY(m_grid->EditPending);
    QCOMPARE(m_grid->EditRow, 2);

    type(QStringLiteral("61"));
    key(Qt::Key_Enter);
    QCOMPARE(InterceptResults.SampleCount, 2);
    QCOMPARE(InterceptResults.TotalIntercepts, 118.0);
    QCOMPARE(m_grid->CurrentRow(), 3);
}

void TestInputGrid::clickingAnotherRowChecksFirst()
{
    type(QStringLiteral("57"));
    key(Qt::Key_Return);
    type(QStringLiteral("61"));
    m_log.clear();
    clickRow(7);

    QCOMPARE(m_log, QStringList{Evaluated});
    QCOMPARE(InterceptResults.SampleCount, 2);
    QCOMPARE(cell(2), QStringLiteral("61"));
    QCOMPARE(m_grid->CurrentRow(), 7);
    QVERIFY(!m_grid->EditPending);
    QVERIFY(!m_grid->IsEditing());

    // Moving again with nothing typed checks nothing.
    m_log.clear();
    key(Qt::Key_Down);
    QCOMPARE(m_grid->CurrentRow(), 8);
    QVERIFY(m_log.isEmpty());
}

void TestInputGrid::editorWritesEveryKeystroke()
{
    type(QStringLiteral("5"));
    QCOMPARE(cell(1), QStringLiteral("5"));
    type(QStringLiteral("7"));
    QCOMPARE(cell(1), QStringLiteral("57"));
    // Editing in the middle of the text: the mirror must not throw the
    // cursor to the end.
    key(Qt::Key_Home);
    type(QStringLiteral("1"));
    QCOMPARE(cell(1), QStringLiteral("157"));
    key(Qt::Key_Backspace);
    key(Qt::Key_End);
    type(QStringLiteral(".5"));
    QCOMPARE(cell(1), QStringLiteral("57.5"));
    QVERIFY(m_log.isEmpty());

    // Typing over a filled cell replaces its count.
    key(Qt::Key_Return);
    clickRow(1);
    type(QStringLiteral("8"));
    QCOMPARE(cell(1), QStringLiteral("8"));
}

void TestInputGrid::rejectedInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("letters") << "abc" << QStringList{Beeped, NotANumber("abc", 3)};
    QTest::newRow("grouped number") << "1,000" << QStringList{Beeped, NotANumber("1,000", 3)};
    QTest::newRow("zero") << "0" << QStringList{Warned, Beeped, InvalidCount("0")};
    QTest::newRow("negative") << "-4.5" << QStringList{Warned, Beeped, InvalidCount("-4.5")};
}

void TestInputGrid::rejectedInput()
{
    QFETCH(QString, text);
    QFETCH(QStringList, log);

    SampleCounts().SetCount(1, QStringLiteral("57"));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    QCOMPARE(m_grid->CurrentRow(), 3);
    type(text);
    key(Qt::Key_Return);

    QCOMPARE(m_log, log);
    QCOMPARE(cell(3), QString());
    QCOMPARE(InterceptResults.SampleCount, 0); // nothing was evaluated
    QCOMPARE(m_grid->CurrentRow(), 4);
    QVERIFY(editor());
    QCOMPARE(m_grid->EditRow, 4);
}

void TestInputGrid::lowCountWarning()
{
    type(QStringLiteral("45"));
    key(Qt::Key_Return);
    type(QStringLiteral("30"));
    key(Qt::Key_Return);
    QCOMPARE(m_log, (QStringList{Warned, Evaluated, Warned, Evaluated}));
    QCOMPARE(InterceptResults.SampleCount, 2);

    // Ticked once in the warning, it stays quiet for every later count.
    m_log.clear();
    m_tickWarningBox = true;
    type(QStringLiteral("20"));
    key(Qt::Key_Return);
    m_tickWarningBox = false;
    type(QStringLiteral("10"));
    key(Qt::Key_Return);
    type(QStringLiteral("0"));
    key(Qt::Key_Return);
    QCOMPARE(m_log, (QStringList{Warned, Evaluated, Evaluated, Beeped, InvalidCount("0")}));
    QCOMPARE(InterceptResults.SampleCount, 4);

    // Fifty itself is not low.
    m_log.clear();
    type(QStringLiteral("50"));
    key(Qt::Key_Return);
    QCOMPARE(m_log, QStringList{Evaluated});
}

void TestInputGrid::emptyingACountReevaluates()
{
    type(QStringLiteral("57"));
    key(Qt::Key_Return);
    type(QStringLiteral("61"));
    key(Qt::Key_Return);
    QCOMPARE(InterceptResults.SampleCount, 2);

    clickRow(1);
    m_log.clear();
    key(Qt::Key_Backspace);
    QVERIFY(editor());
    QCOMPARE(cell(1), QString());
    key(Qt::Key_Return);

    QCOMPARE(m_log, QStringList{Evaluated});
    QCOMPARE(InterceptResults.SampleCount, 1);
    QCOMPARE(InterceptResults.TotalIntercepts, 61.0);
    QCOMPARE(m_grid->CurrentRow(), 2);

    // Overwriting a count with text that is no number empties the cell, but
    // nothing is evaluated: the results keep the old count.
    key(Qt::Key_Escape);
    clickRow(2);
    type(QStringLiteral("x"));
    key(Qt::Key_Return);
    QCOMPARE(cell(2), QString());
    QCOMPARE(InterceptResults.SampleCount, 1);
    QCOMPARE(InterceptResults.TotalIntercepts, 61.0);
}

void TestInputGrid::lastRow()
{
    QTest::keyClick(m_grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_grid->CurrentRow(), 100);
    type(QStringLiteral("60"));
    key(Qt::Key_Return);

    QCOMPARE(cell(100), QStringLiteral("60"));
    QCOMPARE(InterceptResults.SampleCount, 1);
    QCOMPARE(m_grid->CurrentRow(), 100);
    QVERIFY(!m_grid->IsEditing());
    QVERIFY(!m_grid->EditPending);

    // Enter on a closed cell opens its editor, which starts a new edit.
    key(Qt::Key_Return);
    QVERIFY(editor());
    QCOMPARE(editor()->text(), QStringLiteral("60"));
    QVERIFY(m_grid->EditPending);
    QCOMPARE(m_grid->EditRow, 100);

    // Rejected on the last row, where Enter closes the editor: what the
    // editor hands back on closing must be the emptied cell, not the text.
    m_log.clear();
    type(QStringLiteral("abc"));
    key(Qt::Key_Return);
    QCOMPARE(m_log, (QStringList{Beeped, NotANumber("abc", 100)}));
    QCOMPARE(cell(100), QString());
    QCOMPARE(m_grid->CurrentRow(), 100);
    QVERIFY(!m_grid->IsEditing());
}

void TestInputGrid::calculationFailure_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("log");

    // A zero test line makes the mean zero, which has no grain size.
    QTest::newRow("count typed") << "57"
                                 << QStringList{Beeped,
                                                ErrorBox("An error occured while converting your input into a "
                                                         "number.  The error occurred in row 1 and your input "
                                                         "was \"57\"")};
    // Emptying a cell has no check to blame: the failure speaks for itself.
    QTest::newRow("cell emptied") << "" << QStringList{ErrorBox(ECalculationError("Floating point division by zero").Message())};
}

void TestInputGrid::calculationFailure()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, log);

    MeasurementSettings.TestLineLength = 0;
    SampleCounts().SetCount(2, QStringLiteral("40"));
    key(Qt::Key_F2);
    QVERIFY(editor());
    type(typed);
    key(Qt::Key_Return);

    QCOMPARE(m_log, log);
    QCOMPARE(cell(1), QString());
    QCOMPARE(cell(2), QStringLiteral("40"));
    QVERIFY(m_grid->EditPending); // the next row's edit has started
    QCOMPARE(m_grid->EditRow, 2);
}

void TestInputGrid::refreshFaultsGoOnUp_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("count typed") << "57";
    QTest::newRow("cell emptied") << "";
}

// A fault of the panels' refresh is the program's, not the operator's: it
// is not shown as a number that did not convert, and the count stays.
void TestInputGrid::refreshFaultsGoOnUp()
{
    QFETCH(QString, text);

    SampleCounts().SetCount(2, QStringLiteral("60"));
    SampleCounts().SetCount(1, text);
    m_grid->EditRow = 1;
    m_grid->EditPending = true;
    const auto finished = EvaluationHooks.Finished;
    EvaluationHooks.Finished = [] { throw std::runtime_error("the refresh failed"); };
    bool thrown = false;
    try {
        m_grid->ProcessInput();
    } catch (const std::runtime_error &e) {
        thrown = QLatin1String(e.what()) == QLatin1String("the refresh failed");
    }
    EvaluationHooks.Finished = finished;
    QVERIFY(thrown);
    QCOMPARE(m_log, QStringList());
    QCOMPARE(cell(1), text);
    QVERIFY(!m_grid->EditPending);

    // The grid is settled: the next check runs as ever.
    m_grid->EditRow = 1;
    m_grid->ProcessInput();
    QCOMPARE(m_log, QStringList{Evaluated});
}

void TestInputGrid::enterCountSkipsFilledRows()
{
    SampleCounts().SetCount(5, QStringLiteral("55"));
    SampleCounts().SetCount(6, QStringLiteral("60"));
    clickRow(4);
    m_grid->EnterCount(12.5);

    QCOMPARE(cell(4), QStringLiteral("12.5"));
    QCOMPARE(m_log, (QStringList{Warned, Evaluated}));
    QCOMPARE(InterceptResults.SampleCount, 3);
    QCOMPARE(m_grid->CurrentRow(), 7);
    QVERIFY(!m_grid->EditPending);

    m_grid->EnterCount(70);
    QCOMPARE(cell(7), QStringLiteral("70"));
    QCOMPARE(m_grid->CurrentRow(), 8);

    // On the last row the cursor has nowhere to go.
    clickRow(100);
    m_grid->EnterCount(52);
    QCOMPARE(cell(100), QStringLiteral("52"));
    QCOMPARE(m_grid->CurrentRow(), 100);
}

void TestInputGrid::enterCountRejectsZero()
{
    clickRow(2);
    m_grid->EnterCount(0);
    QCOMPARE(m_log, (QStringList{Warned, Beeped, InvalidCount("0")}));
    QCOMPARE(cell(2), QString());
    QCOMPARE(m_grid->CurrentRow(), 2);
    QVERIFY(!m_grid->EditPending);
}

void TestInputGrid::leavingWhileTyping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("count, button") << "57" << "button" << "57" << QStringList{Evaluated};
    QTest::newRow("count, other window") << "57" << "window" << "57" << QStringList{Evaluated};
    QTest::newRow("letters, button") << "4x" << "button" << "" << QStringList{Beeped, NotANumber("4x", 1)};
    QTest::newRow("zero, other window") << "0" << "window" << "" << QStringList{Warned, Beeped, InvalidCount("0")};
    // The accelerator presses the button while the focus stays in the grid.
    QTest::newRow("count, accelerator") << "57" << "accelerator" << "57" << QStringList{Evaluated};
    QTest::newRow("letters, accelerator") << "x" << "accelerator" << "" << QStringList{Beeped, NotANumber("x", 1)};
}

void TestInputGrid::leavingWhileTyping()
{
    QFETCH(QString, text);
    QFETCH(QString, way);
    QFETCH(QString, kept);
    QFETCH(QStringList, log);

    const QString clicked = QStringLiteral("clicked");
    const QMetaObject::Connection connection =
        connect(m_button, &QPushButton::clicked, this, [&] { m_log << clicked; });
    type(text);
    QCOMPARE(cell(1), text);
    if (way == QLatin1String("window")) {
        m_otherWindow->show();
        m_otherWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_otherWindow));
    } else if (way == QLatin1String("button")) {
        QTest::mouseClick(m_button, Qt::LeftButton);
        QTRY_VERIFY(m_button->hasFocus());
        log << clicked;
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
        log << clicked; // the check comes before the command reads the column
    }

    QTRY_COMPARE(m_log, log);
    disconnect(connection);
    QCOMPARE(cell(1), kept);
    QVERIFY(!m_grid->EditPending);
    QVERIFY(!m_grid->IsEditing());
    QCOMPARE(m_grid->CurrentRow(), 2); // as Enter would have left it

    // Coming back and leaving again checks nothing a second time.
    m_log.clear();
    m_otherWindow->hide();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_grid->setFocus();
    QTRY_VERIFY(m_grid->hasFocus());
    m_button->setFocus();
    QTRY_VERIFY(m_button->hasFocus());
    QVERIFY(m_log.isEmpty());
}

void TestInputGrid::keypadWhileTyping()
{
    // A keypad count arriving while a count is still being typed (the keypad
    // need not take the focus) checks the typed one first and then lands on
    // the row after it, instead of overwriting it.
    type(QStringLiteral("57"));
    m_grid->EnterCount(60);
    QCOMPARE(m_log, (QStringList{Evaluated, Evaluated}));
    QCOMPARE(cell(1), QStringLiteral("57"));
    QCOMPARE(cell(2), QStringLiteral("60"));
    QCOMPARE(m_grid->CurrentRow(), 3);
    QVERIFY(!m_grid->IsEditing());
    QCOMPARE(InterceptResults.SampleCount, 2);
}

void TestInputGrid::leavingAnUntouchedEditor_data()
{
    QTest::addColumn<QString>("way");

    for (const char *way : {"button", "accelerator", "Tab", "other window", "keypad", "Alt alone"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

// Enter reopens the editor, empty, on the next row. Leaving from there has
// nothing to check and must not move the cursor on: the next count would
// land a row too far and leave an empty sample between.
void TestInputGrid::leavingAnUntouchedEditor()
{
    QFETCH(QString, way);

    type(QStringLiteral("57"));
    key(Qt::Key_Return);
    QVERIFY(editor());
    QCOMPARE(m_grid->CurrentRow(), 2);
    m_log.clear();

    if (way == QLatin1String("button")) {
        QTest::mouseClick(m_button, Qt::LeftButton);
        QTRY_VERIFY(m_button->hasFocus());
    } else if (way == QLatin1String("accelerator")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    } else if (way == QLatin1String("Tab")) {
        key(Qt::Key_Tab);
        QTRY_VERIFY(m_button->hasFocus());
    } else if (way == QLatin1String("other window")) {
        m_otherWindow->show();
        m_otherWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_otherWindow));
    } else if (way == QLatin1String("keypad")) {
        m_grid->EnterCount(61);
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    }

    if (way == QLatin1String("keypad")) {
        QCOMPARE(m_log, QStringList{Evaluated});
        QCOMPARE(cell(2), QStringLiteral("61"));
        QCOMPARE(m_grid->CurrentRow(), 3);
        return;
    }
    QVERIFY(m_log.isEmpty());
    QCOMPARE(m_grid->CurrentRow(), 2);
    QVERIFY(!m_grid->EditPending || m_grid->IsEditing());

    // Back in the grid, the next count goes to row 2.
    m_otherWindow->hide();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    if (!editor())
        m_grid->setFocus();
    QTRY_VERIFY(m_grid->hasFocus() || editor());
    type(QStringLiteral("61"));
    key(Qt::Key_Return);
    QCOMPARE(cell(2), QStringLiteral("61"));
    QCOMPARE(cell(3), QString());
    QCOMPARE(InterceptResults.SampleCount, 2);
    QCOMPARE(m_grid->CurrentRow(), 3);
}

// The operator's own sequence: each way of leaving between two counts.
void TestInputGrid::countsStayInTheirRows()
{
    type(QStringLiteral("57"));
    key(Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    type(QStringLiteral("61"));
    key(Qt::Key_Return);
    key(Qt::Key_Tab);
    QTRY_VERIFY(m_button->hasFocus());
    QTest::keyClick(m_button, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(m_grid->hasFocus());
    type(QStringLiteral("55"));
    key(Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    type(QStringLiteral("52"));
    key(Qt::Key_Return);

    const QStringList expected{"57", "61", "55", "52", ""};
    for (int row = 1; row <= expected.size(); ++row)
        QCOMPARE(cell(row), expected.at(row - 1));
    QCOMPARE(InterceptResults.SampleCount, 4);
    QCOMPARE(m_grid->CurrentRow(), 5);
}

void TestInputGrid::altThatPressesNothing_data()
{
    QTest::addColumn<int>("letter");
    QTest::addColumn<bool>("buttonEnabled");

    QTest::newRow("Alt alone") << int(Qt::Key_Alt) << true;
    QTest::newRow("Alt with a letter nobody answers") << int(Qt::Key_Q) << true;
    QTest::newRow("Alt with the letter of a disabled button") << int(Qt::Key_O) << false;
}

// Only a key that presses a button settles the count being typed; any other
// Alt key leaves the editor open and the count unchecked.
void TestInputGrid::altThatPressesNothing()
{
    QFETCH(int, letter);
    QFETCH(bool, buttonEnabled);

    m_button->setEnabled(buttonEnabled);
    type(QStringLiteral("57"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(letter), Qt::AltModifier);
    m_button->setEnabled(true);

    QVERIFY(m_log.isEmpty());
    QVERIFY(editor());
    QVERIFY(m_grid->EditPending);
    QCOMPARE(cell(1), QStringLiteral("57"));
    QCOMPARE(m_grid->CurrentRow(), 1);
    // The typing goes on where it was.
    type(QStringLiteral("3"));
    key(Qt::Key_Return);
    QCOMPARE(cell(1), QStringLiteral("573"));
    QCOMPARE(m_log, QStringList{Evaluated});
}

void TestInputGrid::setupAndClear()
{
    const QAbstractItemModel *model = m_grid->model();
    QCOMPARE(model->rowCount(), 100);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sample"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Count"));
    QCOMPARE(model->index(99, 0).data().toString(), QStringLiteral("100"));
    QCOMPARE(m_grid->columnWidth(0), 55);
    QCOMPARE(m_grid->rowHeight(50), 20);
    QVERIFY(m_grid->verticalHeader()->isHidden());

    // The sample number column cannot be edited; a click there goes to the
    // count of that row.
    clickRow(3);
    const QModelIndex number = model->index(4, TSampleCounts::NumberColumn);
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, m_grid->visualRect(number).center());
    QCOMPARE(m_grid->currentIndex(), model->index(4, TSampleCounts::CountColumn));
    key(Qt::Key_Left);
    QCOMPARE(m_grid->currentIndex().column(), int(TSampleCounts::CountColumn));

    type(QStringLiteral("57"));
    key(Qt::Key_Return);
    type(QStringLiteral("6"));
    m_grid->ClearGrid();
    for (int row = 1; row <= 100; ++row)
        QCOMPARE(cell(row), QString());
    QCOMPARE(m_grid->CurrentRow(), 1);
    QCOMPARE(m_grid->EditRow, 1);
    QVERIFY(!m_grid->IsEditing());

    TInputGrid fresh;
    fresh.SetupGrid();
    QVERIFY(!fresh.isEnabled()); // nothing to count before a measurement starts
}

// Closing the program while a count is being typed takes the focus out of
// the grid as its window goes; nothing may be checked (and no warning pop
// up) once the operator has closed it.
void TestInputGrid::closedWhileTyping()
{
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    auto *grid = new TInputGrid(window);
    layout->addWidget(grid);
    grid->SetupGrid();
    grid->setEnabled(true);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    type(QStringLiteral("45"));
    QVERIFY(grid->EditPending);
    m_log.clear();

    window->close();
    QCOMPARE(m_log, QStringList());
    delete window;
    QCOMPARE(m_log, QStringList());
}

QTEST_MAIN(TestInputGrid)
#include "tst_inputgrid.moc"

