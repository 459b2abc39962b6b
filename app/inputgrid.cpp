#include "app/inputgrid.h"

#include "core/countcheck.h"
#include "core/defs.h"
#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/warningdlg.h"
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include <exception>

namespace {

constexpr int CellWidth = 55;
constexpr int CellHeight = 20;
constexpr int LastRow = TSampleCounts::RowTotal;

bool IsEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

// Opens a plain line editor on a count cell and mirrors every keystroke into
// the column at once. Enter is taken away from the stock delegate, which would
// commit through the event queue; the grid handles it in its own order.
class TInputGridDelegate : public QStyledItemDelegate
{
public:
    explicit TInputGridDelegate(TInputGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        // The edit starts when the editor opens, before any key reaches it.
        m_grid->InputGridGetEditMask();
        m_textBeforeEdit = index.data(Qt::EditRole).toString();
        m_rowBeforeEdit = index.row() + 1;
        QAbstractItemModel *model = m_grid->model();
        const QPersistentModelIndex cell(index);
        QObject::connect(editor, &QLineEdit::textChanged, m_grid, [model, cell](const QString &text) {
            if (cell.isValid())
                model->setData(cell, text, Qt::EditRole);
        });
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Setting the same text again would throw the cursor to the end while
        // the operator types in the middle of the count.
        if (line->text() != text)
            line->setText(text);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == TSampleCounts::NumberColumn)
            option->backgroundBrush = option->palette.button();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_grid->m_focusOutReason = static_cast<QFocusEvent *>(event)->reason();
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (IsEnterKey(key)) {
                m_grid->HandleEnter();
                return true;
            }
            // Esc takes back what was typed: the cell returns to the text it
            // held when the editor opened, which was checked when it was
            // entered. The typed text would otherwise stay in the column
            // unchecked once the editor has gone.
            if (key->key() == Qt::Key_Escape && m_grid->IsEditing()) {
                SampleCounts().SetCount(m_grid->EditRow, m_textBeforeEdit);
                m_grid->EditPending = false;
            }
            // Tab leaves the grid like any other control instead of walking
            // into the fixed column.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                return false;
            // Alt with a letter that no button answers is not typing: the
            // letter would otherwise land in the count. (AltGr, which types
            // characters on many keyboards, does not come as Alt alone.)
            if ((key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::AltModifier
                && !key->text().isEmpty())
                return true;
            if (!key->text().isEmpty())
                m_grid->InputGridKeyPress(key->text().at(0));
        } else if (event->type() == QEvent::FocusOut && m_grid->m_checking > 0) {
            // A box raised by the check takes the focus for a moment; the
            // editor stays so that typing goes on where it was.
            return false;
        } else if (event->type() == QEvent::FocusOut && QApplication::focusWidget() == m_grid
                   && IsOpenEditor(object)) {
            // A click on the row being typed in (its sample number, say)
            // gives the focus to the grid without moving the cursor. Closing
            // the editor then would leave the typed text in the cell with no
            // check; the typing is not over, so the editor stays and takes
            // the focus back. A click on another row checks the count as it
            // moves the cursor, and closes the editor then.
            QPointer<QWidget> editor = static_cast<QWidget *>(object);
            QMetaObject::invokeMethod(
                m_grid,
                [this, editor] {
                    if (editor && IsOpenEditor(editor))
                        editor->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
            return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

public:
    // The row's count differs from what it held when the last editor opened
    // on it (or no editor opened on that row).
    bool Changed(int row) const
    {
        return row != m_rowBeforeEdit || SampleCounts().Count(row) != m_textBeforeEdit;
    }

private:
    bool IsOpenEditor(const QObject *object) const
    {
        return m_grid->IsEditing() && m_grid->indexWidget(m_grid->currentIndex()) == object;
    }

    TInputGrid *m_grid;
    mutable QString m_textBeforeEdit;
    mutable int m_rowBeforeEdit = 0;
};

// The column header at the size SetupGrid fixes. Qt's own size hint would
// measure each section's text in bold, loading a bold font just for that.
class TInputGridHeader : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;
    QSize sizeHint() const override { return QSize(length(), height()); }
};

// Raises the grid's cell selection before the operator moves the cursor, and
// keeps the cursor in the count column: the sample number column is fixed.
class TGridSelectionModel : public QItemSelectionModel
{
public:
    TGridSelectionModel(QAbstractItemModel *model, TInputGrid *grid)
        : QItemSelectionModel(model, grid)
        , m_grid(grid)
    {
    }

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        QModelIndex target = index;
        if (target.isValid() && target.column() != TSampleCounts::CountColumn)
            target = model()->index(target.row(), TSampleCounts::CountColumn);
        if (target.isValid() && target != currentIndex() && !m_grid->m_programMove)
            m_grid->InputGridSelectCell(target.row() + 1);
        QItemSelectionModel::setCurrentIndex(target, command);
    }

private:
    TInputGrid *m_grid;
};

TInputGrid::TInputGrid(QWidget *parent)
    : QTableView(parent)
{
    // Hidden before the model arrives: a shown row header would measure all
    // 100 sample numbers for its width, only to be hidden by SetupGrid.
    verticalHeader()->hide();
    setHorizontalHeader(new TInputGridHeader(Qt::Horizontal, this));
    setModel(&SampleCounts());
    QItemSelectionModel *stock = selectionModel();
    setSelectionModel(new TGridSelectionModel(model(), this));
    delete stock;
    m_delegate = new TInputGridDelegate(this);
    setItemDelegate(m_delegate);
    connect(qApp, &QApplication::focusChanged, this, &TInputGrid::FocusChanged);
}

TInputGrid::~TInputGrid()
{
    // Tearing the widget down moves the focus out of the grid; by then the
    // grid is half destroyed and must not check a count any more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TInputGrid::SetupGrid()
{
    // The model already carries the header texts and the sample numbers;
    // what is left is the look of a fixed-size counting sheet.
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultSectionSize(CellWidth);
    horizontalHeader()->setFixedHeight(CellHeight);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(CellHeight);
    verticalHeader()->setDefaultSectionSize(CellHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false);
    // Nothing can be counted before a measurement has been started.
    setEnabled(false);
    ClearGrid();
}

void TInputGrid::ClearGrid()
{
    CloseOpenEditor();
    SampleCounts().Clear();
    MoveTo(1);
    EditRow = 1;
}

void TInputGrid::EnterCount(double value)
{
    SettlePendingEdit();
    EditPending = false;
    EditRow = CurrentRow();
    SampleCounts().SetCount(EditRow, FormatGeneral(value));
    ProcessInput();
    while (!SampleCounts().Count(CurrentRow()).isEmpty() && CurrentRow() < LastRow)
        MoveTo(CurrentRow() + 1);
}

int TInputGrid::FirstEmptyRow() const
{
    for (int row = 1; row <= LastRow; ++row)
        if (SampleCounts().Count(row).isEmpty())
            return row;
    return 0;
}

int TInputGrid::EnterCountInEmptyRow(double value)
{
    // A count being typed is settled first: it may fill the row that
    // looked empty.
    SettlePendingEdit();
    const int row = FirstEmptyRow();
    if (row == 0)
        return 0;
    CloseOpenEditor();
    MoveTo(row);
    EnterCount(value);
    return SampleCounts().Count(row).isEmpty() ? 0 : row;
}

void TInputGrid::MoveToFirstEmptyRow()
{
    CloseOpenEditor();
    const int row = FirstEmptyRow();
    MoveTo(row > 0 ? row : LastRow);
    EditRow = CurrentRow();
}

void TInputGrid::InputGridGetEditMask()
{
    EditPending = true;
    EditRow = CurrentRow();
}

void TInputGrid::InputGridKeyPress(QChar key)
{
    if (key != QLatin1Char('\r') || !EditPending)
        return;
    ProcessInput();
    if (CurrentRow() < LastRow)
        MoveTo(CurrentRow() + 1);
}

void TInputGrid::InputGridSelectCell(int row)
{
    Q_UNUSED(row);
    if (EditPending)
        ProcessInput();
}

void TInputGrid::InputGridEnter()
{
    // Focus can come back after an edit has already started on the next row
    // (a window manager returns it late after a box); that edit stays pending.
    if (!IsEditing())
        EditPending = false;
}

void TInputGrid::InputGridExit()
{
    SettlePendingEdit();
    EditPending = false;
}

void TInputGrid::ProcessInput()
{
    // Settled in every case, also when a fault below goes on up.
    struct TSettle
    {
        TInputGrid *Grid;
        ~TSettle()
        {
            Grid->EditPending = false;
            --Grid->m_checking;
        }
    } settle{this};
    ++m_checking;
    const QString text = SampleCounts().Count(EditRow);
    // Only the evaluation's own failure is the operator's to hear about;
    // anything else (the panels' or the graph's refresh failing, memory
    // running out) is a fault of the program and goes on up unrenamed.
    if (text.isEmpty()) {
        // A removed count stops being a sample. A failure here has no check
        // of its own to blame, so it is shown with its own message.
        try {
            EvaluateCounts();
        } catch (const ECalculationError &e) {
            MessageDlg(e.Message(), TMsgKind::Error);
        }
        return;
    }
    const TCountCheck check = CheckCount(text, QLocale());
    switch (check.Verdict) {
    case TCountVerdict::NotANumber:
        ReportNotANumber();
        break;
    case TCountVerdict::ConversionError:
        ReportConversionError();
        break;
    case TCountVerdict::Accepted:
    case TCountVerdict::NotPositive:
    case TCountVerdict::Empty:
        if (check.LowCount && WarningDlg && !WarningDlg->ShowCheckBox->isChecked()) {
            ++m_boxesShown;
            ExecModal(*WarningDlg);
        }
        if (check.Verdict != TCountVerdict::Accepted) {
            ReportInvalidCount();
            break;
        }
        // A count the evaluation cannot take (its sums overflow, the mean
        // has no grain size) is refused as one that did not convert.
        try {
            EvaluateCounts();
        } catch (const ECalculationError &) {
            ReportConversionError();
        }
        break;
    }
}

void TInputGrid::ClearCurrentCell()
{
    SampleCounts().SetCount(EditRow, QString());
    MoveTo(EditRow);
}

void TInputGrid::ReportInvalidCount()
{
    Report(NotPositiveMessage(SampleCounts().Count(EditRow)));
}

void TInputGrid::ReportNotANumber()
{
    Report(NotANumberMessage(SampleCounts().Count(EditRow), EditRow));
}

void TInputGrid::ReportConversionError()
{
    Report(ConversionErrorMessage(SampleCounts().Count(EditRow), EditRow));
}

int TInputGrid::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 1;
}

bool TInputGrid::IsEditing() const
{
    return state() == QAbstractItemView::EditingState;
}

bool TInputGrid::event(QEvent *event)
{
    // An Alt accelerator presses its button without taking the focus from
    // the grid, so the count being typed must be checked before that
    // command reads the column.
    // Alt alone, or with a letter nobody answers, presses nothing and so
    // leaves the typing as it is.
    if (event->type() == QEvent::ShortcutOverride && EditPending
        && IsButtonAccelerator(*static_cast<QKeyEvent *>(event)))
        SettlePendingEdit();
    return QTableView::event(event);
}

void TInputGrid::focusOutEvent(QFocusEvent *event)
{
    m_focusOutReason = event->reason();
    QTableView::focusOutEvent(event);
}

void TInputGrid::keyPressEvent(QKeyEvent *event)
{
    if (IsEnterKey(event)) {
        HandleEnter();
        event->accept();
        return;
    }
    if (!event->text().isEmpty())
        InputGridKeyPress(event->text().at(0));
    // Rubbing out a count starts editing it too, as it does in any sheet;
    // the editor opens with its text selected, so the key empties it.
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        && event->modifiers() == Qt::NoModifier && !IsEditing()
        && edit(currentIndex(), AnyKeyPressed, event))
        return;
    QTableView::keyPressEvent(event);
}

QModelIndex TInputGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction == MoveLeft || cursorAction == MoveRight)
        return currentIndex();
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (!next.isValid())
        return next;
    return model()->index(next.row(), TSampleCounts::CountColumn);
}

