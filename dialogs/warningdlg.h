#pragma once
// The low-count warning: a field should give at least 50 intercepts. The
// dialog is only hidden between uses, so its check box silences it for the
// rest of the run and no longer.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TWarningDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TWarningDlg(QWidget *parent = nullptr);

    QLabel *HeadingLbl = nullptr;
    QLabel *MessageLbl = nullptr;
    // Ticked, it silences the warning for the rest of the run.
    QCheckBox *ShowCheckBox = nullptr;
    QPushButton *OKBtn = nullptr;

    // Beeps: the warning is meant to be heard as well as seen.
    void FormShow();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FitSize();

    bool m_fitted = false;
};

extern TWarningDlg *WarningDlg;
