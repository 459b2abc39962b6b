// A long run of random operator actions on the whole program: counts, junk
// and extreme numbers typed into the grid, clicks on cells, the keypad, New
// with settings the dialog takes or refuses, Save and Graph, with every
// question answered at random. After each action the program must still
// hold together: the panel shows what an evaluation of the column gives, and
// no cell keeps text that did not pass the input check.
//
// The run is fixed by its seed. A failure prints the seed and every action
// up to it; VORB_SOAK_SEED=n replays that run, VORB_SOAK_ACTIONS=n makes runs
// longer (or shorter) than the few hundred actions CI takes.

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "core/texts.h"
#include "dialogs/graphform.h"
#include "dialogs/keypadform.h"
#include "dialogs/micrographform.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "imaging/suggestmodule.h"
#include "platform/filedialogs.h"
#include "app/reportcommands.h"
#include "reports/textreport.h"
#include "tests/synth/synth.h"
#include "tests/uihooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cstdio>
#include <memory>

namespace {

// Action count for a run when VORB_SOAK_ACTIONS is unset, not a number, or zero or less.
constexpr int DefaultActions = 300;

// xorshift64*: the same sequence on every platform and compiler, so a seed
// printed by one machine replays on another.
class TRandom
{
public:
    // The seed is mixed into the starting state by a multiply and an add, so a run depends only on
    // the seed given here.
    explicit TRandom(quint64 seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }
    // Each call moves the state by three xor-shifts (right 12, left 25, right 27) and returns the
    // new state multiplied by a fixed odd constant. The state itself is never multiplied.
    quint64 Next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    // Returns a value in 0 .. n-1 by taking the remainder, so n must be positive. Below(0) would
    // divide by zero.
    int Below(int n) { return int(Next() % quint64(n)); }
    // Chance(0) is never true and Chance(100) is always true. Chance(25) is true for the 25 draws
    // 0..24 out of 100.
    bool Chance(int percent) { return Below(100) < percent; }
    // The list must not be empty, since Below needs a positive size and at() needs a valid index.
    // Each entry is equally likely, so listing an entry twice doubles its share.
    template <typename T>
    const T &Pick(const QList<T> &list) { return list.at(Below(int(list.size()))); }

private:
    // Shared by every draw of a test function. Adding, removing or reordering a draw changes every
    // action after it, so logs from older seeds no longer replay.
    quint64 m_state;
};

using TColumn = std::array<QString, TSampleCounts::RowTotal>;

// Snapshot of the count column as text: grid rows are numbered from 1, and row r lands in slot
// r-1.
TColumn CurrentColumn()
{
    TColumn column;
    // Text is copied as the cell holds it, unchecked. An editor's unfinished text can appear here
    // too, which Check allows for in the editor's row.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        column[size_t(row - 1)] = SampleCounts().Count(row);
    return column;
}

// The order here must match ShownResults label for label, because Check compares the two lists
// entry by entry.
QStringList Texts(const TResultTexts &t)
{
    return {t.SamplesLabel, t.InterceptsLabel, t.TotalTestLineLabel, t.MinLbl, t.MaxLbl, t.MeanLabel,
            t.SDevLabel,    t.SELabel,         t.RELabel,            t.CILabel, t.RCILabel, t.ASTMGrainSizeLbl};
}

// Reads the result labels straight off the main window, in the same order as Texts.
QStringList ShownResults()
{
    QStringList texts;
    for (const QLabel *label :
         {MainForm->SamplesLabel, MainForm->InterceptsLabel, MainForm->TotalTestLineLabel, MainForm->MinLbl,
          MainForm->MaxLbl, MainForm->MeanLabel, MainForm->SDevLabel, MainForm->SELabel, MainForm->RELabel,
          MainForm->CILabel, MainForm->RCILabel, MainForm->ASTMGrainSizeLbl})
        texts << label->text();
    return texts;
}

// Magnification, confidence level and test line, in the order that m_acceptedSettings is built in
// StartNew.
QStringList ShownSettings()
{
    return {MainForm->MagnificationLabel->text(), MainForm->CLLabel->text(), MainForm->TestLineLabel->text()};
}

// Wraps text in double quotes for the log, so that empty text and leading or trailing spaces stay
// visible.
QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Maps a character to the key code sent along with it. The character itself travels as the event's
// text, so an input check sees it even where the key code means little.
Qt::Key KeyFor(QChar c)
{
    // A space gets its own key. For other characters the uppercase code point is used, which for
    // ASCII letters and digits is the matching Qt key.
    if (c == QLatin1Char(' '))
        return Qt::Key_Space;
    return Qt::Key(c.toUpper().unicode());
}

} // namespace

// Drives the whole program through its real windows and checks it against expectations kept in the
// fields below. One object runs every data row, so each test function resets the state it uses.
class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keeps the application alive when windows close, because Graph is closed and all windows are
    // destroyed between rows.
    void initTestCase();
    // Runs after every row. The save-dialog hook is removed first, then the previous message hook
    // comes back. The windows go before m_ui, and the temporary directory is deleted last.
    void cleanup();

    // One row per locale, so that counts are typed with "." as the decimal sign in en_US and ","
    // in de_DE and fr_FR.
    void randomActions_data();
    // Installs the hooks, creates the windows, then loops: act, let events run, check. It stops at
    // the first problem.
    void randomActions();
    // Faults the runs found, pinned down.
    void unfinishedTyping_data();
    void unfinishedTyping();
    // The Micrograph window: open, calibrate, click, Suggest, accept, undo,
    // Next, save and reopen the fields, show the boundaries, exclude areas
    // and remove them, and now and then New, at random.
    void micrographActions_data();
    void micrographActions();

private:
    void ActOnMicrograph(const QStringList &images, const QString &fieldsPath);
    // Empty when every row a kept field went into holds that field's total
    // and every other row is as it was; else what is wrong.
    QString CheckFieldRows() const;

    // One random action, described in the log before it runs.
    void Act();
    void TypeInGrid();
    void PressKey();
    void ClickCell();
    void RubOut();
    void UseKeypad();
    void StartNew();
    void Save();
    void ShowGraph();
    void LeaveGrid();

    QString RandomCount();
    QString RandomSetting();
    void FocusGrid();
    void PressAccelerator(QPushButton *button, Qt::Key key);
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Type(const QString &text);
    void Log(const QString &what) { m_log << QStringLiteral("%1 %2").arg(m_step).arg(what); }

    // Empty when the program holds together, else what is wrong.
    QString Check();
    void Evaluated();
    void OnMessage(const QString &text);
    // The low-count warning and the About box: now and then the operator
    // ticks the warning's "Don't show this message again."
    void AnswerModal(QDialog &dialog);

    // Created anew for each row from that row's seed, or from VORB_SOAK_SEED when it is set.
    std::unique_ptr<TRandom> m_random;
    // Answers modal dialogs through OnModal and collects the message boxes that were shown.
    std::unique_ptr<TUiHooks> m_ui;
    // The hook that was installed before this test's own. The new hook passes every message on to
    // it, and cleanup puts it back.
    TMessageDlgHook m_uiMessageHook;
    // Reset in cleanup, which deletes the directory and every report and fields file written into
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One line per action, plus indented notes from AnswerModal. It is printed in full to stderr
    // only when a run fails.
    QStringList m_log;
    // Number of the current action, used as the log prefix and as the action count in the replay
    // hint.
    int m_step = 0;
    QString m_problem; // found by an action itself (a save that wrote the wrong bytes)

    // The column and settings of the last evaluation that ran to its end:
    // what the panel must show.
    TColumn m_evaluated;
    // Settings of that same evaluation, so Check can evaluate the recorded column again with them.
    TMeasurementSettings m_evaluatedWith;
    // Rows emptied since then by a refused count or a failed evaluation,
    // which leave the panel as it was.
    QSet<int> m_stale;
    // Starts as three empty strings, which is what Check expects before any New is accepted.
    QStringList m_acceptedSettings; // the settings panel since the last accepted New
    // Decimal sign of the row's locale, used to build counts that the input check should accept,
    // and ones in the other sign that it may not.
    QString m_decimal;
    // The micrograph run: what the grid held after the last Next.
    TColumn m_column;
    // Passed to CreateWindows in every test function; the object itself lives as long as the test
    // object.
    TSuggestModule m_suggest{LinkedSuggestFunctions()};
};

