#include "app/mainform.h"

#include "app/inputgrid.h"
#include "core/defs.h"
#include "core/texts.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/graphform.h"
#include "dialogs/keypadform.h"
#include "dialogs/micrographform.h"
#include "dialogs/newdlg.h"
#include "platform/deferredicon.h"
#include "platform/msgbox.h"
#include "platform/windowfit.h"
#include "app/reportcommands.h"
#include "app/windows.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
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
QLabel *AddPanelLine(QVBoxLayout *lines, const QString &caption, QLabel **captionLabel)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    auto *label = *captionLabel = new QLabel(caption);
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

// Keeps one button's availability the same as another's, whatever command
// changes the other, so that the two can never drift apart.
class TFollowEnabled : public QObject
{
public:
    TFollowEnabled(QWidget *leader, QWidget *follower)
        : QObject(follower)
        , m_follower(follower)
    {
        follower->setEnabled(leader->isEnabled());
        leader->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            m_follower->setEnabled(static_cast<QWidget *>(watched)->isEnabled());
        return false;
    }

private:
    QWidget *m_follower;
};

void RefreshSizeHints(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            RefreshSizeHints(inner);
    }
    layout->invalidate();
}

// The one local file of a drag, when it is named like a text report.
QString DroppedReport(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().first().isLocalFile())
        return QString();
    const QString path = mime->urls().first().toLocalFile();
    return QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 ? path : QString();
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
                                     QString::fromLatin1(lines[i].Caption), &m_captions[i]);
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
    AddStatisticsLabels(settingsLines, resultLines);
    ShowMethodLines(TMeasurementMethod::Intercept);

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
    HelpBtn = new QPushButton(StandardButtonIcon(QStyle::SP_DialogHelpButton), QStringLiteral("&Help"));
    AboutBtn = new QPushButton(QStringLiteral("&About"));
    CloseBtn = new QPushButton(StandardButtonIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"));
    for (QPushButton *button : {KeypadBtn, GraphBtn, PrintBtn, SaveBtn})
        button->setEnabled(false);

    auto *buttonColumn = new QWidget;
    auto *buttons = new QVBoxLayout(buttonColumn);
    buttons->setContentsMargins(8, 8, 8, 8);
    for (QPushButton *button : {NewBtn, KeypadBtn, GraphBtn, PrintBtn, SaveBtn, HelpBtn, AboutBtn, CloseBtn})
        buttons->addWidget(button);
    // Below the rest, so that no earlier button moves.
    MicrographBtn = new QPushButton(QStringLiteral("&Micrograph"));
    MicrographBtn->setToolTip(QStringLiteral("Count on a micrograph: click the crossings on a test pattern laid over "
                                             "the image (Alt+M)"));
    new TFollowEnabled(KeypadBtn, MicrographBtn);
    buttons->addWidget(MicrographBtn);
    buttons->addStretch(1);
    buttonColumn->setFixedWidth(qMax(ButtonColumnWidth, buttonColumn->sizeHint().width()));

    auto *window = new QHBoxLayout(this);
    window->setContentsMargins(4, 4, 0, 4);
    window->addWidget(m_inputGroup);
    window->addLayout(panels, 1);
    window->addWidget(buttonColumn);
}

void TMainForm::AddStatisticsLabels(QVBoxLayout *settingsLines, QVBoxLayout *resultLines)
{
    // The mode's name goes into the confidence level's own line, after its
    // value, so it moves along when the value's text grows.
    StatisticsLabel = new QLabel;
    StatisticsLabel->setObjectName(QStringLiteral("StatisticsLabel"));
    StatisticsLabel->setContentsMargins(6, 0, 0, 0);
    StatisticsLabel->hide();
    for (int i = 0; i < settingsLines->count(); ++i) {
        auto *row = qobject_cast<QHBoxLayout *>(settingsLines->itemAt(i)->layout());
        const int at = row ? row->indexOf(CLLabel) : -1;
        if (at >= 0) {
            row->insertWidget(at + 1, StatisticsLabel);
            break;
        }
    }
    // A line of its own under the results, before the stretch that keeps
    // the lines at the top.
    FieldsNeededLabel = new QLabel;
    FieldsNeededLabel->setObjectName(QStringLiteral("FieldsNeededLabel"));
    FieldsNeededLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FieldsNeededLabel->setMinimumHeight(qMax(LinePitch, FieldsNeededLabel->sizeHint().height()));
    FieldsNeededLabel->hide();
    resultLines->insertWidget(resultLines->count() - 1, FieldsNeededLabel);
}

void TMainForm::ShowMethodLines(TMeasurementMethod method)
{
    // A hidden line's row holds nothing visible and takes no room, so each
    // method's panels look as if the other's lines did not exist.
    const auto &lines = ::PanelLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool shown = lines[i].ShownFor(method);
        m_captions[i]->setVisible(shown);
        m_values[i]->setVisible(shown);
    }
}

