/*
 * Shows an HTML manual in a text browser beside a two-level contents tree, under a search row.
 * SetManualFile only records the path and clears the loaded flag. LoadManual then checks, reads
 * and displays the file, builds the tree from its h2 and h3 headings and reapplies the current
 * search. Sections and ShowSection walk that tree, so they find nothing until a load succeeds.
 * Typing in the search field marks and counts every match at once, and FindNext steps the
 * browser's cursor from match to match, wrapping at either end.
 */
#include "dialogs/helpform.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// The manual is a few hundred kilobytes; anything far beyond that is not
// ours, and reading it would only stall the window.
constexpr qint64 ManualSizeLimit = 4 * 1024 * 1024;
// Item data role under which each contents entry stores its heading's anchor; BuildContents writes
// it, and Sections, ShowSection and the click handler read it back.
constexpr int AnchorRole = Qt::UserRole;

// The anchor a heading carries: <h2 id="..."> as the manual writes them.
QString BlockAnchor(const QTextBlock &block)
{
    // Walks the block's fragments and returns the first anchor name found; a heading with no
    // anchor gives an empty string, and BuildContents then leaves it out of the tree.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QStringList names = it.fragment().charFormat().anchorNames();
        if (!names.isEmpty())
            return names.first();
    }
    return QString();
}

} // namespace

// Builds and wires the widgets. Enter, the button and the FindNext shortcut search forward,
// FindPrevious searches backward, and the Find shortcut moves focus to the field with its text
// selected. Nothing is loaded here; the manual waits for LoadManual.
THelpForm::THelpForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Vorb's Method - Help"));

    ContentsTree = new QTreeWidget;
    ContentsTree->setObjectName(QStringLiteral("ContentsTree"));
    ContentsTree->setHeaderHidden(true);
    ContentsTree->setColumnCount(1);
    ContentsTree->setRootIsDecorated(true);

    SearchEdit = new QLineEdit;
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("Search the manual"));
    SearchEdit->setClearButtonEnabled(true);
    auto *searchLabel = new QLabel(QStringLiteral("&Search:"));
    searchLabel->setBuddy(SearchEdit);
    FindBtn = new QPushButton(QStringLiteral("&Find Next"));
    FindBtn->setToolTip(QStringLiteral("Enter or F3; Shift+F3 finds the one before"));
    SearchLabel = new QLabel;
    SearchLabel->setObjectName(QStringLiteral("SearchLabel"));

    HelpBrowser = new QTextBrowser;
    HelpBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links that lead outside the manual open in the system's browser instead of replacing the
    // manual in this view.
    HelpBrowser->setOpenExternalLinks(true);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchEdit, 1);
    searchRow->addWidget(FindBtn);
    searchRow->addWidget(SearchLabel);

    auto *splitter = new QSplitter;
    splitter->addWidget(ContentsTree);
    splitter->addWidget(HelpBrowser);
    // The browser takes all extra width when the window grows; the contents pane starts at 240
    // pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 620});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(searchRow);
    layout->addWidget(splitter, 1);
    resize(880, 640);

    connect(ContentsTree, &QTreeWidget::itemClicked, this, &THelpForm::ContentsTreeItemClick);
    connect(ContentsTree, &QTreeWidget::itemActivated, this, &THelpForm::ContentsTreeItemClick);
    // Each keystroke reruns the full marking pass over the document, so the count always matches
    // the field.
    connect(SearchEdit, &QLineEdit::textChanged, this, &THelpForm::SearchEditChange);
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(FindBtn, &QPushButton::clicked, this, [this] { FindNext(); });
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        SearchEdit->setFocus(Qt::ShortcutFocusReason);
        SearchEdit->selectAll();
    });
    auto *next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, [this] { FindNext(); });
    auto *previous = new QShortcut(QKeySequence::FindPrevious, this);
    connect(previous, &QShortcut::activated, this, [this] { FindNext(true); });
}

void THelpForm::SetManualFile(const QString &path)
{
    // Setting the same path again keeps a loaded manual; a new path only marks it unread, and the
    // next LoadManual reads it.
    if (path == m_manualFile)
        return;
    m_manualFile = path;
    m_loaded = false;
}

bool THelpForm::LoadManual(QString *error)
{
    // Once loaded, later calls return at once without touching the file or error; only
    // SetManualFile with another path undoes this.
    if (m_loaded)
        return true;
    const QFileInfo info(m_manualFile);
    // error must point to a string, because every failure below writes its reason through it
    // without a null check.
    if (m_manualFile.isEmpty() || !info.isFile()) {
        *error = QStringLiteral("The manual \"%1\" does not exist.").arg(m_manualFile);
        return false;
    }
    // The size is checked before opening, so an oversized file is refused without reading any of
    // it.
    if (info.size() > ManualSizeLimit) {
        *error = QStringLiteral("The manual \"%1\" is larger than a manual can be.").arg(m_manualFile);
        return false;
    }
    QFile file(m_manualFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The manual \"%1\" cannot be read: %2").arg(m_manualFile, file.errorString());
        return false;
    }
    // At most the limit is read, even if the file grew after the size check. These bytes serve
    // only this test, since the browser loads the file itself from its URL.
    const QByteArray text = file.read(ManualSizeLimit);
    if (!text.contains("<html") && !text.contains("<HTML")) {
        *error = QStringLiteral("The file \"%1\" is not the manual.").arg(m_manualFile);
        return false;
    }
    // Through the file's own address, so its pictures and the links
    // between its sections resolve beside it.
    HelpBrowser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    // The tree is built from the document now in the browser, so this must follow setSource, and
    // m_loaded is set only after it.
    BuildContents();
    m_loaded = true;
    // Text typed before loading was searched in the old or empty document; this pass marks it in
    // the new one.
    SearchEditChange(SearchEdit->text());
    return true;
}