void TestSoak::initTestCase()
{
    // Without this, closing the graph or destroying the windows could end the application before
    // the next row.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestSoak::cleanup()
{
    // An empty hook removes the handler Save installs, in case a failure left it behind.
    SetSaveDialogHook({});
    // Only the test functions that install their own message hook have saved a previous one to
    // restore.
    if (m_uiMessageHook) {
        SetMessageDlgHook(m_uiMessageHook);
        m_uiMessageHook = {};
    }
    // Destroys the windows only if a test created them, so the next row starts from fresh windows.
    if (MainForm)
        DestroyWindows();
    m_ui.reset();
    m_dir.reset();
}

void TestSoak::randomActions_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<quint64>("seed");

    QTest::newRow("en_US") << "en_US" << quint64(1);
    QTest::newRow("de_DE") << "de_DE" << quint64(2);
    QTest::newRow("fr_FR") << "fr_FR" << quint64(3);
}

void TestSoak::randomActions()
{
    QFETCH(QString, locale);
    QFETCH(quint64, seed);
    // Reused by both environment reads below.
    bool ok = false;
    const quint64 forcedSeed = qEnvironmentVariable("VORB_SOAK_SEED").toULongLong(&ok);
    if (ok)
        seed = forcedSeed;
    // Zero, a negative value or text that is not a number all fall back to DefaultActions.
    int actions = qEnvironmentVariableIntValue("VORB_SOAK_ACTIONS", &ok);
    if (!ok || actions <= 0)
        actions = DefaultActions;

    // Set before the windows are created, so they parse and format numbers in this locale.
    QLocale::setDefault(QLocale(locale));
    m_decimal = QLocale().decimalPoint();
    m_random = std::make_unique<TRandom>(seed);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The target for the Save choice that names a folder, which must be refused.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    m_log.clear();
    m_problem.clear();
    m_stale.clear();
    m_evaluated = TColumn{};
    m_acceptedSettings = QStringList{QString(), QString(), QString()};
    // The running keypad count is global and outlives a row, so it is zeroed here.
    KeypadCount = 0;

    m_ui = std::make_unique<TUiHooks>();
    // Every message shown runs through OnMessage first, so refusals mark their row stale before
    // the message is answered as usual.
    m_uiMessageHook = SetMessageDlgHook([this](const QString &text, TMsgKind kind, TMsgButtons buttons) {
        OnMessage(text);
        return m_uiMessageHook(text, kind, buttons);
    });
    m_ui->OnModal = [this](QDialog &dialog) { AnswerModal(dialog); };
    // Reset to a null time before the windows are created.
    SessionInfo.StartTime = QDateTime();
    CreateWindows(nullptr, &m_suggest);
    // The original handler is kept and called first, so the panel is updated before Evaluated
    // records what was evaluated.
    const auto showResults = EvaluationHooks.Finished;
    EvaluationHooks.Finished = [this, showResults] {
        showResults();
        Evaluated();
    };
    MainForm->show();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));

    QElapsedTimer clock;
    clock.start();
    // m_problem outranks Check, because an action that has already found a fault must not be
    // masked by a passing check.
    for (m_step = 1; m_step <= actions; ++m_step) {
        Act();
        QCoreApplication::processEvents();
        // Objects scheduled with deleteLater are deleted now, before the check looks at the
        // windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Check runs after every action, not only at the end. A problem is therefore caught at the
        // step that caused it.
        QString problem = m_problem.isEmpty() ? Check() : m_problem;
        if (!problem.isEmpty()) {
            // Straight to stderr: a long log would exceed QtTest's limit on
            // messages.
            std::fprintf(stderr, "Soak run, locale %s, seed %llu: the actions up to the failure\n",
                         qPrintable(locale), static_cast<unsigned long long>(seed));
            for (const QString &line : std::as_const(m_log))
                std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            // The replay hint gives the failing step as the action count, so a replay stops right
            // at the failure.
            QFAIL(qPrintable(QStringLiteral("after action %1 (replay with VORB_SOAK_SEED=%2 VORB_SOAK_ACTIONS=%3): %4")
                                 .arg(m_step)
                                 .arg(seed)
                                 .arg(m_step)
                                 .arg(problem)));
        }
    }
    // Printed only when every action passed.
    qInfo("%d actions with seed %llu in %lld ms", actions, seed, clock.elapsed());
}

void TestSoak::Act()
{
    // Typing dominates, as it does at the microscope.
    const int roll = m_random->Below(100);
    // The buckets of the roll 0..99 give typing 34 draws, keys 8, clicks 12, rubbing out 5, the
    // keypad 12, New 7, Save 7, Graph 6 and leaving the grid 9.
    if (roll < 34)
        TypeInGrid();
    else if (roll < 42)
        PressKey();
    else if (roll < 54)
        ClickCell();
    else if (roll < 59)
        RubOut();
    else if (roll < 71)
        UseKeypad();
    else if (roll < 78)
        StartNew();
    else if (roll < 85)
        Save();
    else if (roll < 91)
        ShowGraph();
    else
        LeaveGrid();
}

