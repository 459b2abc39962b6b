#pragma once
// The main window: the count grid on the left, the settings and results
// panels in the middle, the command buttons on the right. It computes
// nothing: the core evaluates the counts and hands back the panel texts
// (core/texts.h); this window only shows them and keeps the commands'
// availability in step with the measurement.

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class TInputGrid;

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);

    // Settings panel.
    QLabel *MagnificationLabel = nullptr;
    QLabel *CLLabel = nullptr;
    QLabel *TestLineLabel = nullptr;

    // Results panel.
    QLabel *SamplesLabel = nullptr;
    QLabel *InterceptsLabel = nullptr;
    QLabel *TotalTestLineLabel = nullptr;
    QLabel *MinLbl = nullptr;
    QLabel *MaxLbl = nullptr;
    QLabel *MeanLabel = nullptr;
    QLabel *SDevLabel = nullptr;
    QLabel *SELabel = nullptr;
    QLabel *RELabel = nullptr;
    QLabel *CILabel = nullptr;
    QLabel *RCILabel = nullptr;
    QLabel *ASTMGrainSizeLbl = nullptr;

    QPushButton *NewBtn = nullptr;
    QPushButton *KeypadBtn = nullptr;
    QPushButton *GraphBtn = nullptr;
    QPushButton *PrintBtn = nullptr;
    QPushButton *SaveBtn = nullptr;
    QPushButton *HelpBtn = nullptr;
    QPushButton *AboutBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

    TInputGrid *InputGrid = nullptr;

    void ShowSettings();
    // Also decides whether Graph, Save and Print can be used: they need at
    // least one sample.
    void ShowResults();
    void ClearResultLabels();
    void ClearSettingsLabels();

    void NewBtnClick();
    void KeypadBtnClick();
    void GraphBtnClick();
    void PrintBtnClick();
    void SaveBtnClick();
    void HelpBtnClick();
    void AboutBtnClick();

    // The keypad's way into the grid.
    void EnterCount(double value);

    // True when the window may close; asks first if there are samples.
    bool FormCloseQuery();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void BuildLayout();
    void ConnectControls();
    // The width stays fixed, but never below what the panels' texts need.
    void FitWidth();

    QGroupBox *m_inputGroup = nullptr;
    QGroupBox *m_settingsGroup = nullptr;
    QGroupBox *m_resultsGroup = nullptr;
};

extern TMainForm *MainForm;
