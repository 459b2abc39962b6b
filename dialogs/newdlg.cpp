#include "dialogs/newdlg.h"

#include "core/countcheck.h"
#include "core/numfmt.h"
#include "platform/deferredicon.h"
#include "platform/msgbox.h"

#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

TNewDlg *NewDlg = nullptr;

namespace {

constexpr int DesignWidth = 317;
constexpr int DesignHeight = 368;
constexpr int DefaultLevelIndex = 1; // "95"
constexpr double DefaultConfidenceLevel = 95;
constexpr double DefaultTestLineLength = 100;
constexpr double DefaultMagnification = 100;
constexpr double DefaultTargetRA = 10;
constexpr double DefaultTestArea = 5000; // E112's circle of 79.8 mm
const QString LineCaptionText = QStringLiteral("Test Line Length");
const QString AreaCaptionText = QStringLiteral("Test Area (mm\u00b2)");

// The four levels the statistics know a multiplier for. They are written in
// the locale's own number form: a fixed "99.9" could never be read back
// where the decimal separator is a comma.
QStringList LevelItems(const QLocale &locale)
{
    return {FormatGeneral(67, locale), FormatGeneral(95, locale), FormatGeneral(99, locale),
            FormatGeneral(99.9, locale)};
}

QString DefaultLengthText(double value)
{
    return FormatFixed(value, 15, 1);
}

} // namespace