QString TestSoak::RandomCount()
{
    // The decimal sign the locale does not use. In de_DE, case 5 below therefore yields something
    // like "37.5".
    const QString other = m_decimal == QLatin1String(".") ? QStringLiteral(",") : QStringLiteral(".");
    // Base value 1..150, drawn even when the case chosen does not use it, so the number of draws
    // does not depend on the case.
    const int n = 1 + m_random->Below(150);
    // Twelve cases: 0-3 plain integers, 4 a half in the locale's sign, 5 a half in the other sign,
    // 6 extreme exponents, 7 zero and below, 8 junk, 9 spaces and group separators, 10 a long
    // fraction, 11 a typical count.
    switch (m_random->Below(12)) {
    case 0:
    case 1:
    case 2:
    case 3:
        return QString::number(n);
    case 4:
        return QString::number(n) + m_decimal + QLatin1Char('5');
    case 5:
        return QString::number(n) + other + QLatin1Char('5');
    case 6:
        // Values near and beyond the limits of a double, including ones that overflow or underflow
        // when parsed.
        return m_random->Pick(QStringList{QStringLiteral("1e308"), QStringLiteral("1e400"), QStringLiteral("1e-300"),
                                          QStringLiteral("5e-324"), QStringLiteral("9e307"), QStringLiteral("1e-150"),
                                          QStringLiteral("1E300"), QStringLiteral("1e-400")});
    case 7:
        // Counts the input check must refuse, since Check accepts only values above zero.
        return m_random->Pick(QStringList{QStringLiteral("0"), QStringLiteral("-0"), QStringLiteral("-5"),
                                          QStringLiteral("0") + m_decimal + QStringLiteral("0")});
    case 8:
        // Letters, signs, hex, a fraction character and Arabic-Indic digits. Each either fails to
        // parse or parses with leftover text.
        return m_random->Pick(QStringList{QStringLiteral("abc"), QStringLiteral("5O"), QStringLiteral("1/2"),
                                          QStringLiteral("--3"), QStringLiteral("+"), m_decimal, QStringLiteral("e5"),
                                          QStringLiteral("0x1A"), QString::fromUtf8("\u00bd"),
                                          QString::fromUtf8("\u0665\u0667"), QStringLiteral("57abc"),
                                          QStringLiteral("-"), QStringLiteral("inf"), QStringLiteral("nan")});
    case 9:
        // Spaces and a group separator. Whether "1,000" and "1.000" pass depends on the locale.
        return m_random->Pick(QStringList{QStringLiteral(" 57 "), QStringLiteral("5 7"), QStringLiteral("1,000"),
                                          QStringLiteral("1.000")});
    case 10:
        // For example n = 12 and the draw 7 give "12.7" in en_US and "12,7" in de_DE.
        return QString::number(n) + m_decimal + QString::number(m_random->Below(1000));
    default:
        // Values 40..69, the range that every fourth or so count falls into.
        return QString::number(40 + m_random->Below(30));
    }
}

QString TestSoak::RandomSetting()
{
    // Built from the default locale that the row set.
    const QLocale locale;
    switch (m_random->Below(8)) {
    case 0:
    case 1:
    case 2:
        // A number from 1..500 formatted by the program's own FormatFixed, so the text is one the
        // dialog's parser should accept.
        return FormatFixed(1 + m_random->Below(500), 15, 1, locale);
    case 3:
        // Half steps 0.5 .. 20.0, formatted by FormatGeneral.
        return FormatGeneral(0.5 * (1 + m_random->Below(40)), locale);
    case 4:
        // Extremes within and near the limits of a double.
        return m_random->Pick(QStringList{QStringLiteral("1e308"), QStringLiteral("1e-308"), QStringLiteral("5e-324"),
                                          QStringLiteral("1e300"), QStringLiteral("1e-300")});
    case 5:
        // Values the dialog should refuse, among them an empty string and text that is not a
        // number.
        return m_random->Pick(QStringList{QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("-0"),
                                          QStringLiteral("abc"), QString(), QStringLiteral("1e400"),
                                          QStringLiteral("inf"), QStringLiteral("nan")});
    default:
        // Two of the eight cases return this plain value, so that most New attempts can be
        // accepted.
        return QStringLiteral("100");
    }
}

void TestSoak::FocusGrid()
{
    // Activating can fail on some window systems. That is recorded as a problem instead of letting
    // keys go to another window.
    if (!MainForm->isActiveWindow()) {
        MainForm->activateWindow();
        if (!QTest::qWaitForWindowActive(MainForm))
            m_problem = QStringLiteral("the main window does not become active");
    }
    // The grid is given the focus only when neither it nor a child such as an open editor holds
    // it. An editor that is open keeps the focus.
    if (!MainForm->InputGrid->isAncestorOf(QApplication::focusWidget()))
        MainForm->InputGrid->setFocus(Qt::TabFocusReason);
}

// Keys go to the window with the focus, the way the window system hands
// them over: shortcuts first, then whatever has the focus at that moment.
void TestSoak::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // When no window has the focus, the key is dropped.
    if (QWindow *window = QGuiApplication::focusWindow())
        QTest::keyClick(window, key, modifiers);
}

void TestSoak::Type(const QString &text)
{
    // The focus window is looked up again for every character, since a key can move the focus to
    // another window. Typing stops when no window has it.
    for (const QChar c : text) {
        QWindow *window = QGuiApplication::focusWindow();
        if (!window)
            return;
        // Each character is sent as a press and release with its text, through the same path as
        // Key.
        QTest::sendKeyEvent(QTest::Click, window, KeyFor(c), QString(c), Qt::NoModifier);
    }
}

void TestSoak::TypeInGrid()
{
    // Text and ending are drawn before the grid is checked, so the log says what would have been
    // typed even when nothing is.
    const QString text = RandomCount();
    const int ending = m_random->Below(10);
    if (!MainForm->InputGrid->isEnabled()) {
        Log(QStringLiteral("type %1: the grid is not enabled yet").arg(Quoted(text)));
        return;
    }
    FocusGrid();
    const QString ends[] = {QStringLiteral("Enter"), QStringLiteral("nothing"), QStringLiteral("Down")};
    // The ending draw 0-5 gives Enter, 6-7 leaves the editor open, and 8-9 gives Down.
    const QString &end = ends[ending < 6 ? 0 : ending < 8 ? 1 : 2];
    // The row is logged before typing, because Enter or Down moves it.
    Log(QStringLiteral("type %1 in row %2, then %3").arg(Quoted(text)).arg(MainForm->InputGrid->CurrentRow()).arg(end));
    Type(text);
    if (end == QLatin1String("Enter"))
        Key(Qt::Key_Return);
    else if (end == QLatin1String("Down"))
        Key(Qt::Key_Down);
}

void TestSoak::PressKey()
{
    // Nine keys, each drawn with the same chance: commit, navigation and Escape.
    const QList<Qt::Key> keys{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Up,     Qt::Key_Down,
                              Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Escape};
    const Qt::Key key = m_random->Pick(keys);
    if (!MainForm->InputGrid->isEnabled()) {
        Log(QStringLiteral("key %1: the grid is not enabled yet").arg(QKeySequence(key).toString()));
        return;
    }
    FocusGrid();
    Log(QStringLiteral("key %1 in row %2").arg(QKeySequence(key).toString()).arg(MainForm->InputGrid->CurrentRow()));
    Key(key);
}