void TMainForm::ShowStatisticsLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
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
    connect(MicrographBtn, &QPushButton::clicked, this, &TMainForm::MicrographBtnClick);
    // Through close(), so the button asks the same question as the close box.
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    // Open has no button: the column keeps its place for every other one.
    auto *open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, &TMainForm::OpenRequested);
    // The keys every desktop program saves and prints with, beside the
    // buttons' own Alt+S and Alt+P.
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, [this] { PressByShortcut(SaveBtn); });
    auto *print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(print, &QShortcut::activated, this, [this] { PressByShortcut(PrintBtn); });
    auto *history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(history, &QShortcut::activated, this, &TMainForm::HistoryRequested);
    setAcceptDrops(true);
}

void TMainForm::PressByShortcut(QPushButton *button)
{
    // As with its Alt key: nothing while the button cannot be pressed, and
    // a count typed into the grid is checked before the command reads the
    // column (the check may leave the command unusable, as it may the
    // button).
    if (!button->isEnabled())
        return;
    InputGrid->SettlePendingEdit();
    if (button->isEnabled())
        button->click();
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
    ShowMethodLines(MeasurementSettings.Method);
    ShowPanel(TPanel::Settings, TPanelTexts{SettingsTexts(MeasurementSettings), {}});
    ShowStatisticsLabel(StatisticsLabel, MeasurementSettings.Statistics == TStatisticsMode::E112
                                             ? StatisticsModeText(MeasurementSettings.Statistics)
                                             : QString());
    FitWidth();
}

void TMainForm::ClearSettingsLabels()
{
    ClearPanel(TPanel::Settings);
    ShowStatisticsLabel(StatisticsLabel, QString());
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
    ShowPanel(TPanel::Results, TPanelTexts{{}, ResultTexts(InterceptResults, QLocale(), MeasurementSettings.Method)});
    ShowStatisticsLabel(FieldsNeededLabel, FieldsNeededText(MeasurementSettings, InterceptResults));
    FitWidth();
}

void TMainForm::ClearResultLabels()
{
    ClearPanel(TPanel::Results);
    ShowStatisticsLabel(FieldsNeededLabel, QString());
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

bool TMainForm::MayDiscardMeasurement()
{
    if (InterceptResults.SampleCount == 0)
        return true;
    Beep();
    return MessageDlg(
               QStringLiteral("Are you sure you want to start a new measurement?  All of the current data will be erased."),
               TMsgKind::Warning, TMsgButtons::YesNo)
           == TMsgResult::Yes;
}

void TMainForm::NewBtnClick()
{
    if (!MayDiscardMeasurement())
        return;

    TNewDlg *dialog = NewMeasurementDialog();
    ExecModal(*dialog);
    if (!dialog->Accepted)
        return;
    StartMeasurement();
}

void TMainForm::StartMeasurement()
{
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
    TKeypadForm *keypad = KeypadWindow();
    keypad->show();
    keypad->raise();
    keypad->activateWindow();
}

void TMainForm::MicrographBtnClick()
{
    Q_EMIT MicrographRequested();
}

void TMainForm::GraphBtnClick()
{
    // The first time beside this window; then where the operator left it.
    // Either way the whole window is on the screen, title bar and all.
    if (!GraphForm->testAttribute(Qt::WA_Moved)) {
        // Not framed yet: its frame is reckoned as thick as this window's.
        const QRect own = frameGeometry();
        const QMargins margins(geometry().left() - own.left(), geometry().top() - own.top(),
                               own.right() - geometry().right(), own.bottom() - geometry().bottom());
        if (const QScreen *screen = this->screen())
            GraphForm->move(PlaceBeside(own, GraphForm->size().grownBy(margins), screen->availableGeometry()));
    } else if (const QScreen *screen = GraphForm->screen()) {
        GraphForm->move(KeepInside(GraphForm->frameGeometry(), screen->availableGeometry()));
    }
    GraphForm->show();
    GraphForm->raise();
    GraphForm->activateWindow();
    Q_EMIT GraphShown();
}

void TMainForm::PrintBtnClick()
{
    PrintReportCommand(this, ReportSource ? ReportSource : TReportSource(CollectReportData));
}

void TMainForm::SaveBtnClick()
{
    const QString saved = SaveReportCommand(this, ReportSource ? ReportSource : TReportSource(CollectReportData));
    if (!saved.isEmpty())
        Q_EMIT ReportSaved(saved);
}

void TMainForm::HelpBtnClick()
{
    Q_EMIT HelpRequested(QString());
}

void TMainForm::AboutBtnClick()
{
    ExecModal(*AboutBox());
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

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedReport(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QString path = DroppedReport(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    Q_EMIT ReportDropped(path);
}
