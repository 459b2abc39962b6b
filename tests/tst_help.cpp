// The user manual and its window: every window's F1 lands on a section the
// manual has, Help opens it at the start, the search finds and counts, and
// a missing manual falls back to the old message with the manual's place.

#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/graphform.h"
#include "dialogs/helpform.h"
#include "dialogs/keypadform.h"
#include "dialogs/micrographform.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "platform/programfiles.h"
#include "tests/uihooks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include <memory>

namespace {

// Compared character for character with the text the user is shown when the manual cannot be
// loaded, with a blank line and the manual's path following it.
const QString OldMessage = QStringLiteral("Help is not yet availble for this program.  An\n"
                                          "extensive help file will be available in\n"
                                          "next revision.");

// Gives null while MainForm is unset, so a call before CreateWindows or after DestroyWindows never
// reaches ManualWindow.
THelpForm *Help()
{
    return MainForm ? ManualWindow() : nullptr;
}

// The heading block that carries this anchor.
QTextBlock SectionBlock(const QTextDocument *document, const QString &anchor)
{
    // Walks every block and every fragment in it, so an anchor set on any run of a heading is
    // found. The first block carrying the name wins.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(anchor))
                return block;
        }
    }
    // An invalid block means no fragment carries the anchor, so callers check isValid before
    // laying it out.
    return QTextBlock();
}

// Reads the manual from the path built into the test, not from where the program looks at run
// time.
QString ReadManual()
{
    // A file that can't be opened gives an empty string, which manualIsWhole reports as a failure.
    QFile file(QStringLiteral(VORB_MANUAL_SOURCE));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Each test runs on a fresh set of windows built in init and destroyed in cleanup. What the
// program tells the user is read back from m_ui's Messages list.
class TestHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void manualIsWhole();
    void everyWindowHasItsSection();
    void f1OpensTheWindowsSection_data();
    void f1OpensTheWindowsSection();
    void helpButtonOpensTheStart();
    void contentsLeadToTheirSections();
    void search_data();
    void search();
    void missingManualGivesTheOldMessageAndWhere_data();
    void missingManualGivesTheOldMessageAndWhere();

private:
    // Made before the windows and reset after they are gone, so it outlives every window that
    // reports through it.
    std::unique_ptr<TUiHooks> m_ui;
};