void TestSoak::ClickCell()
{
    // Mostly near the counts, where the operator works.
    const int last = SampleCounts().LastFilledRow();
    // With 80% chance the row is last+1, minus 0..5, plus 0..2, so last-4 .. last+3. For last = 10
    // that is rows 6..13. The result is bounded to 1..100.
    const int row = m_random->Chance(80) ? qBound(1, last + 1 - m_random->Below(6) + m_random->Below(3), 100)
                                         : 1 + m_random->Below(100);
    const bool twice = m_random->Chance(25);
    // Now and then on the sample number instead of the count.
    const int column = m_random->Chance(15) ? TSampleCounts::NumberColumn : TSampleCounts::CountColumn;
    Log(QStringLiteral("%1 row %2%3")
            .arg(twice ? QStringLiteral("double-click") : QStringLiteral("click"))
            .arg(row)
            .arg(column == TSampleCounts::NumberColumn ? QStringLiteral(" on its number") : QString()));
    TInputGrid *grid = MainForm->InputGrid;
    // The same activation as FocusGrid, but the focus is not moved, since the click decides where
    // it goes.
    if (!MainForm->isActiveWindow()) {
        MainForm->activateWindow();
        if (!QTest::qWaitForWindowActive(MainForm))
            m_problem = QStringLiteral("the main window does not become active");
    }
    // Grid rows are 1-based and model rows 0-based.
    const QModelIndex index = grid->model()->index(row - 1, column);
    // Scrolled into view first, so that visualRect gives a point inside the viewport.
    grid->scrollTo(index);
    // The mouse lands on whatever is there: an open editor covers its cell.
    const QPoint at = grid->visualRect(index).center();
    // The child at the point is an open editor if one covers the cell; otherwise the viewport
    // takes the click.
    QWidget *target = grid->viewport()->childAt(at);
    if (!target)
        target = grid->viewport();
    // childAt works in viewport coordinates, so the point is converted to the target's own.
    const QPoint local = target->mapFrom(grid->viewport(), at);
    QTest::mouseClick(target, Qt::LeftButton, {}, local);
    // A double-click follows a plain click, as a real double-click starts with one.
    if (twice)
        QTest::mouseDClick(target, Qt::LeftButton, {}, local);
}

void TestSoak::RubOut()
{
    // Both draws come before the grid check, so each rub-out uses two draws whether or not it
    // runs.
    const bool enter = m_random->Chance(60);
    const Qt::Key key = m_random->Chance(50) ? Qt::Key_Delete : Qt::Key_Backspace;
    if (!MainForm->InputGrid->isEnabled()) {
        Log(QStringLiteral("rub out: the grid is not enabled yet"));
        return;
    }
    FocusGrid();
    Log(QStringLiteral("%1 in row %2%3")
            .arg(QKeySequence(key).toString())
            .arg(MainForm->InputGrid->CurrentRow())
            .arg(enter ? QStringLiteral(", then Enter") : QString()));
    Key(key);
    if (enter)
        Key(Qt::Key_Return);
}

