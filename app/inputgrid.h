#pragma once
// The count grid: a view of the count column (SampleCounts) that edits it in
// place and checks every entered count.
//
// The cell editor writes each keystroke straight into the column, because
// evaluations and reports read the column and nothing else. What the operator
// sees in a cell is therefore always what the program would use.

#include <QTableView>

class QKeyEvent;
class TInputGridDelegate;

class TInputGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TInputGrid(QWidget *parent = nullptr);
    ~TInputGrid() override;

    void SetupGrid();
    // Every count cell empty, the cursor on row 1.
    void ClearGrid();
    // A count from the keypad into the current row, checked as if typed.
    void EnterCount(double value);
    // A count from the Micrograph window into the first empty row, checked
    // as if typed there: a field counted on the image never replaces a
    // count, whichever row the operator last looked at. Answers the row that
    // took it, or 0 when the check refused it or no row is empty.
    int EnterCountInEmptyRow(double value);
    // The first row (1 to 100) without a count, 0 when every row has one.
    int FirstEmptyRow() const;
    // The cursor onto the first empty row (or the last row when all are
    // filled), as after opening a measurement.
    void MoveToFirstEmptyRow();

    // The grid's events.
    void InputGridGetEditMask();
    void InputGridKeyPress(QChar key);
    void InputGridSelectCell(int row);
    void InputGridEnter();
    void InputGridExit();

    // The input check of row EditRow and its rejection steps.
    void ProcessInput();
    void ClearCurrentCell();
    void ReportInvalidCount();
    void ReportNotANumber();
    void ReportConversionError();

    // Count-entry state: an edit has started and not yet been checked, and
    // the row (1 to 100) it was started on. Tests read them (and set them up
    // for a keystroke); only the grid's own events change them otherwise.
    bool EditPending = false;
    int EditRow = 1;

    // The row (1 to 100) of the grid's current cell.
    int CurrentRow() const;
    bool IsEditing() const;

    // A count still being typed when the operator turns elsewhere is checked
    // as Enter would check it, so unchecked text never stays in the column.
    // Closing the window settles it too, before anything is asked.
    void SettlePendingEdit();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    friend class TInputGridDelegate;
    friend class TGridSelectionModel;

    // Enter typed on the grid or into its editor: the key handler first, then
    // the grid's own toggle of the editor.
    void HandleEnter();
    // Moves made by the program, not by the operator, raise no cell selection.
    void MoveTo(int row);
    void CloseOpenEditor();
    // The key is the accelerator of a button of this window that it would
    // press (shown and enabled).
    bool IsButtonAccelerator(const QKeyEvent &key) const;
    void FocusChanged(QWidget *old, QWidget *now);
    bool Contains(const QWidget *widget) const;
    void Report(const QString &message);

    TInputGridDelegate *m_delegate = nullptr;
    bool m_programMove = false;
    // Modal boxes shown by the check move the focus out of the grid and back;
    // those moves are not the operator leaving or entering the grid.
    int m_checking = 0;
    // Boxes the check has shown, counted so that leaving the grid can tell
    // whether one came up.
    int m_boxesShown = 0;
    // How the focus last left the grid or its editor.
    Qt::FocusReason m_focusOutReason = Qt::OtherFocusReason;
};
