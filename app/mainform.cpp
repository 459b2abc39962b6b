#include "app/mainform.h"

#include "app/inputgrid.h"
#include "core/defs.h"
#include "core/texts.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/graphform.h"
#include "dialogs/keypadform.h"
#include "dialogs/newdlg.h"
#include "platform/msgbox.h"
#include "app/reportcommands.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

TMainForm *MainForm = nullptr;

namespace {

// Design sizes at 96 dpi; the fonts of this platform may need more.
constexpr int DesignWidth = 495;
constexpr int DesignHeight = 316;
constexpr int InputWidth = 133;
constexpr int PanelWidth = 249;
constexpr int SettingsHeight = 73;
constexpr int ResultsHeight = 215;
constexpr int ButtonColumnWidth = 103;
constexpr int LinePitch = 16;

// One "caption value" line of a panel. The value sits right after its
// caption and grows with its text, so a long value never covers a caption.
QLabel *AddPanelLine(QVBoxLayout *lines, const QString &caption)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    auto *label = new QLabel(caption);
    // Lines 16 pixels apart, unless the font needs more.
    label->setMinimumHeight(qMax(LinePitch, label->sizeHint().height()));
    row->addWidget(label);
    auto *value = new QLabel;
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(value);
    row->addStretch(1);
    lines->addLayout(row);
    return value;
}

QVBoxLayout *PanelLines(QGroupBox *group)
{
    auto *lines = new QVBoxLayout(group);
    lines->setContentsMargins(14, 4, 8, 6);
    lines->setSpacing(0);
    return lines;
}

void RefreshSizeHints(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            RefreshSizeHints(inner);
    }
    layout->invalidate();
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Grain Size by Vorb's Method"));
    BuildLayout();
    ConnectControls();
    FormCreate();
    FitWidth();
}

void TMainForm::BuildLayout()
{
    m_inputGroup = new QGroupBox(QStringLiteral("Input"));
    InputGrid = new TInputGrid;
    InputGrid->setEnabled(false);
    auto *inputLayout = new QVBoxLayout(m_inputGroup);
    inputLayout->setContentsMargins(4, 4, 4, 4);
    inputLayout->addWidget(InputGrid);

    auto *settingsGroup = m_settingsGroup = new QGroupBox(QStringLiteral("Settings"));
    QVBoxLayout *settingsLines = PanelLines(settingsGroup);
    auto *resultsGroup = m_resultsGroup = new QGroupBox(QStringLiteral("Results"));
    QVBoxLayout *resultLines = PanelLines(resultsGroup);
    const auto &lines = ::PanelLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        QLabel *value = AddPanelLine(lines[i].Panel == TPanel::Settings ? settingsLines : resultLines,
                                     QString::fromLatin1(lines[i].Caption));
        value->setObjectName(QLatin1String(lines[i].TextKey));
        m_values[i] = value;
    }
    settingsLines->addStretch(1);
    resultLines->addStretch(1);
    // The labels by name, for the commands and tests that read one of them.
    MagnificationLabel = ValueLabel("MagnificationLabel");
    CLLabel = ValueLabel("CLLabel");
    TestLineLabel = ValueLabel("TestLineLabel");
    SamplesLabel = ValueLabel("SamplesLabel");
    InterceptsLabel = ValueLabel("InterceptsLabel");
    TotalTestLineLabel = ValueLabel("TotalTestLineLabel");
    MinLbl = ValueLabel("MinLbl");
    MaxLbl = ValueLabel("MaxLbl");
    MeanLabel = ValueLabel("MeanLabel");
    SDevLabel = ValueLabel("SDevLabel");
    SELabel = ValueLabel("SELabel");
    RELabel = ValueLabel("RELabel");
    CILabel = ValueLabel("CILabel");
    RCILabel = ValueLabel("RCILabel");
    ASTMGrainSizeLbl = ValueLabel("ASTMGrainSizeLbl");

    for (QGroupBox *group : {settingsGroup, resultsGroup})
        group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *panels = new QVBoxLayout;
    panels->addWidget(settingsGroup);
    panels->addWidget(resultsGroup);
    panels->addStretch(1);

    NewBtn = new QPushButton(QStringLiteral("&New"));
    KeypadBtn = new QPushButton(QStringLiteral("&Keypad"));
    GraphBtn = new QPushButton(QStringLiteral("&Graph"));
    PrintBtn = new QPushButton(QStringLiteral("&Print"));
    SaveBtn = new QPushButton(QStringLiteral("&Save"));
    HelpBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("&Help"));
    AboutBtn = new QPushButton(QStringLiteral("&About"));
    CloseBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"));
    for (QPushButton *button : {KeypadBtn, GraphBtn, PrintBtn, SaveBtn})
        button->setEnabled(false);

    auto *buttonColumn = new QWidget;
    auto *buttons = new QVBoxLayout(buttonColumn);
    buttons->setContentsMargins(8, 8, 8, 8);
    for (QPushButton *button : {NewBtn, KeypadBtn, GraphBtn, PrintBtn, SaveBtn, HelpBtn, AboutBtn, CloseBtn})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttonColumn->setFixedWidth(qMax(ButtonColumnWidth, buttonColumn->sizeHint().width()));

    auto *window = new QHBoxLayout(this);
    window->setContentsMargins(4, 4, 0, 4);
    window->addWidget(m_inputGroup);
    window->addLayout(panels, 1);
    window->addWidget(buttonColumn);
}