void TestSoak::UseKeypad()
{
    QStringList steps;
    // One to five presses. +1 is listed three times, so it is half of all presses.
    const int presses = 1 + m_random->Below(5);
    for (int i = 0; i < presses; ++i)
        steps << m_random->Pick(QStringList{"+1", "+1", "+1", "+0.5", "-1", "-0.5"});
    // With 60% chance the run ends with Next.
    const bool next = m_random->Chance(60);
    if (next)
        steps << QStringLiteral("Next");
    // The keypad button's state decides, not the grid's, since the keypad works through its own
    // window.
    if (!MainForm->KeypadBtn->isEnabled()) {
        Log(QStringLiteral("keypad: not available yet"));
        return;
    }
    // Logs the running count before the presses, so a replay shows where the keypad started.
    Log(QStringLiteral("keypad %1 (running count %2, grid row %3)")
            .arg(steps.join(QLatin1Char(' ')))
            .arg(KeypadCount)
            .arg(MainForm->InputGrid->CurrentRow()));
    // Only a hidden keypad is opened through the button; a visible one is used as it is.
    if (!KeypadWindow()->isVisible())
        QTest::mouseClick(MainForm->KeypadBtn, Qt::LeftButton);
    for (const QString &step : std::as_const(steps)) {
        // Any step not matched above is Next, the only other step put in the list.
        QPushButton *button = step == QLatin1String("+1")     ? KeypadWindow()->PlusOneBtn
                              : step == QLatin1String("+0.5") ? KeypadWindow()->PlusHalfBtn
                              : step == QLatin1String("-1")   ? KeypadWindow()->MinusOneBtn
                              : step == QLatin1String("-0.5") ? KeypadWindow()->MinusHalfBtn
                                                              : KeypadWindow()->NextBtn;
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

void TestSoak::StartNew()
{
    // Everything the operator will do is drawn before the click, so that
    // the log tells the whole story even when the dialog is never shown.
    const bool yes = m_random->Chance(70);
    struct Attempt
    {
        bool clear;
        int level;
        QString line;
        QString magnification;
    };
    QList<Attempt> attempts;
    // One to three attempts, so a refused setting can be followed by another try in the same
    // dialog.
    const int tries = 1 + m_random->Below(3);
    for (int i = 0; i < tries; ++i) {
        const bool clear = m_random->Chance(10);
        // Index into the confidence-level list, 0..3.
        const int level = m_random->Below(4);
        const QString line = RandomSetting();
        attempts.append({clear, level, line, RandomSetting()});
    }
    // For example ending 2 with three refused attempts falls through the loop and ends with
    // Cancel, because only 9 closes the box.
    const int ending = m_random->Below(10); // 0-5 OK, 6-8 Cancel, 9 the close box
    // An empty name, a plain one, one with non-ASCII letters and one 40 characters long.
    const QString operatorName = m_random->Pick(QStringList{QString(), QStringLiteral("A. Operator"),
                                                            QString::fromUtf8("Zoë Øster"), QString(40, 'x')});

    QStringList story;
    for (const Attempt &a : std::as_const(attempts))
        story << QStringLiteral("%1level %2, line %3, magnification %4")
                     .arg(a.clear ? QStringLiteral("Clear, ") : QString())
                     .arg(a.level)
                     .arg(Quoted(a.line), Quoted(a.magnification));
    Log(QStringLiteral("New (question answered %1): %2; then %3")
            .arg(yes ? QStringLiteral("Yes") : QStringLiteral("No"), story.join(QStringLiteral(" / ")),
                 ending < 6 ? QStringLiteral("OK") : ending < 9 ? QStringLiteral("Cancel") : QStringLiteral("close box")));

    // One answer for the question New may ask first. Further questions get no queued answer here.
    m_ui->Answers = {yes ? TMsgResult::Yes : TMsgResult::No};
    // Cleared so that afterwards Modals tells whether the New dialog itself was shown by this
    // click.
    m_ui->Modals.clear();
    // Captures locals by reference, so it is replaced as soon as the click returns; it must never
    // outlive this call.
    m_ui->OnModal = [&](QDialog &dialog) {
        // Other modals met during New, such as the low-count warning, get the usual answer.
        if (&dialog != NewDlg) {
            AnswerModal(dialog);
            return;
        }
        NewMeasurementDialog()->OperatorEdit->setText(operatorName);
        for (const Attempt &a : std::as_const(attempts)) {
            if (a.clear)
                NewMeasurementDialog()->ClearBtnClick();
            NewMeasurementDialog()->CLEdit->setCurrentIndex(a.level);
            NewMeasurementDialog()->LineEdit->setText(a.line);
            NewMeasurementDialog()->MagEdit->setText(a.magnification);
            // For Cancel or the close box, only the first attempt is filled in before leaving.
            if (ending >= 6)
                break;
            NewMeasurementDialog()->OKBtnClick();
            // OK that the dialog refused leaves it open, so the next attempt is typed over this
            // one.
            if (dialog.result() == QDialog::Accepted)
                return;
        }
        if (ending == 9)
            NewMeasurementDialog()->reject();
        else
            NewMeasurementDialog()->CancelBtnClick();
    };
    // The dialog runs modally inside the click, and every answer above happens before this call
    // returns.
    QTest::mouseClick(MainForm->NewBtn, Qt::LeftButton);
    m_ui->OnModal = [this](QDialog &dialog) { AnswerModal(dialog); };
    m_ui->Answers.clear();
    // Accepted alone is not enough: the dialog must also have been shown during this very click.
    if (NewMeasurementDialog()->Accepted && m_ui->Modals.contains(NewDlg)) {
        // A new measurement: nothing evaluated, nothing shown.
        m_evaluated = TColumn{};
        m_stale.clear();
        // Read back from the accepted settings through the program's own text functions, so they
        // match what the settings panel should show.
        m_acceptedSettings = {MagnificationText(MeasurementSettings.Magnification),
                              ConfidenceLevelText(MeasurementSettings.ConfidenceLevel),
                              TestLineText(MeasurementSettings.TestLineLength)};
    }
    m_ui->Modals.clear();
}

void TestSoak::Save()
{
    // Draw 0 cancels, 1 names the folder, and 2..9 name one of four report files. Files are
    // reused, so later saves overwrite earlier ones.
    const int choice = m_random->Below(10); // 0 cancel, 1 a folder, else a file
    const QString name = choice == 1 ? QStringLiteral("folder")
                                     : QStringLiteral("report%1.txt").arg(m_random->Below(4));
    // With 30% chance Save goes through Alt+S instead of a click.
    const bool accelerator = m_random->Chance(30);
    if (!MainForm->SaveBtn->isEnabled()) {
        Log(QStringLiteral("Save: not available"));
        return;
    }
    // The choice is only turned into a path after the button check, but every draw has already
    // happened.
    const QString path = m_dir->filePath(name);
    Log(QStringLiteral("Save by %1 to %2%3")
            .arg(accelerator ? QStringLiteral("Alt+S") : QStringLiteral("click"), name,
                 choice == 0 ? QStringLiteral(", cancelled") : QString()));
    bool asked = false;
    // The hook stands in for the file dialog: it records that the dialog was asked for, then
    // cancels or answers with the path.
    SetSaveDialogHook([&](TSaveDialog &dialog) {
        asked = true;
        if (choice == 0)
            return false;
        dialog.FileName = path;
        return true;
    });
    // Messages already shown are skipped, so a refusal is looked for only among messages from this
    // save.
    const int messagesBefore = int(m_ui->Messages.size());
    if (accelerator)
        PressAccelerator(MainForm->SaveBtn, Qt::Key_S);
    else
        QTest::mouseClick(MainForm->SaveBtn, Qt::LeftButton);
    // Removed right after the click, since the hook refers to locals of this call.
    SetSaveDialogHook({});
    // Checking a count still being typed can take the last sample away and
    // Save with it; otherwise the dialog must have come.
    if (!asked && MainForm->SaveBtn->isEnabled())
        m_problem = QStringLiteral("Save did not ask for a file");
    // Nothing was written when the dialog did not come or was cancelled.
    if (!asked || choice == 0)
        return;

    // A refusal is recognised by this exact text with the full path.
    const QString failed = QStringLiteral("Unable to save the results as file ") + path;
    bool refused = false;
    for (int i = messagesBefore; i < m_ui->Messages.size(); ++i)
        refused = refused || m_ui->Messages.at(i).Text == failed;
    if (choice == 1) {
        // A folder must be refused and must still be a folder afterwards.
        if (!refused || !QFileInfo(path).isDir())
            m_problem = QStringLiteral("saving onto a folder was not refused as it should be");
        return;
    }
    if (refused) {
        m_problem = QStringLiteral("saving to %1 failed").arg(path);
        return;
    }
    // The expected bytes come from composing the report again from what the window shows now, then
    // comparing the whole file with them.
    QByteArray expected;
    QFile file(path);
    if (!TextReportBytes(CollectReportData(), &expected))
        m_problem = QStringLiteral("the report of what the window shows does not compose");
    else if (!file.open(QIODevice::ReadOnly) || file.readAll() != expected)
        m_problem = QStringLiteral("%1 does not hold the report of what the window shows").arg(path);
}

void TestSoak::ShowGraph()
{
    // Two draws, both taken before the button check.
    const bool accelerator = m_random->Chance(30);
    const bool close = m_random->Chance(30);
    if (!MainForm->GraphBtn->isEnabled()) {
        Log(QStringLiteral("Graph: not available"));
        return;
    }
    Log(QStringLiteral("Graph by %1%2")
            .arg(accelerator ? QStringLiteral("Alt+G") : QStringLiteral("click"),
                 close ? QStringLiteral(", then closed") : QString()));
    if (accelerator)
        PressAccelerator(MainForm->GraphBtn, Qt::Key_G);
    else
        QTest::mouseClick(MainForm->GraphBtn, Qt::LeftButton);
    // A disabled Graph button may be the click's own outcome, so only an enabled one must open the
    // window.
    if (!GraphForm->isVisible() && MainForm->GraphBtn->isEnabled())
        m_problem = QStringLiteral("the graph window did not open");
    // Painted now, so that whatever the graph holds is drawn at least once.
    GraphForm->grab();
    if (close)
        GraphForm->close();
}

// Logs nothing itself: its callers log the accelerator before calling it.
void TestSoak::PressAccelerator(QPushButton *button, Qt::Key key)
{
    // An accelerator presses its button and lets it go a moment later.
    QSignalSpy clicked(button, &QPushButton::clicked);
    FocusGrid();
    Key(key, Qt::AltModifier);
    // Waits up to 2000 ms only if no click came yet and the button can still be clicked. A
    // disabled button is never waited on.
    if (clicked.isEmpty() && button->isEnabled())
        clicked.wait(2000);
}

void TestSoak::LeaveGrid()
{
    // Four ways, each drawn with the same chance.
    const int way = m_random->Below(4);
    const QString ways[] = {QStringLiteral("Tab"), QStringLiteral("click Help"), QStringLiteral("click About"),
                            QStringLiteral("switch to the keypad window")};
    Log(ways[way]);
    switch (way) {
    case 0:
        Key(Qt::Key_Tab);
        break;
    case 1:
        // Help and About may show modals, which AnswerModal answers through OnModal.
        QTest::mouseClick(MainForm->HelpBtn, Qt::LeftButton);
        break;
    case 2:
        QTest::mouseClick(MainForm->AboutBtn, Qt::LeftButton);
        break;
    default:
        // Moves the focus out of the grid. The next grid action then has to get it back through
        // FocusGrid.
        KeypadWindow()->show();
        KeypadWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(KeypadWindow()))
            m_problem = QStringLiteral("the keypad window does not become active");
        break;
    }
}

void TestSoak::AnswerModal(QDialog &dialog)
{
    // Draws only when the dialog is the warning, so other modals leave the stream as it was.
    if (&dialog == WarningDlg && m_random->Chance(5)) {
        // Logged without a step number, under the action that brought up the warning.
        m_log << QStringLiteral("    (the warning is switched off)");
        WarningDlg->ShowCheckBox->setChecked(true);
    }
}

void TestSoak::Evaluated()
{
    // Called after the panel is updated. The column at that moment is the one the panel now shows
    // results for.
    m_evaluated = CurrentColumn();
    m_evaluatedWith = MeasurementSettings;
    // All rows now match the new record, so no emptied row needs excusing.
    m_stale.clear();
}

void TestSoak::OnMessage(const QString &text)
{
    // A refused count empties its cell, and a failed evaluation leaves the
    // panel as it was: either way the panel keeps showing the column as the
    // last finished evaluation saw it.
    static const QStringList refusals{QStringLiteral("The value ("), QStringLiteral("An error occured"),
                                      QStringLiteral("Floating point"), QStringLiteral("Invalid floating point")};
    // Refusal messages are recognised by their wording: one ending and four openings.
    bool refused = text.endsWith(QLatin1String(" is not a valid floating point number."));
    for (const QString &start : refusals)
        refused = refused || text.startsWith(start);
    if (refused)
        m_stale.insert(MainForm->InputGrid->EditRow);
}

QString TestSoak::Check()
{
    TInputGrid *grid = MainForm->InputGrid;
    // 0 when nothing is being edited. Rows start at 1, so then no row is excused.
    const int editorRow = grid->IsEditing() ? grid->CurrentRow() : 0;
    const TColumn column = CurrentColumn();
    const QLocale locale;

    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        const QString &text = column[size_t(row - 1)];
        double value = 0;
        // For example "-5" or "abc" left in a row that is not being edited fails here, while "57"
        // passes.
        if (row != editorRow && !text.isEmpty() && !(TextToFloat(text, locale, &value) && value > 0))
            return QStringLiteral("row %1 holds %2, which the input check refuses").arg(row).arg(Quoted(text));
        const QString &seen = m_evaluated[size_t(row - 1)];
        // A row may differ from the evaluated column only when it is being edited, or when it is
        // empty and marked stale.
        if (text != seen && row != editorRow && !(text.isEmpty() && m_stale.contains(row)))
            return QStringLiteral("row %1 changed from %2 to %3 without an evaluation")
                .arg(row)
                .arg(Quoted(seen), Quoted(text));
    }

    // Where the column differs from the evaluated one it is by text that is
    // being typed or a refused count's emptied cell; the panel then still
    // shows the evaluated column, as the operator last saw it evaluated.
    TSampleCounts evaluated;
    // The recorded texts are put back into a fresh column, so the evaluation does not depend on
    // the grid's current state.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        evaluated.SetCount(row, m_evaluated[size_t(row - 1)]);
    TInterceptResults results;
    TIntervalHistogram histogram;
    try {
        // Uses the same evaluation the program runs but with empty hooks, so the panel and
        // Evaluated are not touched.
        EvaluateCounts(m_evaluatedWith, evaluated, results, histogram, TEvaluationHooks{}, locale);
    } catch (const ECalculationError &e) {
        return QStringLiteral("the evaluated column does not evaluate again: ") + e.Message();
    }
    // Results are converted to text the same way the panel does, so the comparison is text against
    // text.
    const QStringList expected = Texts(ResultTexts(results, locale));
    const QStringList shown = ShownResults();
    if (shown != expected)
        return QStringLiteral("the panel shows [%1] where an evaluation gives [%2]")
            .arg(shown.join(QStringLiteral(" | ")), expected.join(QStringLiteral(" | ")));
    // The settings panel may change only through an accepted New.
    if (ShownSettings() != m_acceptedSettings)
        return QStringLiteral("the settings panel shows [%1], the accepted New gave [%2]")
            .arg(ShownSettings().join(QStringLiteral(" | ")), m_acceptedSettings.join(QStringLiteral(" | ")));

    // Matches anywhere in a text and ignores case, so "NaN", "Inf" and "infinity" all count.
    static const QRegularExpression notANumber(QStringLiteral("nan|inf"), QRegularExpression::CaseInsensitiveOption);
    // Covers the result panel, the settings, every graph status panel and the keypad count.
    QStringList onScreen = shown + ShownSettings();
    for (int panel = 0; panel < TGraphForm::PanelCount; ++panel)
        onScreen << GraphForm->StatusText(panel);
    onScreen << KeypadWindow()->CountEdit->text();
    for (const QString &text : std::as_const(onScreen)) {
        if (text.contains(notANumber))
            return QStringLiteral("the screen shows %1").arg(Quoted(text));
    }

    // The first text is the samples label. Once results show, Save, Print and Graph must all be
    // enabled.
    if (!shown.first().isEmpty()
        && !(MainForm->SaveBtn->isEnabled() && MainForm->PrintBtn->isEnabled() && MainForm->GraphBtn->isEnabled()))
        return QStringLiteral("results are shown but Save, Print or Graph is not available");
    return QString();
}

