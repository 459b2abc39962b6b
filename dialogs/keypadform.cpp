#include "dialogs/keypadform.h"

#include "core/numfmt.h"
#include "platform/msgbox.h"
#include "platform/windowfit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

TKeypadForm *KeypadForm = nullptr;
double KeypadCount = 0;

namespace {

// The buttons are big targets for counting without looking at them.
constexpr int StepWidth = 89;
constexpr int StepHeight = 81;
constexpr int StepCaptionPixels = 24;
constexpr int BottomHeight = 33;

QPushButton *StepButton(const QString &caption, int width, const QString &keys)
{
    auto *button = new QPushButton(caption);
    QFont font = button->font();
    font.setPixelSize(StepCaptionPixels);
    button->setFont(font);
    button->setMinimumSize(width, StepHeight);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setToolTip(keys);
    return button;
}

QPushButton *BottomButton(const QString &caption, int width)
{
    auto *button = new QPushButton(caption);
    button->setMinimumSize(width, BottomHeight);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

TKeypadForm::TKeypadForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Point Count Keypad"));

    CountLabel = new QLabel(QStringLiteral("Count"));
    CountEdit = new QLineEdit;
    CountEdit->setReadOnly(true);
    // Clicks may still select the count for copying, but Tab never stops here.
    CountEdit->setFocusPolicy(Qt::ClickFocus);
    CountLabel->setBuddy(CountEdit);

    // Two columns as wide as the title bar needs: a keypad narrower than
    // its title shows only "Poin...ypad" in many window managers.
    const int column = std::max(StepWidth, (TitleBarWidth(windowTitle()) + 1) / 2);
    MinusHalfBtn = StepButton(QStringLiteral("-0.5"), column, QStringLiteral("Keys: / or Shift+- on the number pad"));
    PlusHalfBtn = StepButton(QStringLiteral("+0.5"), column, QStringLiteral("Keys: * or Shift++ on the number pad"));
    MinusOneBtn = StepButton(QStringLiteral("-1"), column, QStringLiteral("Key: -"));
    PlusOneBtn = StepButton(QStringLiteral("+1"), column, QStringLiteral("Key: +"));
    NextBtn = BottomButton(QStringLiteral("&Next"), column);
    NextBtn->setToolTip(QStringLiteral("Keys: Enter, Alt+N"));
    CloseBtn = BottomButton(QStringLiteral("&Close"), column);
    CloseBtn->setToolTip(QStringLiteral("Keys: Esc, Alt+C"));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(6, 8, 6, 8);
    top->addWidget(CountLabel);
    top->addWidget(CountEdit, 1);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addLayout(top, 0, 0, 1, 2);
    grid->addWidget(MinusHalfBtn, 1, 0);
    grid->addWidget(PlusHalfBtn, 1, 1);
    grid->addWidget(MinusOneBtn, 2, 0);
    grid->addWidget(PlusOneBtn, 2, 1);
    grid->addWidget(NextBtn, 3, 0);
    grid->addWidget(CloseBtn, 3, 1);
    // The window cannot be resized; it is as large as its buttons and, with
    // a larger font, its texts need.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(MinusHalfBtn, &QPushButton::clicked, this, &TKeypadForm::MinusHalfBtnClick);
    connect(PlusHalfBtn, &QPushButton::clicked, this, &TKeypadForm::PlusHalfBtnClick);
    connect(MinusOneBtn, &QPushButton::clicked, this, &TKeypadForm::MinusOneBtnClick);
    connect(PlusOneBtn, &QPushButton::clicked, this, &TKeypadForm::PlusOneBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TKeypadForm::NextBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);

    FormCreate();
}

void TKeypadForm::FormCreate()
{
    CountEdit->setText(QStringLiteral("0"));
}

void TKeypadForm::MinusHalfBtnClick()
{
    Step(-0.5, true);
}

void TKeypadForm::PlusHalfBtnClick()
{
    Step(0.5, false);
}

void TKeypadForm::MinusOneBtnClick()
{
    Step(-1, true);
}

void TKeypadForm::PlusOneBtnClick()
{
    Step(1, false);
}

void TKeypadForm::NextBtnClick()
{
    // A count of 0 goes in like any other; the grid's check refuses it with
    // its own message, which tells the operator more than a dead button.
    Q_EMIT CountEntered(KeypadCount);
    KeypadCount = 0;
    ShowCount();
}

void TKeypadForm::keyPressEvent(QKeyEvent *event)
{
    // The buttons leave these keys to the window, so they count whichever
    // button has the focus. A "+" typed on the main keyboard may need Shift
    // (it does on a US keyboard), so only the number pad, where + and -
    // never need it, reads Shift as "half".
    const bool numberPad = event->modifiers() & Qt::KeypadModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
        numberPad && shift ? PlusHalfBtnClick() : PlusOneBtnClick();
        break;
    case Qt::Key_Minus:
        numberPad && shift ? MinusHalfBtnClick() : MinusOneBtnClick();
        break;
    case Qt::Key_Asterisk:
        PlusHalfBtnClick();
        break;
    case Qt::Key_Slash:
        MinusHalfBtnClick();
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        NextBtnClick();
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TKeypadForm::Step(double step, bool floorAtZero)
{
    KeypadCount += step;
    if (floorAtZero && KeypadCount < 0) {
        KeypadCount = 0;
        Beep();
    }
    ShowCount();
}

void TKeypadForm::ShowCount()
{
    CountEdit->setText(FormatGeneral(KeypadCount));
}
