#include "dialogs/keypadform.h"

TKeypadForm *KeypadForm = nullptr;

TKeypadForm::TKeypadForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Point Count Keypad"));
}
