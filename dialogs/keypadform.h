#pragma once
// The point count keypad: counts intercepts with mouse clicks and hands the
// running count to the count grid with Next.

#include <QWidget>

class TKeypadForm : public QWidget
{
    Q_OBJECT

public:
    explicit TKeypadForm(QWidget *parent = nullptr);
};

extern TKeypadForm *KeypadForm;