void TInputGrid::HandleEnter()
{
    InputGridKeyPress(QLatin1Char('\r'));
    // Enter toggles the editor: the move above closed it, so it opens again on
    // the next row, which starts the next edit; on row 100 it closes.
    if (IsEditing())
        CloseOpenEditor();
    else if (isEnabled())
        edit(currentIndex());
}

void TInputGrid::MoveTo(int row)
{
    const bool outer = m_programMove;
    m_programMove = true;
    setCurrentIndex(model()->index(row - 1, TSampleCounts::CountColumn));
    m_programMove = outer;
}

void TInputGrid::CloseOpenEditor()
{
    if (!IsEditing())
        return;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TInputGrid::SettlePendingEdit()
{
    // Enter leaves an editor open, empty, on the next row. Leaving it as it
    // opened has typed nothing to check, and checking would move the
    // cursor on a row, so the next count would land a row too far.
    // The editor may already be gone: it closes as the focus leaves it.
    if (EditPending && !m_delegate->Changed(EditRow))
        EditPending = false;
    if (EditPending)
        InputGridKeyPress(QLatin1Char('\r'));
    CloseOpenEditor();
}

void TInputGrid::FocusChanged(QWidget *old, QWidget *now)
{
    // A grid that is being hidden (its window closing, the program ending)
    // loses the focus too; no one is there to answer a check any more.
    if (m_checking > 0 || window()->isHidden())
        return;
    const bool wasInside = Contains(old);
    const bool isInside = Contains(now);
    if (wasInside && !isInside) {
        // A button pressed with the mouse takes the focus before the press
        // reaches it. A box raised by the check then swallows the button's
        // release, and the command the operator chose would be lost (the
        // button left down); it follows the check instead, once the press
        // has gone down.
        QPointer<QAbstractButton> pressed = qobject_cast<QAbstractButton *>(now);
        if (m_focusOutReason != Qt::MouseFocusReason)
            pressed = nullptr;
        const int boxesBefore = m_boxesShown;
        InputGridExit();
        if (pressed && m_boxesShown != boxesBefore) {
            QMetaObject::invokeMethod(
                this,
                [pressed] {
                    if (pressed && pressed->isDown() && pressed->isEnabled() && pressed->isVisible()) {
                        pressed->setDown(false);
                        pressed->click();
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (!wasInside && isInside) {
        InputGridEnter();
    }
}

bool TInputGrid::IsButtonAccelerator(const QKeyEvent &key) const
{
    if (!(key.modifiers() & Qt::AltModifier))
        return false;
    const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    const QList<QAbstractButton *> buttons = window()->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (button->isVisible() && button->isEnabled() && button->shortcut() == pressed)
            return true;
    }
    return false;
}

bool TInputGrid::Contains(const QWidget *widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

void TInputGrid::Report(const QString &message)
{
    ++m_boxesShown;
    Beep();
    MessageDlg(message, TMsgKind::Error);
    ClearCurrentCell();
}
