#include "dialogs/warningdlg.h"

#include <QCheckBox>
#include <QVBoxLayout>

TWarningDlg *WarningDlg = nullptr;

TWarningDlg::TWarningDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Vorb's Method - Warning"));
    auto *layout = new QVBoxLayout(this);
    ShowCheckBox = new QCheckBox(QStringLiteral("Don't show this message again."), this);
    layout->addWidget(ShowCheckBox);
}
