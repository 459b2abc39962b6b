#pragma once
// The point count keypad: counts intercepts with mouse clicks and hands the
// running count to the count grid with Next.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The running count belongs to the counting, not to the window: closing the
// keypad or starting a new measurement keeps it; only Next starts again at 0.
extern double KeypadCount;

class TKeypadForm : public QWidget
{
    Q_OBJECT

public:
    explicit TKeypadForm(QWidget *parent = nullptr);

    QLabel *CountLabel = nullptr;
    QLineEdit *CountEdit = nullptr;
    QPushButton *MinusHalfBtn = nullptr;
    QPushButton *PlusHalfBtn = nullptr;
    QPushButton *MinusOneBtn = nullptr;
    QPushButton *PlusOneBtn = nullptr;
    QPushButton *NextBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

    void MinusHalfBtnClick();
    void PlusHalfBtnClick();
    void MinusOneBtnClick();
    void PlusOneBtnClick();
    void NextBtnClick();

Q_SIGNALS:
    // Next hands the running count on; the main window's grid takes it as
    // if it had been typed into the current row.
    void CountEntered(double count);

protected:
    // + and - count 1; * and / (or Shift with + and - on the number pad)
    // count a half; Enter is Next; Esc closes the keypad.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    // Subtracting steps stop at 0 with a beep; a count is never negative.
    void Step(double step, bool floorAtZero);
    void ShowCount();
};

extern TKeypadForm *KeypadForm;
