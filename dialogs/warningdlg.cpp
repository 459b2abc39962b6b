/*
 * Builds the low-count warning dialog: a bold heading, the message from LowCountWarningText(), a
 * check box and an OK button that accepts. The dialog is sized to fit on its first show only, and
 * it beeps on every show.
 */
#include "dialogs/warningdlg.h"

#include "core/countcheck.h"

#include "platform/msgbox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TWarningDlg *WarningDlg = nullptr;

namespace {

// FitSize never makes the dialog smaller than this design size.
constexpr int DesignWidth = 302;
constexpr int DesignHeight = 148;
const QPoint DesignPosition(248, 201);

} // namespace

TWarningDlg::TWarningDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Vorb's Method - Warning"));

    HeadingLbl = new QLabel(QStringLiteral("Warning"));
    QFont heading = HeadingLbl->font();
    heading.setPixelSize(19);
    heading.setBold(true);
    HeadingLbl->setFont(heading);
    HeadingLbl->setAlignment(Qt::AlignHCenter);

    MessageLbl = new QLabel(LowCountWarningText());
    MessageLbl->setWordWrap(true);

    ShowCheckBox = new QCheckBox(QStringLiteral("Don't show this message again."));

    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ShowCheckBox);
    bottom->addStretch(1);
    bottom->addWidget(OKBtn);

    auto *dialog = new QVBoxLayout(this);
    dialog->addWidget(HeadingLbl);
    dialog->addWidget(MessageLbl);
    dialog->addStretch(1);
    dialog->addLayout(bottom);
    move(DesignPosition);
}

void TWarningDlg::setVisible(bool visible)
{
    // Sizing measures the heading in its large bold font, and loading that
    // font at start-up would slow every start for a box seldom seen.
    if (visible && !m_fitted) {
        // The flag is set before fitting, so the size is fixed once and later shows reuse it.
        m_fitted = true;
        FitSize();
    }
    QDialog::setVisible(visible);
}

void TWarningDlg::FitSize()
{
    // Activating the layout first makes the size hints reflect the widgets as they now are.
    layout()->activate();
    const int width = qMax(DesignWidth, minimumSizeHint().width());
    // The word-wrapped message makes the height depend on the width, so the height is measured at
    // the chosen width. For example, with a hint width of 280, the width is 302 and the height is
    // the one the layout needs at 302.
    const int height = qMax(DesignHeight, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                                         : sizeHint().height());
    setFixedSize(width, height);
}

void TWarningDlg::FormShow()
{
    Beep();
}

void TWarningDlg::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the beep, on every show and not just the first.
    QDialog::showEvent(event);
    FormShow();
}
