#pragma once
// The main window: the count grid on the left, the settings and results
// panels in the middle, the command buttons on the right. It computes
// nothing: the core evaluates the counts and hands back the panel texts
// (core/texts.h); this window only shows them and keeps the commands'
// availability in step with the measurement.

#include "core/texts.h"
#include "reports/reportdata.h"

#include <QWidget>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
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

    // E112 mode only, so that a Classic measurement looks as it always did:
    // the mode's name beside the confidence level, and under the results the
    // fields the %RA target still needs (FieldsNeededText). Neither is one
    // of the panel lines the reports copy. Hidden while empty.
    QLabel *StatisticsLabel = nullptr;
    QLabel *FieldsNeededLabel = nullptr;

    QPushButton *NewBtn = nullptr;
    QPushButton *KeypadBtn = nullptr;
    QPushButton *GraphBtn = nullptr;
    QPushButton *PrintBtn = nullptr;
    QPushButton *SaveBtn = nullptr;
    QPushButton *HelpBtn = nullptr;
    QPushButton *AboutBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    // Counting on a micrograph; usable exactly when the keypad is.
    QPushButton *MicrographBtn = nullptr;

    TInputGrid *InputGrid = nullptr;

    void ShowSettings();
    // Also decides whether Graph, Save and Print can be used: they need at
    // least one sample.
    void ShowResults();
    void ClearResultLabels();
    void ClearSettingsLabels();
    // The panels' texts as they stand now, for the reports.
    TPanelTexts ShownTexts() const;

    // What Save and Print write; app/windows.cpp adds the micrograph
    // section to what the window shows. Unset, the window's own data.
    std::function<TReportData()> ReportSource;

    void NewBtnClick();
    void KeypadBtnClick();
    void GraphBtnClick();
    void PrintBtnClick();
    void SaveBtnClick();
    void HelpBtnClick();
    void AboutBtnClick();
    void MicrographBtnClick();

    // True when the window may close; asks first if there are samples.
    bool FormCloseQuery();

    // True when no samples would be lost, or the operator agreed to lose
    // them (the question New asks).
    bool MayDiscardMeasurement();
    // The steps after an accepted New, for New and Open alike: settings
    // shown, results and grid emptied, the grid and the keypad ready.
    void StartMeasurement();

Q_SIGNALS:
    // New was accepted: the settings are shown and the results emptied; the
    // grid is emptied right after.
    void MeasurementStarted();
    // The Graph command brought the graph window forward.
    void GraphShown();
    // Help (and F1, wired in app/windows.cpp): the manual at this section,
    // at its start for an empty one.
    void HelpRequested(const QString &section);
    // Ctrl+O, and a file dropped on the window: app/windows.cpp opens it.
    void OpenRequested();
    void ReportDropped(const QString &path);
    // Ctrl+H: app/windows.cpp shows the measurement log.
    void HistoryRequested();
    // Save wrote the text report to path.
    void ReportSaved(const QString &path);
    // The Micrograph button: app/windows.cpp shows the window, made on its
    // first use.
    void MicrographRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate();
    void BuildLayout();
    void ConnectControls();
    // Ctrl+S and Ctrl+P press Save and Print as their Alt keys do.
    void PressByShortcut(QPushButton *button);
    // The width stays fixed, but never below what the panels' texts need.
    void FitWidth();
    void ShowPanel(TPanel panel, const TPanelTexts &texts);
    void ClearPanel(TPanel panel);
    QLabel *ValueLabel(const char *textKey) const;
    void AddStatisticsLabels(QVBoxLayout *settingsLines, QVBoxLayout *resultLines);
    void ShowStatisticsLabel(QLabel *label, const QString &text);
    void ShowMethodLines(TMeasurementMethod method);

    // The value labels in the order of PanelLines().
    std::array<QLabel *, PanelLineCount> m_values{};
    std::array<QLabel *, PanelLineCount> m_captions{};
    QGroupBox *m_inputGroup = nullptr;
    QGroupBox *m_settingsGroup = nullptr;
    QGroupBox *m_resultsGroup = nullptr;
};

extern TMainForm *MainForm;
