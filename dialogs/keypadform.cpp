#include "dialogs/keypadform.h"

#include "core/numfmt.h"
#include "platform/msgbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TKeypadForm *KeypadForm = nullptr;
double KeypadCount = 0;

namespace {

// The buttons are big targets for counting without looking at them.
constexpr int StepWidth = 89;
constexpr int StepHeight = 81;
constexpr int StepCaptionPixels = 24;
constexpr int BottomHeight = 33;

QPushButton *StepButton(const QString &caption)
{
    auto *button = new QPushButton(caption);
    QFont font = button->font();
    font.setPixelSize(StepCaptionPixels);
    button->setFont(font);
    button->setMinimumSize(StepWidth, StepHeight);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QPushButton *BottomButton(const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setMinimumSize(StepWidth, BottomHeight);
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

    MinusHalfBtn = StepButton(QStringLiteral("-0.5"));
    PlusHalfBtn = StepButton(QStringLiteral("+0.5"));
    MinusOneBtn = StepButton(QStringLiteral("-1"));
    PlusOneBtn = StepButton(QStringLiteral("+1"));
    NextBtn = BottomButton(QStringLiteral("&Next"));
    CloseBtn = BottomButton(QStringLiteral("&Close"));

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
