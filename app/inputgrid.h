#pragma once
// The count grid: a view of the count column (SampleCounts) that edits it in
// place and checks every entered count.

#include <QTableView>

class TInputGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TInputGrid(QWidget *parent = nullptr);

    void SetupGrid();
    // Every count cell empty, the cursor on row 1.
    void ClearGrid();
    // A count from the keypad into the current row, checked as if typed.
    void EnterCount(double value);
};