void THelpForm::BuildContents()
{
    // Clears the tree of any earlier manual before rebuilding.
    ContentsTree->clear();
    // Level 1 is the manual's title; its chapters (h2) and their sections
    // (h3) make the tree.
    QTreeWidgetItem *chapter = nullptr;
    for (QTextBlock block = HelpBrowser->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        // Only levels 2 and 3 are kept; ordinary paragraphs report heading level 0.
        if (level < 2 || level > 3)
            continue;
        const QString anchor = BlockAnchor(block);
        if (anchor.isEmpty())
            continue;
        QTreeWidgetItem *item = nullptr;
        // A level-3 heading before any chapter becomes a top-level entry and then serves as the
        // chapter for the level-3 headings after it.
        if (level == 2 || !chapter) {
            item = new QTreeWidgetItem(ContentsTree);
            chapter = item;
        } else {
            item = new QTreeWidgetItem(chapter);
        }
        item->setText(0, block.text().trimmed());
        item->setToolTip(0, item->text(0));
        item->setData(0, AnchorRole, anchor);
    }
}

QStringList THelpForm::Sections() const
{
    QStringList anchors;
    // Depth-first walk with an explicit stack. Children are pushed last-first, so they pop in
    // display order: chapters A (sections a1, a2) and B yield A, a1, a2, B.
    std::vector<const QTreeWidgetItem *> stack;
    for (int i = ContentsTree->topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(ContentsTree->topLevelItem(i));
    while (!stack.empty()) {
        const QTreeWidgetItem *item = stack.back();
        stack.pop_back();
        anchors << item->data(0, AnchorRole).toString();
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.push_back(item->child(i));
    }
    return anchors;
}

void THelpForm::ShowSection(const QString &anchor)
{
    // The anchor counts only if it is in the loaded tree. Before loading, every anchor is unknown,
    // so the view returns to the top with no entry selected.
    if (anchor.isEmpty() || !Sections().contains(anchor)) {
        HelpBrowser->verticalScrollBar()->setValue(0);
        ContentsTree->setCurrentItem(nullptr);
        return;
    }
    HelpBrowser->scrollToAnchor(anchor);
    // The contents follow, so the reader sees where in the manual this is.
    QTreeWidgetItemIterator it(ContentsTree);
    // Linear search over all entries; the first one carrying this anchor is selected and scrolled
    // into view.
    for (; *it; ++it) {
        if ((*it)->data(0, AnchorRole).toString() == anchor) {
            ContentsTree->setCurrentItem(*it);
            ContentsTree->scrollToItem(*it);
            break;
        }
    }
}

void THelpForm::ContentsTreeItemClick(QTreeWidgetItem *item)
{
    // Scrolls only; the tree's own selection already marks the clicked entry.
    if (item)
        HelpBrowser->scrollToAnchor(item->data(0, AnchorRole).toString());
}

void THelpForm::SearchEditChange(const QString &text)
{
    // Every place is marked at once, so the reader sees where they are
    // while stepping through them.
    QList<QTextEdit::ExtraSelection> marks;
    // The count is rebuilt from scratch on each pass; an empty text leaves no marks and clears the
    // label.
    m_matches = 0;
    if (!text.isEmpty()) {
        QTextDocument *document = HelpBrowser->document();
        QTextCharFormat mark;
        mark.setBackground(QColor(255, 235, 120));
        // Each search starts from the previous hit's cursor, so matches do not overlap, and the
        // loop ends when find returns a null cursor. With default flags the search ignores case.
        for (QTextCursor found = document->find(text); !found.isNull(); found = document->find(text, found)) {
            marks.append(QTextEdit::ExtraSelection{found, mark});
            ++m_matches;
        }
    }
    // Replacing the extra selections also drops the previous search's marks.
    HelpBrowser->setExtraSelections(marks);
    ShowMatches();
}

void THelpForm::ShowMatches()
{
    if (SearchEdit->text().isEmpty())
        SearchLabel->clear();
    else if (m_matches == 0)
        SearchLabel->setText(QStringLiteral("Not found"));
    else if (m_matches == 1)
        SearchLabel->setText(QStringLiteral("1 place"));
    else
        SearchLabel->setText(QStringLiteral("%1 places").arg(m_matches));
}

bool THelpForm::FindNext(bool backward)
{
    const QString text = SearchEdit->text();
    // m_matches comes from the last marking pass, so absent text fails here without moving the
    // cursor.
    if (text.isEmpty() || m_matches == 0)
        return false;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // Searches from the browser's current cursor, which the previous find left on its match, so
    // repeated calls step through the matches.
    if (HelpBrowser->find(text, flags))
        return true;
    // Round the end: from the other end once more.
    QTextCursor cursor = HelpBrowser->textCursor();
    // Moving the cursor to the start, or to the end when going backward, and searching once more
    // wraps around the document.
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    HelpBrowser->setTextCursor(cursor);
    return HelpBrowser->find(text, flags);
}

void THelpForm::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the window; every other key goes to the base class.
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