void TestSoak::micrographActions_data()
{
    // One seed per row. The row's seed also seeds the two images and the placement of fields.
    QTest::addColumn<quint64>("seed");

    QTest::newRow("seed 11") << quint64(11);
    QTest::newRow("seed 12") << quint64(12);
}

// VORB_SOAK_SEED and VORB_SOAK_ACTIONS work here as in randomActions.
void TestSoak::micrographActions()
{
    QFETCH(quint64, seed);
    bool ok = false;
    const quint64 forcedSeed = qEnvironmentVariable("VORB_SOAK_SEED").toULongLong(&ok);
    if (ok)
        seed = forcedSeed;
    int actions = qEnvironmentVariableIntValue("VORB_SOAK_ACTIONS", &ok);
    if (!ok || actions <= 0)
        actions = DefaultActions;

    // The locale is fixed, so CheckFieldRows parses cells with "." as the decimal sign.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_random = std::make_unique<TRandom>(seed);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_log.clear();
    m_problem.clear();

    // Two micrographs, and a file that is none.
    QStringList images;
    for (int k = 0; k < 2; ++k) {
        TSynthParams params;
        params.Width = 640;
        params.Height = 480;
        // Mean grain diameters of 30 and 45 pixels, each image with its own seed.
        params.MeanGrainDiameter = 30 + 15 * k;
        params.Seed = seed + quint64(k);
        const TSynthMicrograph synth(params);
        images << m_dir->filePath(QStringLiteral("micrograph%1.png").arg(k));
        QVERIFY(synth.Image().save(images.constLast(), "png"));
    }
    // Has a .png name but holds text, so opening it must fail without harming the session.
    images << m_dir->filePath(QStringLiteral("notes.png"));
    QFile notes(images.constLast());
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not an image\n") > 0);
    notes.close();
    const QString fieldsPath = m_dir->filePath(QStringLiteral("fields.json"));

    // The message hook installed below does not pass messages on. The previous hook is only saved
    // for cleanup to restore.
    m_ui = std::make_unique<TUiHooks>();
    // Every question (marks would be lost) is answered at random.
    m_uiMessageHook = SetMessageDlgHook([this](const QString &text, TMsgKind, TMsgButtons buttons) {
        Log(QStringLiteral("  box: ") + text.left(80));
        // A box with OK only gets OK. Every other box is answered Yes or No at random.
        if (buttons == TMsgButtons::Ok)
            return TMsgResult::Ok;
        return m_random->Chance(50) ? TMsgResult::Yes : TMsgResult::No;
    });
    // New is accepted with the dialog's own defaults, and any other modal is accepted.
    m_ui->OnModal = [](QDialog &dialog) {
        if (&dialog == NewDlg) {
            NewMeasurementDialog()->OKBtnClick();
            dialog.setResult(NewMeasurementDialog()->Accepted ? QDialog::Accepted : QDialog::Rejected);
        } else {
            dialog.setResult(QDialog::Accepted);
        }
    };
    SessionInfo.StartTime = QDateTime();
    CreateWindows(nullptr, &m_suggest);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    // A measurement must exist before the Micrograph window can be used.
    QTest::mouseClick(MainForm->NewBtn, Qt::LeftButton);
    QVERIFY(NewMeasurementDialog()->Accepted);
    QTest::mouseClick(MainForm->MicrographBtn, Qt::LeftButton);
    QVERIFY(MicrographForm->isVisible());
    // Fields are placed from the run's seed too, not the system's generator,
    // so that a failing run replays; a stream of its own keeps the actions'
    // stream as it was.
    auto placements = std::make_shared<TRandom>(seed ^ 0x5EEDull);
    // Each call hands out the next number of the placement stream.
    MicrographForm->Session().NewSeed = [placements] { return placements->Next(); };
    // The baseline the first CheckFieldRows compares rows against.
    m_column = CurrentColumn();

    // Painting the kept fields takes most of a step once there are a few
    // dozen of them (see the report on long runs), so a long run may paint
    // the window every n-th step only; the invariant is checked after every
    // step regardless.
    int paintEvery = qEnvironmentVariableIntValue("VORB_SOAK_PAINT_EVERY", &ok);
    // Zero, negative or unset means painting after every step.
    if (!ok || paintEvery <= 0)
        paintEvery = 1;

    QElapsedTimer clock;
    clock.start();
    int kept = 0;
    for (m_step = 1; m_step <= actions; ++m_step) {
        // Turning updates back on repaints the whole window.
        MicrographForm->setUpdatesEnabled(m_step % paintEvery == 0);
        ActOnMicrograph(images, fieldsPath);
        QCoreApplication::processEvents();
        // The largest number of kept fields seen, for the summary line only.
        kept = std::max(kept, int(MicrographForm->Session().Fields().size()));
        // Long runs say how far they got, should a time limit end them.
        if (m_step % 1000 == 0)
            std::fprintf(stderr, "%d micrograph actions, %d fields kept, %lld ms\n", m_step,
                         int(MicrographForm->Session().Fields().size()), clock.elapsed());
        // m_problem outranks the row check, as in randomActions.
        const QString problem = m_problem.isEmpty() ? CheckFieldRows() : m_problem;
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "Micrograph soak, seed %llu: the actions up to the failure\n",
                         static_cast<unsigned long long>(seed));
            for (const QString &line : std::as_const(m_log))
                std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            QFAIL(qPrintable(QStringLiteral("after action %1 (replay with VORB_SOAK_SEED=%2 VORB_SOAK_ACTIONS=%3): %4")
                                 .arg(m_step)
                                 .arg(seed)
                                 .arg(m_step)
                                 .arg(problem)));
        }
    }
    // Updates are turned back on after the loop, so the window is left painting.
    MicrographForm->setUpdatesEnabled(true);
    qInfo("%d micrograph actions with seed %llu in %lld ms, painted every %d, at most %d fields kept at once",
          actions, static_cast<unsigned long long>(seed), clock.elapsed(), paintEvery, kept);
}