void TMainForm::ConnectControls()
{
    connect(NewBtn, &QPushButton::clicked, this, &TMainForm::NewBtnClick);
    connect(KeypadBtn, &QPushButton::clicked, this, &TMainForm::KeypadBtnClick);
    connect(GraphBtn, &QPushButton::clicked, this, &TMainForm::GraphBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TMainForm::PrintBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TMainForm::SaveBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TMainForm::HelpBtnClick);
    connect(AboutBtn, &QPushButton::clicked, this, &TMainForm::AboutBtnClick);
    // Through close(), so the button asks the same question as the close box.
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
}

void TMainForm::FormCreate()
{
    ResetSettings();
    ClearSettingsLabels();
    ResetResults();
    ClearResultLabels();
    InputGrid->SetupGrid();
    InputGrid->EditPending = false;
    SaveDialog1().FileName = QStringLiteral("VRB001.TXT");
}

void TMainForm::FitWidth()
{
    // The grid's group is as wide as its columns, scroll bar and frames.
    int gridWidth = InputGrid->horizontalHeader()->length() + 2 * InputGrid->frameWidth()
                    + InputGrid->verticalScrollBar()->sizeHint().width();
    if (!InputGrid->verticalHeader()->isHidden())
        gridWidth += InputGrid->verticalHeader()->sizeHint().width();
    const QMargins margins = m_inputGroup->layout()->contentsMargins();
    m_inputGroup->setFixedWidth(qMax(InputWidth, gridWidth + margins.left() + margins.right() + 2));

    // The panels keep their design size unless their texts need more. A
    // new text does not reach the cached sizes of the lines' own layouts
    // until the next activation, so they are refreshed here first.
    for (QGroupBox *group : {m_settingsGroup, m_resultsGroup})
        RefreshSizeHints(group->layout());
    m_settingsGroup->setMinimumSize(QSize(PanelWidth, SettingsHeight).expandedTo(m_settingsGroup->minimumSizeHint()));
    m_resultsGroup->setMinimumSize(QSize(PanelWidth, ResultsHeight).expandedTo(m_resultsGroup->minimumSizeHint()));

    layout()->activate();
    const QSize needed = layout()->minimumSize();
    setFixedWidth(qMax(DesignWidth, needed.width()));
    setMinimumHeight(qMax(DesignHeight, needed.height()));
}

void TMainForm::ShowSettings()
{
    ShowPanel(TPanel::Settings, TPanelTexts{SettingsTexts(MeasurementSettings), {}});
    FitWidth();
}

