/*
 * Declares the About dialog: public pointers to its tab control, sheet, labels and OK button, an
 * OK handler, overrides of setVisible and showEvent, a private fit flag that starts false, and a
 * global AboutDlg pointer.
 */
#pragma once
// The About box: the program's name, version and purpose.

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;

class TAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutDlg(QWidget *parent = nullptr);

    QTabWidget *PageControl = nullptr;
    QWidget *AboutSheet = nullptr;
    QLabel *TitleLbl = nullptr;
    QLabel *SubtitleLbl = nullptr;
    QLabel *VersionLbl = nullptr;
    QLabel *DescriptionLbl = nullptr;
    QPushButton *OKBtn = nullptr;

    void OKBtnClick();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FitSize();

    bool m_fitted = false;
};

extern TAboutDlg *AboutDlg;