void TestSoak::ActOnMicrograph(const QStringList &images, const QString &fieldsPath)
{
    TMicrographForm *form = MicrographForm;
    TCountingSession &session = form->Session();
    // 110 values. 100..109 are the boundary and excluded-area actions; 0..99 are split below.
    const int roll = m_random->Below(110);
    // Out of 110: boundaries 3, exclude 4, remove an excluded area 3.
    if (roll >= 100) {
        // Without an image, points are drawn in a 640 by 480 frame. std::max keeps Below's
        // argument positive for an empty image.
        const QSize size = session.HasImage() ? session.Image().Size : QSize(640, 480);
        const QPointF at(m_random->Below(std::max(1, size.width())), m_random->Below(std::max(1, size.height())));
        if (roll < 103) {
            Log(QStringLiteral("B"));
            form->ShowBoundariesBtn->toggle();
        } else if (roll < 107) {
            // Sides of 0..199 pixels, so an area can have zero width or height.
            const QRectF area(at, QSizeF(m_random->Below(200), m_random->Below(200)));
            Log(QStringLiteral("exclude (%1, %2) %3 x %4").arg(at.x()).arg(at.y()).arg(area.width()).arg(area.height()));
            form->ExcludeArea(area);
        } else {
            Log(QStringLiteral("right-click to remove an excluded area at (%1, %2)").arg(at.x()).arg(at.y()));
            // The right-click removes an area only in exclude mode, so the mode is switched on
            // around it and off again.
            form->ExcludeAreaBtn->setChecked(true);
            form->ViewRightClick(at);
            form->ExcludeAreaBtn->setChecked(false);
        }
        // Nothing is ever proposed on an excluded area.
        for (const TMark &mark : session.Proposals())
            for (const QRectF &r : session.Exclusions() + session.Annotations())
                if (r.contains(mark.Pos))
                    m_problem = QStringLiteral("a proposal at (%1, %2) lies on an excluded area")
                                    .arg(mark.Pos.x())
                                    .arg(mark.Pos.y());
    } else if (roll < 4) {
        // One in three picks is the file that is not an image.
        const QString path = m_random->Pick(images);
        Log(QStringLiteral("open image %1").arg(QFileInfo(path).fileName()));
        form->OpenImage(path);
    } else if (roll < 9) {
        const double umPerPixel =
            m_random->Pick(QList<double>{2.5, 2.5, 2.0, 1.25, 0, -1, 1e300});
        Log(QStringLiteral("calibrate %1 um/px").arg(umPerPixel));
        form->SetCalibration(umPerPixel);
    } else if (roll < 45) {
        // Mostly on the pattern, sometimes anywhere.
        const QSize size = session.HasImage() ? session.Image().Size : QSize(640, 480);
        // Whole-pixel coordinates inside the image.
        QPointF at(m_random->Below(std::max(1, size.width())), m_random->Below(std::max(1, size.height())));
        // With 80% chance the point moves to the nearest spot on the current pattern.
        if (session.HasPattern() && m_random->Chance(80))
            at = NearestOnPattern(session.CurrentPattern(), at).Point;
        // No modifier is listed twice, so half of all clicks have no modifier.
        const Qt::KeyboardModifiers modifiers = m_random->Pick(
            QList<Qt::KeyboardModifiers>{Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier});
        Log(QStringLiteral("click (%1, %2) with %3").arg(at.x()).arg(at.y()).arg(int(modifiers)));
        form->ClickAt(at, modifiers);
    } else if (roll < 52) {
        Log(QStringLiteral("Suggest"));
        form->SuggestBtnClick();
    } else if (roll < 58) {
        Log(QStringLiteral("accept the proposals"));
        // Accepting changes the session directly, so the form is refreshed to show it.
        session.AcceptProposals();
        form->Refresh();
    } else if (roll < 66) {
        Log(QStringLiteral("Undo"));
        form->UndoBtnClick();
    } else if (roll < 68) {
        Log(QStringLiteral("Redo"));
        form->RedoBtnClick();
    } else if (roll < 70) {
        Log(QStringLiteral("Backspace"));
        form->BackspaceKey();
    } else if (roll < 86) {
        // Grid snapshot before Next, to find any row that Next changed without keeping a field.
        const TColumn before = CurrentColumn();
        const int fieldsBefore = int(session.Fields().size());
        Log(QStringLiteral("Next with %1 counted").arg(session.CurrentTotal()));
        form->NextBtnClick();
        const QVector<TField> &fields = session.Fields();
        // A kept field's row is the one row that may have changed.
        int row = 0;
        // The row stays 0 when Next kept no field; then no grid row may change at all.
        if (fields.size() == fieldsBefore + 1)
            row = fields.constLast().Row;
        for (int r = 1; r <= TSampleCounts::RowTotal; ++r) {
            if (r != row && SampleCounts().Count(r) != before[size_t(r - 1)])
                m_problem = QStringLiteral("Next changed row %1 (%2 to %3), not the field's row %4")
                                .arg(r)
                                .arg(before[size_t(r - 1)], SampleCounts().Count(r))
                                .arg(row);
        }
        // The grid after Next becomes the baseline for CheckFieldRows.
        m_column = CurrentColumn();
    } else if (roll < 93) {
        Log(QStringLiteral("save the fields"));
        form->SaveFields(fieldsPath);
    } else if (roll < 99) {
        Log(QStringLiteral("reopen the fields"));
        // Only reopened once a save has written the file.
        if (QFileInfo::exists(fieldsPath))
            form->OpenFields(fieldsPath);
    } else {
        // Now and then a new measurement, so that a long run does not spend
        // most of its steps on images and a grid that hold no more fields.
        Log(QStringLiteral("New"));
        QTest::mouseClick(MainForm->NewBtn, Qt::LeftButton);
        // Whatever the New leaves in the grid becomes the new baseline.
        m_column = CurrentColumn();
    }
}