void TMainForm::ClearSettingsLabels()
{
    ClearPanel(TPanel::Settings);
}

void TMainForm::ShowResults()
{
    if (InterceptResults.SampleCount < 1) {
        GraphBtn->setEnabled(false);
        SaveBtn->setEnabled(false);
        PrintBtn->setEnabled(false);
        ClearResultLabels();
        return;
    }
    SaveBtn->setEnabled(true);
    PrintBtn->setEnabled(true);
    GraphBtn->setEnabled(true);

    // The texts already come empty where fewer than five samples leave a
    // value unshown.
    ShowPanel(TPanel::Results, TPanelTexts{{}, ResultTexts(InterceptResults)});
    FitWidth();
}

void TMainForm::ClearResultLabels()
{
    ClearPanel(TPanel::Results);
}

QLabel *TMainForm::ValueLabel(const char *textKey) const
{
    const auto &lines = ::PanelLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (qstrcmp(lines[i].TextKey, textKey) == 0)
            return m_values[i];
    }
    Q_ASSERT_X(false, "ValueLabel", textKey);
    return nullptr;
}

void TMainForm::ShowPanel(TPanel panel, const TPanelTexts &texts)
{
    const auto &lines = ::PanelLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Panel == panel)
            m_values[i]->setText(lines[i].TextIn(texts));
    }
}

void TMainForm::ClearPanel(TPanel panel)
{
    const auto &lines = ::PanelLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Panel == panel)
            m_values[i]->clear();
    }
}

TPanelTexts TMainForm::ShownTexts() const
{
    TPanelTexts texts;
    const auto &lines = ::PanelLines();
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].Text(texts) = m_values[i]->text();
    return texts;
}

void TMainForm::NewBtnClick()
{
    if (InterceptResults.SampleCount > 0) {
        Beep();
        const TMsgResult answer = MessageDlg(
            QStringLiteral("Are you sure you want to start a new measurement?  All of the current data will be erased."),
            TMsgKind::Warning, TMsgButtons::YesNo);
        if (answer != TMsgResult::Yes)
            return;
    }

    ExecModal(*NewDlg);
    if (!NewDlg->Accepted)
        return;

    ShowSettings();
    ResetResults();
    ClearResultLabels();
    Q_EMIT MeasurementStarted();
    InputGrid->ClearGrid();
    // Print and Save are left alone on purpose: they follow the next
    // evaluation, not the new measurement.
    InputGrid->setEnabled(true);
    KeypadBtn->setEnabled(true);
    GraphBtn->setEnabled(true);
    InputGrid->EditPending = false;
    InputGrid->setFocus();
}

void TMainForm::KeypadBtnClick()
{
    KeypadForm->show();
    KeypadForm->raise();
    KeypadForm->activateWindow();
}

void TMainForm::GraphBtnClick()
{
    GraphForm->show();
    GraphForm->raise();
    GraphForm->activateWindow();
    Q_EMIT GraphShown();
}

void TMainForm::PrintBtnClick()
{
    PrintReportCommand(this);
}

void TMainForm::SaveBtnClick()
{
    SaveReportCommand(this);
}

void TMainForm::HelpBtnClick()
{
    MessageDlg(QStringLiteral("Help is not yet availble for this program.  An\n"
                              "extensive help file will be available in\n"
                              "next revision."),
               TMsgKind::Information);
}

void TMainForm::AboutBtnClick()
{
    ExecModal(*AboutDlg);
}

bool TMainForm::FormCloseQuery()
{
    if (InterceptResults.SampleCount == 0)
        return true;
    return MessageDlg(QStringLiteral("Are you sure you want to quit?"), TMsgKind::Confirm, TMsgButtons::YesNo)
           == TMsgResult::Yes;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A count typed but not entered is checked first, whichever way the
    // window is closed, and its box answered before the quit question:
    // the check may add the first sample, and the question's box would
    // otherwise take the focus from the grid and raise the check on top.
    InputGrid->SettlePendingEdit();
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}
