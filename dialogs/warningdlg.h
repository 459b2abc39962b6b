#pragma once
// The low-count warning: a field should give at least 50 intercepts.

#include <QDialog>

class QCheckBox;

class TWarningDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TWarningDlg(QWidget *parent = nullptr);

    // Ticked, it silences the warning for the rest of the run.
    QCheckBox *ShowCheckBox = nullptr;
};

extern TWarningDlg *WarningDlg;