QString TestSoak::CheckFieldRows() const
{
    QSet<int> rows;
    for (const TField &field : MicrographForm->Session().Fields()) {
        double total = 0;
        // A field's total is the sum of its marks' weights, so it can be a fraction.
        for (const TMark &mark : field.Marks)
            total += mark.Weight;
        double shown = 0;
        const QString cell = SampleCounts().Count(field.Row);
        // Parsed text and total must be exactly equal. A cell that does not parse fails too.
        if (!TextToFloat(cell, QLocale(), &shown) || shown != total)
            return QStringLiteral("row %1 holds \"%2\", its field's marks total %3").arg(field.Row).arg(cell).arg(total);
        rows.insert(field.Row);
    }
    for (int r = 1; r <= TSampleCounts::RowTotal; ++r) {
        // A row no field went into must match the grid after the last Next or New.
        if (!rows.contains(r) && SampleCounts().Count(r) != m_column[size_t(r - 1)])
            return QStringLiteral("row %1, which no field went into, changed from \"%2\" to \"%3\"")
                .arg(r)
                .arg(m_column[size_t(r - 1)], SampleCounts().Count(r));
    }
    return QString();
}

void TestSoak::unfinishedTyping_data()
{
    // Empty means row 1 starts empty.
    QTest::addColumn<QString>("before"); // the count row 1 held, checked and evaluated
    QTest::addColumn<QString>("typed");  // over it, in a freshly opened editor; "<Del>" rubs it out
    QTest::addColumn<QString>("then");   // "Esc" or "click its number"
    QTest::addColumn<QString>("after");  // row 1 once that is done

    // Esc puts back the text row 1 held before the editor opened.
    QTest::newRow("Esc after letters over a count") << "57" << "abc" << "Esc" << "57";
    QTest::newRow("Esc after a count in an empty cell") << "" << "61" << "Esc" << "";
    QTest::newRow("Esc after rubbing a count out") << "57" << "<Del>" << "Esc" << "57";
    // A click on the number leaves the editor open, so the typed text stays in the cell.
    QTest::newRow("click on its number after letters") << "57" << "abc" << "click its number" << "abc";
    QTest::newRow("click on its number after a count") << "" << "61" << "click its number" << "61";
}

// Each row opens an editor over row 1, types into it, then leaves with Esc or a click on the row's
// number.
void TestSoak::unfinishedTyping()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, then);
    QFETCH(QString, after);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_ui = std::make_unique<TUiHooks>();
    CreateWindows(nullptr, &m_suggest);
    MainForm->show();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    // New is accepted with the dialog's defaults.
    m_ui->OnModal = [](QDialog &dialog) {
        if (&dialog == NewDlg)
            NewMeasurementDialog()->OKBtnClick();
    };
    QTest::mouseClick(MainForm->NewBtn, Qt::LeftButton);
    QVERIFY(NewMeasurementDialog()->Accepted);
    TInputGrid *grid = MainForm->InputGrid;
    const QModelIndex count = grid->model()->index(0, TSampleCounts::CountColumn);
    const QModelIndex number = grid->model()->index(0, TSampleCounts::NumberColumn);
    // A count is typed, committed with Return, and Escape closes whatever editor follows. A click
    // on row 1's count then makes that row current without editing.
    if (!before.isEmpty()) {
        Type(before);
        Key(Qt::Key_Return);
        Key(Qt::Key_Escape);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(count).center());
    }
    QCOMPARE(grid->CurrentRow(), 1);
    QVERIFY(!grid->IsEditing());
    // The panel as it stands now. Nothing done below may change it.
    const QStringList results = ShownResults();
    // Cleared so that the final compare shows no message was raised by what follows.
    m_ui->Log.clear();

    if (typed == QLatin1String("<Del>"))
        Key(Qt::Key_Delete);
    else
        Type(typed);
    // Typing or Delete on a cell that is not being edited opens an editor.
    QVERIFY(grid->IsEditing());
    // The cell reports the editor's unfinished text while typing goes on.
    QCOMPARE(SampleCounts().Count(1), typed == QLatin1String("<Del>") ? QString() : typed);

    if (then == QLatin1String("Esc")) {
        Key(Qt::Key_Escape);
        QVERIFY(!grid->IsEditing());
        QVERIFY(!MainForm->InputGrid->EditPending);
        // Nothing is left to check when the cursor moves on.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(4, TSampleCounts::CountColumn)).center());
        QCOMPARE(grid->CurrentRow(), 5);
    } else {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(number).center());
        // The editor stays open with the focus, so typing goes on in it.
        QTRY_VERIFY(grid->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != grid);
        QVERIFY(grid->IsEditing());
        QVERIFY(MainForm->InputGrid->EditPending);
        QCOMPARE(grid->CurrentRow(), 1);
        Type(QStringLiteral("9"));
        // The 9 goes on the end of the editor's text, so "abc" becomes "abc9".
        after += QLatin1Char('9');
    }
    QCOMPARE(SampleCounts().Count(1), after);
    QCOMPARE(m_ui->Log, QStringList{});
    // No evaluation ran, so the panel is unchanged.
    QCOMPARE(ShownResults(), results);
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