TNewDlg::TNewDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("New Measurement"));

    OperatorEdit = new QLineEdit;
    SpecimenEdit = new QLineEdit;
    for (QLineEdit *edit : {OperatorEdit, SpecimenEdit})
        edit->setMaxLength(SessionTextLimit);
    CommentsMemo = new QPlainTextEdit;
    CommentsMemo->setTabChangesFocus(true);
    // A scroll bar that comes and goes would move every wrap as the fifth
    // line appears.
    CommentsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int memoLines = 4;
    CommentsMemo->setFixedHeight(memoLines * CommentsMemo->fontMetrics().lineSpacing()
                                 + 2 * CommentsMemo->frameWidth()
                                 + 2 * static_cast<int>(CommentsMemo->document()->documentMargin()) + 2);
    CDate = new QLabel;
    CTime = new QLabel;

    auto *session = new QGroupBox(QStringLiteral("Session"));
    auto *sessionGrid = new QGridLayout(session);
    sessionGrid->addWidget(new QLabel(QStringLiteral("Operator:")), 0, 0);
    sessionGrid->addWidget(OperatorEdit, 0, 1);
    sessionGrid->addWidget(new QLabel(QStringLiteral("Specimen:")), 1, 0);
    sessionGrid->addWidget(SpecimenEdit, 1, 1);
    sessionGrid->addWidget(new QLabel(QStringLiteral("Comments:")), 2, 0, Qt::AlignLeft | Qt::AlignTop);
    sessionGrid->addWidget(CommentsMemo, 2, 1);
    auto *clock = new QHBoxLayout;
    clock->addWidget(new QLabel(QStringLiteral("Date:")));
    clock->addWidget(CDate);
    clock->addStretch(1);
    clock->addWidget(new QLabel(QStringLiteral("Time:")));
    clock->addWidget(CTime);
    clock->addStretch(1);
    sessionGrid->addLayout(clock, 3, 0, 1, 2);

    CLEdit = new QComboBox;
    CLEdit->setEditable(false);
    CLEdit->addItems(LevelItems(QLocale()));
    LineEdit = new QLineEdit;
    MagEdit = new QLineEdit;
    const int numberWidth = qMax(80, LineEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000000.0")));
    for (QWidget *field : {static_cast<QWidget *>(CLEdit), static_cast<QWidget *>(LineEdit),
                           static_cast<QWidget *>(MagEdit)})
        field->setMinimumWidth(numberWidth);

    auto *settings = new QGroupBox(QStringLiteral("Settings"));
    auto *settingsGrid = new QGridLayout(settings);
    settingsGrid->addWidget(new QLabel(QStringLiteral("Confidence Level")), 0, 0);
    settingsGrid->addWidget(CLEdit, 0, 1);
    settingsGrid->addWidget(new QLabel(QStringLiteral("(percent)")), 0, 2);
    LineCaption = new QLabel(LineCaptionText);
    LineUnit = new QLabel(QStringLiteral("millimeters"));
    settingsGrid->addWidget(LineCaption, 1, 0);
    settingsGrid->addWidget(LineEdit, 1, 1);
    settingsGrid->addWidget(LineUnit, 1, 2);
    // The planimetric method's fields take the same cells; only one
    // method's pair is shown at a time.
    AreaEdit = new QLineEdit;
    AreaEdit->setMinimumWidth(numberWidth);
    ShapeEdit = new QComboBox;
    ShapeEdit->setEditable(false);
    ShapeEdit->addItems({TestAreaShapeText(TTestAreaShape::Circle), TestAreaShapeText(TTestAreaShape::Rectangle)});
    settingsGrid->addWidget(AreaEdit, 1, 1);
    settingsGrid->addWidget(ShapeEdit, 1, 2, Qt::AlignLeft);
    // Room for either caption and either unit, so that switching the
    // method moves nothing.
    LineCaption->setMinimumWidth(
        qMax(LineCaption->sizeHint().width(), LineCaption->fontMetrics().horizontalAdvance(AreaCaptionText)));
    LineUnit->setMinimumWidth(qMax(LineUnit->sizeHint().width(), ShapeEdit->sizeHint().width()));
    AreaEdit->hide();
    ShapeEdit->hide();
    settingsGrid->addWidget(new QLabel(QStringLiteral("Magnification")), 2, 0);
    settingsGrid->addWidget(MagEdit, 2, 1);
    settingsGrid->setColumnStretch(3, 1);

    // Below the classic settings, so that those stay where they always were.
    // The list spans the unit column too: it is wider than a number, and the
    // number fields above should not grow with it.
    StatsEdit = new QComboBox;
    StatsEdit->setEditable(false);
    StatsEdit->addItems({StatisticsModeText(TStatisticsMode::Classic), StatisticsModeText(TStatisticsMode::E112)});
    TargetEdit = new QLineEdit;
    TargetEdit->setMinimumWidth(numberWidth);
    settingsGrid->addWidget(new QLabel(QStringLiteral("Statistics")), 3, 0);
    settingsGrid->addWidget(StatsEdit, 3, 1, 1, 2, Qt::AlignLeft);
    settingsGrid->addWidget(new QLabel(QStringLiteral("%RA Target")), 4, 0);
    settingsGrid->addWidget(TargetEdit, 4, 1);
    settingsGrid->addWidget(new QLabel(QStringLiteral("(percent)")), 4, 2);
    MethodEdit = new QComboBox;
    MethodEdit->setEditable(false);
    MethodEdit->addItems({MethodText(TMeasurementMethod::Intercept), MethodText(TMeasurementMethod::Planimetric)});
    settingsGrid->addWidget(new QLabel(QStringLiteral("Method")), 5, 0);
    settingsGrid->addWidget(MethodEdit, 5, 1, 1, 2, Qt::AlignLeft);

    ClearBtn = new QPushButton(DeferredStandardIcon(QStyle::SP_DialogResetButton), QStringLiteral("&Clear"));
    OKBtn = new QPushButton(DeferredStandardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
    CancelBtn = new QPushButton(DeferredStandardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"));
    OKBtn->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ClearBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto *dialog = new QVBoxLayout(this);
    dialog->addWidget(session);
    dialog->addWidget(settings);
    dialog->addStretch(1);
    dialog->addLayout(buttons);

    QWidget *order[] = {OperatorEdit, SpecimenEdit, CommentsMemo, CLEdit, LineEdit, AreaEdit, ShapeEdit, MagEdit,
                        StatsEdit, TargetEdit, MethodEdit, ClearBtn, OKBtn, CancelBtn};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    connect(Timer1, &QTimer::timeout, this, &TNewDlg::Timer1Timer);
    connect(OKBtn, &QPushButton::clicked, this, &TNewDlg::OKBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TNewDlg::ClearBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TNewDlg::CancelBtnClick);
    connect(StatsEdit, &QComboBox::currentIndexChanged, this, &TNewDlg::StatsEditChange);
    connect(MethodEdit, &QComboBox::currentIndexChanged, this, &TNewDlg::MethodEditChange);
    CLEdit->installEventFilter(this);

    // Room for the longest clock texts, so that the ticking clock never
    // makes the layout move.
    CDate->setMinimumWidth(
        CDate->fontMetrics().horizontalAdvance(QLocale().toString(QDate(2000, 12, 28), QLocale::ShortFormat)));
    CTime->setMinimumWidth(
        CTime->fontMetrics().horizontalAdvance(LongTimeText(QTime(23, 59, 59), QLocale()) + QLatin1Char('0')));
    // As near the design size as the fonts allow.
    layout()->activate();
    const int width = qMax(DesignWidth, minimumSizeHint().width());
    // The layout has no height-for-width, so its minimum is asked as well:
    // the statistics rows make the dialog taller than the design.
    const int height =
        qMax(qMax(DesignHeight, minimumSizeHint().height()), layout()->totalHeightForWidth(width));
    setFixedSize(width, height);
    // Rendering a hidden window lays out its children at their real sizes,
    // so comment lines set before the first show wrap as the box will.
    grab(QRect(0, 0, 1, 1));

    FormCreate();
}

TNewDlg::~TNewDlg()
{
    if (SessionInfo.Source == this)
        SessionInfo.Source = nullptr;
}

void TNewDlg::FormCreate()
{
    SessionInfo.Source = this;
    ClearSessionFields();
    SetDefaultSettings();
}

QString TNewDlg::OperatorText() const
{
    return OperatorEdit->text();
}

QString TNewDlg::SpecimenText() const
{
    return SpecimenEdit->text();
}

QStringList TNewDlg::CommentLines() const
{
    if (!m_reopenedComments.isEmpty() && CommentsMemo->toPlainText() == m_reopenedText)
        return m_reopenedComments;
    QStringList lines;
    const QTextDocument *document = CommentsMemo->document();
    // The box lays out only what it has shown; the rest is laid out here at
    // the box's own width so every wrap falls where the box would put it.
    const auto *plainLayout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (plainLayout)
            plainLayout->ensureBlockLayout(block);
        const QString text = block.text();
        const QTextLayout *textLayout = block.layout();
        if (!textLayout || textLayout->lineCount() == 0) {
            lines << text;
            continue;
        }
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

void TNewDlg::ClearSessionFields()
{
    OperatorEdit->clear();
    SpecimenEdit->clear();
    CommentsMemo->clear();
}

void TNewDlg::StoreDefaultSettings()
{
    MeasurementSettings.ConfidenceLevel = DefaultConfidenceLevel;
    MeasurementSettings.TestLineLength = DefaultTestLineLength;
    MeasurementSettings.Magnification = DefaultMagnification;
    MeasurementSettings.Statistics = TStatisticsMode::Classic;
    MeasurementSettings.TargetRA = DefaultTargetRA;
    MeasurementSettings.Method = TMeasurementMethod::Intercept;
    MeasurementSettings.TestArea = DefaultTestArea;
    MeasurementSettings.TestAreaShape = TTestAreaShape::Circle;
}

void TNewDlg::SetDefaultSettings()
{
    StoreDefaultSettings();
    CLEdit->setCurrentIndex(DefaultLevelIndex);
    LineEdit->setText(DefaultLengthText(DefaultTestLineLength));
    MagEdit->setText(DefaultLengthText(DefaultMagnification));
    StatsEdit->setCurrentIndex(static_cast<int>(TStatisticsMode::Classic));
    TargetEdit->setText(DefaultLengthText(DefaultTargetRA));
    StatsEditChange();
    MethodEdit->setCurrentIndex(static_cast<int>(TMeasurementMethod::Intercept));
    AreaEdit->setText(DefaultLengthText(DefaultTestArea));
    ShapeEdit->setCurrentIndex(static_cast<int>(TTestAreaShape::Circle));
    MethodEditChange();
}

void TNewDlg::MethodEditChange()
{
    const bool planimetric = MethodEdit->currentIndex() == static_cast<int>(TMeasurementMethod::Planimetric);
    LineCaption->setText(planimetric ? AreaCaptionText : LineCaptionText);
    LineEdit->setVisible(!planimetric);
    LineUnit->setVisible(!planimetric);
    AreaEdit->setVisible(planimetric);
    ShapeEdit->setVisible(planimetric);
}

void TNewDlg::StatsEditChange()
{
    // The target means nothing to the classic statistics; a disabled field
    // says so and is left out of the Tab order.
    TargetEdit->setEnabled(StatsEdit->currentIndex() == static_cast<int>(TStatisticsMode::E112));
}

void TNewDlg::SetSession(const QString &operatorName, const QString &specimen, const QStringList &comments,
                         const TMeasurementSettings &settings)
{
    OperatorEdit->setText(operatorName);
    SpecimenEdit->setText(specimen);
    // One line of the box for each of the report's lines; the box wraps
    // whatever is too wide for it, but CommentLines gives the report's own
    // lines back until the text is changed.
    CommentsMemo->setPlainText(comments.join(QLatin1Char('\n')));
    m_reopenedComments = comments;
    m_reopenedText = CommentsMemo->toPlainText();
    const int level = CLEdit->findText(FormatGeneral(settings.ConfidenceLevel));
    if (level >= 0)
        CLEdit->setCurrentIndex(level);
    LineEdit->setText(DefaultLengthText(settings.TestLineLength));
    MagEdit->setText(DefaultLengthText(settings.Magnification));
    // A reopened E112 measurement is continued in its own mode and target.
    StatsEdit->setCurrentIndex(static_cast<int>(settings.Statistics));
    TargetEdit->setText(DefaultLengthText(settings.TargetRA));
    StatsEditChange();
    MethodEdit->setCurrentIndex(static_cast<int>(settings.Method));
    if (settings.Method == TMeasurementMethod::Planimetric) {
        AreaEdit->setText(DefaultLengthText(settings.TestArea));
        ShapeEdit->setCurrentIndex(static_cast<int>(settings.TestAreaShape));
    }
    MethodEditChange();
}

void TNewDlg::ShowClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    CDate->setText(locale.toString(now.date(), QLocale::ShortFormat));
    CTime->setText(LongTimeText(now.time(), locale));
}

void TNewDlg::FormActivate()
{
    QWidget *focus = m_focusAfterMessage ? m_focusAfterMessage : OperatorEdit;
    m_focusAfterMessage = nullptr;
    focus->setFocus(Qt::ActiveWindowFocusReason);
    ShowClock();
    Timer1->start();
}

void TNewDlg::Timer1Timer()
{
    ShowClock();
}

void TNewDlg::FormClose()
{
    ShowClock();
    Timer1->stop();
}

void TNewDlg::RefuseField(QWidget *field, const QString &message)
{
    m_focusAfterMessage = field;
    Beep();
    MessageDlg(message, TMsgKind::Error);
    field->setFocus(Qt::OtherFocusReason);
}

void TNewDlg::CLEditExit()
{
    double level = 0;
    if (!TextToFloat(CLEdit->currentText(), QLocale(), &level)) {
        RefuseField(CLEdit, QStringLiteral("The confidence level must be a number."));
        return;
    }
    // Stored before the check: a level outside the range is kept, and the
    // operator is told so.
    MeasurementSettings.ConfidenceLevel = level;
    if (level < 0 || level > 100)
        RefuseField(CLEdit, QStringLiteral("The confidence level must be in the range 0 to 100."));
}

void TNewDlg::OKBtnClick()
{
    // All are read before any is stored, so a refused field leaves
    // the measurement exactly as it was.
    const auto read = [this](QWidget *field, const QString &text, const QString &notPositive,
                             double *value) {
        if (!TextToFloat(text, QLocale(), value)) {
            RefuseField(field, QStringLiteral("'%1' is not a valid floating point value").arg(text));
            return false;
        }
        if (!notPositive.isEmpty() && *value <= 0) {
            RefuseField(field, notPositive);
            return false;
        }
        return true;
    };

    // Each is one line of the report; a pasted line break would split it.
    for (QLineEdit *field : {OperatorEdit, SpecimenEdit}) {
        if (HasLineBreak(field->text())) {
            RefuseField(field, field == OperatorEdit ? QStringLiteral("The operator must be one line of text.")
                                                     : QStringLiteral("The specimen must be one line of text."));
            return;
        }
    }

    double level = 0;
    double magnification = 0;
    double length = MeasurementSettings.TestLineLength;
    double area = MeasurementSettings.TestArea;
    const auto method = static_cast<TMeasurementMethod>(MethodEdit->currentIndex());
    const bool planimetric = method == TMeasurementMethod::Planimetric;
    // Only the shown one of the test line and the test area is read.
    if (!read(CLEdit, CLEdit->currentText(), QString(), &level)
        || (!planimetric
            && !read(LineEdit, LineEdit->text(), QStringLiteral("The test line length must be greater than 0."),
                     &length))
        || (planimetric
            && !read(AreaEdit, AreaEdit->text(), QStringLiteral("The test area must be greater than 0."), &area))
        || !read(MagEdit, MagEdit->text(), QStringLiteral("The magnification must be greater than 0."),
                 &magnification))
        return;
    // The target is read only when the mode uses it; Classic keeps the
    // default, whatever the disabled field holds.
    const auto mode = static_cast<TStatisticsMode>(StatsEdit->currentIndex());
    double target = DefaultTargetRA;
    if (mode == TStatisticsMode::E112) {
        const QString outside = QStringLiteral("The %RA target must be greater than 0 and less than 100.");
        if (!read(TargetEdit, TargetEdit->text(), outside, &target))
            return;
        if (target >= 100) {
            RefuseField(TargetEdit, outside);
            return;
        }
    }

    SessionInfo.StartTime = QDateTime::currentDateTime();
    MeasurementSettings.Magnification = magnification;
    MeasurementSettings.ConfidenceLevel = level;
    MeasurementSettings.TestLineLength = length;
    MeasurementSettings.Statistics = mode;
    MeasurementSettings.TargetRA = target;
    MeasurementSettings.Method = method;
    MeasurementSettings.TestArea = area;
    MeasurementSettings.TestAreaShape = static_cast<TTestAreaShape>(ShapeEdit->currentIndex());
    Accepted = true;
    accept();
}

void TNewDlg::ClearBtnClick()
{
    ClearSessionFields();
    SetDefaultSettings();
}

void TNewDlg::CancelBtnClick()
{
    reject();
}

void TNewDlg::reject()
{
    // Esc and the close box end up here as well as Cancel: any ending that
    // is not a successful OK is a cancel.
    Accepted = false;
    QDialog::reject();
}

void TNewDlg::done(int result)
{
    FormClose();
    m_focusAfterMessage = nullptr;
    QDialog::done(result);
}

bool TNewDlg::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

bool TNewDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CLEdit && event->type() == QEvent::FocusOut && isVisible()) {
        // Opening the list or switching to another window is not leaving
        // the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            CLEditExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TNewDlg::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