void TestHelp::initTestCase()
{
    // Without this, hiding the last visible window, as Esc on the manual or shown->hide() do,
    // would end the application mid-run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestHelp::init()
{
    m_ui = std::make_unique<TUiHooks>();
    CreateWindows();
    // Made when first asked for: its search box's icon loads every image
    // format plugin.
    QVERIFY(!MainForm->findChild<THelpForm *>());
    // Asking for it here is what creates it, so every test starts with the manual window in place
    // but not yet shown.
    QVERIFY(Help());
}

void TestHelp::cleanup()
{
    // Windows go first, while the hooks they may report through still exist.
    DestroyWindows();
    m_ui.reset();
}

// The manual as a file: every picture it shows lies beside it, every link
// inside it leads to an anchor it has, and no anchor is given twice.
void TestHelp::manualIsWhole()
{
    const QString html = ReadManual();
    QVERIFY(!html.isEmpty());
    const QDir folder = QFileInfo(QStringLiteral(VORB_MANUAL_SOURCE)).dir();

    QStringList ids;
    // Only double-quoted id attributes are seen. A duplicate fails with the repeated id as the
    // message.
    for (const QRegularExpressionMatch &match : QRegularExpression(QStringLiteral("id=\"([^\"]+)\"")).globalMatch(html)) {
        QVERIFY2(!ids.contains(match.captured(1)), qPrintable(match.captured(1)));
        ids << match.captured(1);
    }
    int links = 0;
    // Only links into the manual itself, those starting with '#', are checked. Each must name an
    // id collected above.
    for (const QRegularExpressionMatch &match : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
        QVERIFY2(ids.contains(match.captured(1)), qPrintable(QStringLiteral("#") + match.captured(1)));
        ++links;
    }
    // More than ten links, so a manual stripped of its cross references fails.
    QVERIFY(links > 10);
    int pictures = 0;
    for (const QRegularExpressionMatch &match : QRegularExpression(QStringLiteral("src=\"([^\"]+)\"")).globalMatch(html)) {
        // QDir::exists resolves a relative name against the manual's own folder, so "images/a.png"
        // must lie beside the manual.
        QVERIFY2(folder.exists(match.captured(1)), qPrintable(match.captured(1)));
        ++pictures;
    }
    QVERIFY(pictures > 0);
}

void TestHelp::everyWindowHasItsSection()
{
    QString error;
    // The load error, if any, becomes the failure message.
    QVERIFY2(Help()->LoadManual(&error), qPrintable(error));
    const QStringList sections = Help()->Sections();
    // WarningDlg and GraphForm are used as objects; the others come from functions. The manual
    // window is included, so its own F1 needs a section too.
    for (const QWidget *window : std::initializer_list<const QWidget *>{MainForm, NewMeasurementDialog(), AboutBox(), WarningDlg,
                                                                        KeypadWindow(), GraphForm, MicrographWindow(), Help()}) {
        const QString section = WindowHelpSection(window);
        QVERIFY2(!section.isEmpty(), qPrintable(window->windowTitle()));
        QVERIFY2(sections.contains(section), qPrintable(section));
    }
    // And the topics the manual must cover have their own sections.
    for (const char *topic : {"intercept-method", "planimetric-method", "statistics", "suggest", "suggest-limits",
                              "files", "vorb-cli", "formulas", "worked-example"})
        QVERIFY2(sections.contains(QLatin1String(topic)), topic);
}

void TestHelp::f1OpensTheWindowsSection_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name : {"main", "new", "keypad", "graph", "micrograph", "warning", "about"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestHelp::f1OpensTheWindowsSection()
{
    QFETCH(QString, window);
    // A name matching no earlier test falls through to the About box, which is how the "about" row
    // reaches it.
    QWidget *shown = window == QLatin1String("main")         ? static_cast<QWidget *>(MainForm)
                     : window == QLatin1String("new")        ? static_cast<QWidget *>(NewMeasurementDialog())
                     : window == QLatin1String("keypad")     ? static_cast<QWidget *>(KeypadWindow())
                     : window == QLatin1String("graph")      ? static_cast<QWidget *>(GraphForm)
                     : window == QLatin1String("micrograph") ? static_cast<QWidget *>(MicrographWindow())
                     : window == QLatin1String("warning")    ? static_cast<QWidget *>(WarningDlg)
                                                             : static_cast<QWidget *>(AboutBox());
    // The dialogs are shown without their modal loop, which no test runs.
    shown->show();
    shown->activateWindow();
    // F1 is sent to the window itself, so it must be active for the key to be handled as a user's
    // would be.
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QTest::keyClick(shown, Qt::Key_F1);

    THelpForm *help = Help();
    QVERIFY(help->isVisible());
    // No message means the manual loaded rather than the fallback text being shown.
    QVERIFY(m_ui->Messages.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(help));
    const QString section = WindowHelpSection(shown);
    const QTextBlock heading = SectionBlock(help->HelpBrowser->document(), section);
    QVERIFY2(heading.isValid(), qPrintable(section));
    // The section's heading is in view, at the top unless the manual ends
    // before a whole page follows it.
    const QRectF where = help->HelpBrowser->document()->documentLayout()->blockBoundingRect(heading);
    const int scrolled = help->HelpBrowser->verticalScrollBar()->value();
    const int page = help->HelpBrowser->viewport()->height();
    // The -1 allows for rounding between the layout's real coordinates and the integer scroll
    // value. For example, a heading at 1200.4 with the view scrolled to 1200 gives 0.4, which
    // passes.
    QVERIFY2(where.top() - scrolled >= -1 && where.bottom() - scrolled <= page,
             qPrintable(QStringLiteral("%1 at %2, view from %3").arg(section).arg(where.top()).arg(scrolled)));
    // Either the view moved, or the heading already sits on the first page and no scrolling was
    // needed.
    QVERIFY(scrolled > 0 || where.top() < page);
    // The contents tree follows the jump, and its current entry is the heading's text without
    // surrounding blanks.
    QCOMPARE(help->ContentsTree->currentItem()->text(0), heading.text().trimmed());
    shown->hide();
}

void TestHelp::helpButtonOpensTheStart()
{
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    // Alt+H reaches the main form's Help through the keyboard, as a user would.
    QTest::keyClick(MainForm, Qt::Key_H, Qt::AltModifier);
    THelpForm *help = Help();
    // QTRY_VERIFY waits, since the window may become visible only after queued events run.
    QTRY_VERIFY(help->isVisible());
    QVERIFY(m_ui->Messages.isEmpty());
    QCOMPARE(help->HelpBrowser->verticalScrollBar()->value(), 0);
    QVERIFY(help->HelpBrowser->toPlainText().startsWith(QStringLiteral("Vorb's Method - User Manual")));
    // Esc puts it away again.
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help, Qt::Key_Escape);
    QVERIFY(!help->isVisible());
}

void TestHelp::contentsLeadToTheirSections()
{
    MainForm->HelpBtnClick();
    THelpForm *help = Help();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QTreeWidget *tree = help->ContentsTree;
    // At least ten top-level entries, one per chapter.
    QVERIFY(tree->topLevelItemCount() >= 10);
    QTreeWidgetItem *item = tree->findItems(QStringLiteral("What Suggest cannot see"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(item);
    QVERIFY(item->parent()); // a section of the Micrograph chapter
    QCOMPARE(help->HelpBrowser->verticalScrollBar()->value(), 0);
    // Scrolling first puts the item's rectangle inside the viewport, so the click lands on it.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    const QTextBlock heading = SectionBlock(help->HelpBrowser->document(), QStringLiteral("suggest-limits"));
    const QRectF where = help->HelpBrowser->document()->documentLayout()->blockBoundingRect(heading);
    QVERIFY(help->HelpBrowser->verticalScrollBar()->value() > 0);
    // The heading is within 2 pixels of the top, unless the view is already at its end because the
    // section lies too near the manual's close to reach the top.
    QVERIFY(std::abs(where.top() - help->HelpBrowser->verticalScrollBar()->value()) <= 2
            || help->HelpBrowser->verticalScrollBar()->value() == help->HelpBrowser->verticalScrollBar()->maximum());
}

void TestHelp::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");

    QTest::newRow("a word of many places") << "Suggest" << true;
    QTest::newRow("any case") << "SUGGEST" << true;
    QTest::newRow("one place") << "Shift+F3 to the one before" << true;
    QTest::newRow("nowhere") << "zirconium carbide" << false;
}

void TestHelp::search()
{
    QFETCH(QString, text);
    QFETCH(bool, found);

    MainForm->HelpBtnClick();
    THelpForm *help = Help();
    QTest::keyClicks(help->SearchEdit, text);

    // The count said is the count there is.
    int places = 0;
    // QTextDocument::find with no flags ignores case, so "SUGGEST" counts the same places as
    // "Suggest". Each search starts after the previous match.
    for (QTextCursor at = help->HelpBrowser->document()->find(text); !at.isNull();
         at = help->HelpBrowser->document()->find(text, at))
        ++places;
    // MatchCount must agree with this count, made independently of the form.
    QCOMPARE(help->MatchCount(), places);
    QCOMPARE(places > 0, found);
    // Wording: "Not found" for none, "1 place" for one, "N places" otherwise.
    QCOMPARE(help->SearchLabel->text(), !found     ? QStringLiteral("Not found")
                                        : places == 1 ? QStringLiteral("1 place")
                                                      : QStringLiteral("%1 places").arg(places));
    // One highlight per match.
    QCOMPARE(help->HelpBrowser->extraSelections().size(), places);

    // Return selects the first match. When nothing matches, the cursor holds no selection.
    QTest::keyClick(help->SearchEdit, Qt::Key_Return);
    const QTextCursor first = help->HelpBrowser->textCursor();
    QCOMPARE(first.hasSelection(), found);
    if (!found)
        return;
    // Compared in lower case because the match keeps the manual's own case.
    QCOMPARE(first.selectedText().toLower(), text.toLower());
    // Round every place and back to the first.
    for (int i = 1; i <= places; ++i)
        QVERIFY(help->FindNext());
    QCOMPARE(help->HelpBrowser->textCursor().selectionStart(), first.selectionStart());
    // Emptied, the search says nothing and marks nothing.
    help->SearchEdit->clear();
    QCOMPARE(help->SearchLabel->text(), QString());
    QVERIFY(help->HelpBrowser->extraSelections().isEmpty());
}

void TestHelp::missingManualGivesTheOldMessageAndWhere_data()
{
    // Empty content writes nothing, so not even the manual folder exists.
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("no manual") << QByteArray();
    // A file is there, but its content is not a manual.
    QTest::newRow("not a manual") << QByteArray("\x89PNG\r\n\x1a\n not a manual at all");
}

void TestHelp::missingManualGivesTheOldMessageAndWhere()
{
    QFETCH(QByteArray, content);

    // The folder and anything written in it are removed when dir leaves scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manual/index.html"));
    if (!content.isEmpty()) {
        // The subfolder has to be made before the file inside it can be opened for writing.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("manual")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Points the manual window at the temporary path instead of the installed manual.
    Help()->SetManualFile(path);
    MainForm->HelpBtn->click();
    // Exactly one message, so the failure is reported once, not repeated by each step that tries
    // to load.
    QCOMPARE(m_ui->Messages.size(), 1);
    QCOMPARE(m_ui->Messages.at(0).Text,
             OldMessage + QStringLiteral("\n\nThe user manual should be here:\n") + QDir::toNativeSeparators(path));
    QCOMPARE(m_ui->Messages.at(0).Kind, TMsgKind::Information);
    QVERIFY(!Help()->isVisible());
    // F1 tells the same.
    MainForm->show();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(MainForm, Qt::Key_F1);
    // The second message is appended after the first, and its text is identical to it.
    QCOMPARE(m_ui->Messages.size(), 2);
    QCOMPARE(m_ui->Messages.at(1).Text, m_ui->Messages.at(0).Text);
}

// QTEST_MAIN provides main, which builds the QApplication and runs every slot in TestHelp.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
