/*
 * Drives a micrograph counting session from a window made of the image view, two rows of controls
 * and a side panel with totals, suggestion settings and the field list. Nearly every handler
 * passes its input to the TCountingSession given to the constructor and then calls Refresh, which
 * reads the session's state back into every widget; the widgets keep no count of their own. The
 * session also reports through the Status, Tell and Ask callbacks that the constructor installs
 * and the destructor removes. The two modes that take over the view's mouse, measuring the scale
 * bar and excluding areas, switch each other off.
 */
#include "dialogs/micrographform.h"

#include "core/numfmt.h"
#include "dialogs/micrographview.h"
#include "imaging/overlay.h"
#include "imaging/patternsize.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "core/savefile.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TMicrographForm *MicrographForm = nullptr;

namespace {

// Pixel size of the bold font used for the running total.
constexpr int TotalPixels = 34;

const QString ImageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff);;All files (*)");
const QString FieldsFilter = QStringLiteral("Micrograph fields (*.json)");

QPushButton *Button(const QString &caption, const QString &tip)
{
    auto *button = new QPushButton(caption);
    button->setToolTip(tip);
    // The image keeps the keyboard: buttons are for the mouse.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The sensitivity slider's step for a sensitivity of 0..1.
int SliderValue(double sensitivity)
{
    // Rounds to the nearest step, so 0.37 gives 37 and 0.375 gives 38. The form compares these
    // integer steps, not doubles, to tell a moved slider from one still resting on the session's
    // value.
    return static_cast<int>(std::lround(sensitivity * 100));
}

} // namespace

// Every widget is made in the member list, so the const pointers are set before the body lays them
// out. The session is held by reference, and the destructor still writes to it.
TMicrographForm::TMicrographForm(TCountingSession &session, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , View(new TMicrographView)
    , OpenBtn(Button(QStringLiteral("&Open Image..."), QStringLiteral("Open a micrograph (Ctrl+O), or drop one on the window")))
    , MeasureBarBtn(Button(QStringLiteral("&Measure Scale Bar"), QStringLiteral("Drag a line along the image's scale bar, then type its length")))
    , BarLengthEdit(new QLineEdit)
    , UmPerPixelEdit(new QLineEdit)
    , PatternCombo(new QComboBox)
    , SeedEdit(new QLineEdit)
    , NewPlacementBtn(Button(QStringLiteral("New &Placement"), QStringLiteral("Place the pattern elsewhere with a new seed")))
    , UndoBtn(Button(QStringLiteral("&Undo"), QStringLiteral("Undo the last mark change (Ctrl+Z)")))
    , RedoBtn(Button(QStringLiteral("&Redo"), QStringLiteral("Redo (Ctrl+Shift+Z)")))
    , NextBtn(Button(QStringLiteral("&Next"), QStringLiteral("Hand the total to the count grid and go on to the next field (Enter)")))
    , SavePictureBtn(Button(QStringLiteral("Save P&icture..."), QStringLiteral("Save the image with its fields as PNG")))
    , SaveFieldsBtn(Button(QStringLiteral("&Save Fields..."), QStringLiteral("Save the counted fields for checking or continuing later")))
    , OpenFieldsBtn(Button(QStringLiteral("Open &Fields..."), QStringLiteral("Open fields saved earlier")))
    , CalibrationLabel(new QLabel)
    , PatternLabel(new QLabel)
    , TotalLabel(new QLabel)
    , LegendLabel(new QLabel)
    , FieldList(new QListWidget)
    , StatusBar(new QStatusBar)
    , SuggestBtn(Button(QStringLiteral("Su&ggest"), QStringLiteral("Propose the boundary crossings read from the image "
                                                                   "along the pattern (S); Enter accepts them, Esc "
                                                                   "drops them, a click turns one off or on")))
    , BrightBoundariesCheck(new QCheckBox(QStringLiteral("&Bright boundaries")))
    , SensitivitySlider(new QSlider(Qt::Horizontal))
    , ProposedLabel(new QLabel)
    , PatternSizeBtn(Button(QStringLiteral("Pattern Si&ze"), QStringLiteral("Propose the magnification or test line "
                                                                            "that gives about 50 crossings per field "
                                                                            "on this specimen")))
    , PatternSizeLabel(new QLabel)
    , ShowBoundariesBtn(Button(QStringLiteral("Show Boundaries"),
                               QStringLiteral("Draw the boundaries Suggest reads over the image (B); hatched areas "
                                              "are left out")))
    , ExcludeAreaBtn(Button(QStringLiteral("Exclude Area"),
                            QStringLiteral("Drag a rectangle that nothing is suggested or placed on, such as a label "
                                           "(X); right-click one to remove it")))
    , m_session(session)
{
    setWindowTitle(QStringLiteral("Micrograph"));
    setAcceptDrops(true);

    MeasureBarBtn->setCheckable(true);
    BarLengthEdit->setPlaceholderText(QStringLiteral("bar \u00B5m"));
    BarLengthEdit->setToolTip(QStringLiteral("The scale bar's length in \u00B5m; Enter calibrates from the line drawn on it"));
    BarLengthEdit->setMaximumWidth(90);
    UmPerPixelEdit->setPlaceholderText(QStringLiteral("\u00B5m per pixel"));
    UmPerPixelEdit->setToolTip(QStringLiteral("Micrometres per pixel; Enter calibrates"));
    UmPerPixelEdit->setMaximumWidth(110);
    // Starts with the three line patterns. The first argument matters only when an area pattern is
    // offered.
    OfferPatterns(TPatternKind::Circles, false);
    // findData gives -1, which means no selection, when the session's kind is not among the kinds
    // offered.
    PatternCombo->setCurrentIndex(PatternCombo->findData(static_cast<int>(m_session.PatternKind())));
    PatternCombo->setFocusPolicy(Qt::NoFocus);
    // A planimetric measurement offers "test rectangle", longer than any
    // test line's name.
    PatternCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    SeedEdit->setToolTip(QStringLiteral("The placement's seed; type one and press Enter to reproduce a field"));
    // Room for the longest seed, twenty digits.
    SeedEdit->setMinimumWidth(SeedEdit->fontMetrics().horizontalAdvance(QString(21, QLatin1Char('0'))));

    QFont big = TotalLabel->font();
    big.setPixelSize(TotalPixels);
    big.setBold(true);
    TotalLabel->setFont(big);
    TotalLabel->setAlignment(Qt::AlignCenter);
    PatternLabel->setWordWrap(true);
    // The side panel keeps the field list's width; longer texts wrap.
    for (QLabel *label : {CalibrationLabel, PatternSizeLabel}) {
        label->setWordWrap(true);
        label->setMaximumWidth(220);
    }
    FieldList->setFocusPolicy(Qt::NoFocus);
    FieldList->setMaximumWidth(220);

    auto *files = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{OpenBtn, OpenFieldsBtn, SaveFieldsBtn, SavePictureBtn})
        files->addWidget(w);
    files->addStretch(1);
    files->addWidget(MeasureBarBtn);
    files->addWidget(BarLengthEdit);
    files->addWidget(new QLabel(QStringLiteral("\u00B5m/px")));
    files->addWidget(UmPerPixelEdit);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(new QLabel(QStringLiteral("Pattern")));
    fieldRow->addWidget(PatternCombo);
    fieldRow->addWidget(new QLabel(QStringLiteral("Seed")));
    fieldRow->addWidget(SeedEdit);
    fieldRow->addWidget(NewPlacementBtn);
    fieldRow->addStretch(1);
    fieldRow->addWidget(UndoBtn);
    fieldRow->addWidget(RedoBtn);
    fieldRow->addWidget(NextBtn);

    BrightBoundariesCheck->setToolTip(QStringLiteral("Boundaries brighter than the grains, as in SEM and inverted "
                                                     "images"));
    BrightBoundariesCheck->setFocusPolicy(Qt::NoFocus);
    SensitivitySlider->setRange(0, 100);
    // Starts at the default options' sensitivity. Refresh then moves it to the session's own
    // value.
    SensitivitySlider->setValue(SliderValue(TSuggestOptions().Sensitivity));
    SensitivitySlider->setToolTip(QStringLiteral("Higher finds fainter boundaries and risks false ones; the middle "
                                                 "suits ordinary micrographs"));
    SensitivitySlider->setFocusPolicy(Qt::NoFocus);
    SensitivitySlider->setMaximumWidth(220);
    // Each new value may make a new boundary map, a second or two on a
    // large image: only the value the slider is let go at counts.
    SensitivitySlider->setTracking(false);
    ShowBoundariesBtn->setCheckable(true);
    ExcludeAreaBtn->setCheckable(true);
    ProposedLabel->setToolTip(QStringLiteral("The total of the proposals that are on, not yet counted"));

    auto *totals = new QHBoxLayout;
    totals->addStretch(1);
    totals->addWidget(TotalLabel);
    totals->addWidget(ProposedLabel);
    totals->addStretch(1);
    auto *sensitivity = new QHBoxLayout;
    sensitivity->addWidget(new QLabel(QStringLiteral("Sensitivity")));
    sensitivity->addWidget(SensitivitySlider, 1);

    auto *side = new QVBoxLayout;
    side->addLayout(totals);
    side->addWidget(SuggestBtn);
    side->addWidget(BrightBoundariesCheck);
    side->addLayout(sensitivity);
    auto *boundaries = new QHBoxLayout;
    boundaries->addWidget(ShowBoundariesBtn);
    boundaries->addWidget(ExcludeAreaBtn);
    side->addLayout(boundaries);
    side->addWidget(CalibrationLabel);
    side->addWidget(PatternLabel);
    side->addWidget(PatternSizeBtn);
    side->addWidget(PatternSizeLabel);
    side->addWidget(new QLabel(QStringLiteral("Fields")));
    side->addWidget(FieldList, 1);

    auto *middle = new QHBoxLayout;
    middle->addWidget(View, 1);
    middle->addLayout(side);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(files);
    layout->addLayout(fieldRow);
    layout->addLayout(middle, 1);
    layout->addWidget(LegendLabel);
    layout->addWidget(StatusBar);
    resize(1100, 760);

    connect(OpenBtn, &QPushButton::clicked, this, &TMicrographForm::OpenBtnClick);
    connect(MeasureBarBtn, &QPushButton::toggled, this, &TMicrographForm::MeasureBarBtnClick);
    connect(BarLengthEdit, &QLineEdit::returnPressed, this, &TMicrographForm::BarLengthEditReturn);
    connect(UmPerPixelEdit, &QLineEdit::returnPressed, this, &TMicrographForm::UmPerPixelEditReturn);
    // Uses activated rather than currentIndexChanged, so only the operator's choice changes the
    // kind, never Refresh's setCurrentIndex.
    connect(PatternCombo, &QComboBox::activated, this, &TMicrographForm::PatternComboChange);
    connect(SeedEdit, &QLineEdit::returnPressed, this, &TMicrographForm::SeedEditReturn);
    connect(NewPlacementBtn, &QPushButton::clicked, this, &TMicrographForm::NewPlacementBtnClick);
    connect(UndoBtn, &QPushButton::clicked, this, &TMicrographForm::UndoBtnClick);
    connect(RedoBtn, &QPushButton::clicked, this, &TMicrographForm::RedoBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TMicrographForm::NextBtnClick);
    connect(SavePictureBtn, &QPushButton::clicked, this, &TMicrographForm::SavePictureBtnClick);
    connect(SaveFieldsBtn, &QPushButton::clicked, this, &TMicrographForm::SaveFieldsBtnClick);
    connect(OpenFieldsBtn, &QPushButton::clicked, this, &TMicrographForm::OpenFieldsBtnClick);
    connect(FieldList, &QListWidget::itemSelectionChanged, this, &TMicrographForm::FieldListSelect);
    connect(View, &TMicrographView::Clicked, this, &TMicrographForm::ClickAt);
    connect(View, &TMicrographView::RightClicked, this, &TMicrographForm::ViewRightClick);
    connect(View, &TMicrographView::AreaDrawn, this, &TMicrographForm::ExcludeArea);
    connect(ShowBoundariesBtn, &QPushButton::toggled, this, &TMicrographForm::ShowBoundariesBtnClick);
    connect(ExcludeAreaBtn, &QPushButton::toggled, this, &TMicrographForm::ExcludeAreaBtnClick);
    // The view keeps the keyboard and forwards Enter, Backspace, S and Esc as signals. These reach
    // the same handlers as the buttons.
    connect(View, &TMicrographView::EnterPressed, this, &TMicrographForm::NextBtnClick);
    connect(View, &TMicrographView::BackspacePressed, this, &TMicrographForm::BackspaceKey);
    connect(View, &TMicrographView::SuggestPressed, this, &TMicrographForm::SuggestBtnClick);
    connect(View, &TMicrographView::EscapePressed, this, &TMicrographForm::EscapeKey);
    connect(SuggestBtn, &QPushButton::clicked, this, &TMicrographForm::SuggestBtnClick);
    connect(PatternSizeBtn, &QPushButton::clicked, this, &TMicrographForm::PatternSizeBtnClick);
    // Both controls feed one handler, which builds the options from both widgets whichever of them
    // moved.
    connect(BrightBoundariesCheck, &QCheckBox::toggled, this, &TMicrographForm::SuggestOptionsChange);
    connect(SensitivitySlider, &QSlider::valueChanged, this, &TMicrographForm::SuggestOptionsChange);
    // A file dropped on the view goes through OpenImage, the same path the Open button takes.
    connect(View, &TMicrographView::FileDropped, this, &TMicrographForm::OpenImage);
    // A finished scale-bar line only moves the focus to the length box. The line itself is read
    // back from the view when Enter is pressed there.
    connect(View, &TMicrographView::LineMeasured, this, [this](QLineF line) {
        Q_UNUSED(line);
        BarLengthEdit->setFocus();
        ShowStatus(QStringLiteral("Type the scale bar's length in \u00B5m and press Enter."));
    });
    auto *open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, &TMicrographForm::OpenBtnClick);
    auto *undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo, &QShortcut::activated, this, &TMicrographForm::UndoBtnClick);
    auto *redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect(redo, &QShortcut::activated, this, &TMicrographForm::RedoBtnClick);
    // A button's own shortcut clicks it a moment later, with an animation;
    // the key turns these at once.
    auto *showBoundaries = new QShortcut(QKeySequence(Qt::Key_B), this);
    connect(showBoundaries, &QShortcut::activated, ShowBoundariesBtn, &QPushButton::toggle);
    auto *excludeArea = new QShortcut(QKeySequence(Qt::Key_X), this);
    connect(excludeArea, &QShortcut::activated, ExcludeAreaBtn, &QPushButton::toggle);

    // Status text goes to the status bar. Tell maps Information and Warning through and any other
    // kind to Error. Ask is true only for Yes.
    m_session.Status = [this](const QString &text) { ShowStatus(text); };
    m_session.Tell = [](TSessionMessageKind kind, const QString &text) {
        MessageDlg(text, kind == TSessionMessageKind::Information ? TMsgKind::Information
                         : kind == TSessionMessageKind::Warning   ? TMsgKind::Warning
                                                                  : TMsgKind::Error);
    };
    m_session.Ask = [](const QString &question) {
        return MessageDlg(question, TMsgKind::Confirm, TMsgButtons::YesNo) == TMsgResult::Yes;
    };

    // Focus starts on the image so its keys work at once. Refresh then fills every widget from the
    // session's current state.
    View->setFocus();
    Refresh();
}

TMicrographForm::~TMicrographForm()
{
    // The session outlives the window and must not call back into it.
    m_session.Status = nullptr;
    m_session.Tell = nullptr;
    m_session.Ask = nullptr;
}

// ---------------------------------------------------------------------------
// What the window shows

void TMicrographForm::ShowStatus(const QString &text)
{
    m_status = text;
    StatusBar->showMessage(text);
}

namespace {

// The calibration box shows the image's calibration, or the one its file
// offers until the operator takes or overrides it.
QString CalibrationEditText(const TCountingSession &session)
{
    // Uses the image's own calibration if valid, else the file's offer, else an empty box. The
    // number has six significant digits in the current locale, so an offer of 0.1234567 shows as
    // 0.123457.
    double um = session.UmPerPixel();
    if (!IsCalibration(um))
        um = session.OfferedCalibration().UmPerPixel;
    return IsCalibration(um) ? QLocale().toString(um, 'g', 6) : QString();
}

QString CalibrationLabelText(const TCountingSession &session)
{
    // The file's offer is mentioned only while the image has no valid calibration of its own. Once
    // one is set, the label names its source instead.
    if (!IsCalibration(session.UmPerPixel()) && IsCalibration(session.OfferedCalibration().UmPerPixel))
        return QStringLiteral("Calibration: %1 offered by the file (%2); Enter takes it")
            .arg(CalibrationText(session.OfferedCalibration().UmPerPixel), session.OfferedCalibration().Source);
    QString text = QStringLiteral("Calibration: ") + CalibrationText(session.UmPerPixel());
    switch (session.CalibrationSource()) {
    case TCalibrationSource::ScaleBar:
        return text + QStringLiteral(" (scale bar)");
    case TCalibrationSource::File:
        return text + QStringLiteral(" (from the file)");
    default:
        return text;
    }
}

} // namespace

void TMicrographForm::Refresh()
{
    // Whatever the command changed, the status line states no old figure.
    m_session.RestateStatus();
    // Read through a const reference so the lines below use only the session's queries.
    // BoundaryPicture is the one call made on m_session itself.
    const TCountingSession &session = m_session;
    // The session may have opened an image behind the window's back (the
    // fields of a report).
    if (session.Image().Display.cacheKey() != m_shownImage) {
        m_shownImage = session.Image().Display.cacheKey();
        View->SetImage(session.Image().Display);
        m_shownMap = -1;
    }
    if (ShowBoundariesBtn->isChecked() && session.HasImage()) {
        // The map is made on first need, which on a large image is felt.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The map is requested on every refresh but handed to the view only when its revision
        // differs from the one shown. An m_shownMap of -1 means no map is on screen.
        const QImage map = m_session.BoundaryPicture(SuggestOptions());
        if (m_session.BoundaryMapRevision() != m_shownMap) {
            View->SetBoundaryMap(map);
            m_shownMap = m_session.BoundaryMapRevision();
        }
        QGuiApplication::restoreOverrideCursor();
    } else if (m_shownMap != -1) {
        View->SetBoundaryMap(QImage());
        m_shownMap = -1;
    }
    {
        // Each image has its own choices: another image shown shows its
        // own, and without an image there is nothing to choose them for.
        const TSuggestOptions options = session.SuggestOptions();
        // Blocked so that setting the widgets from the session does not run SuggestOptionsChange
        // and write the same values straight back.
        const QSignalBlocker blockCheck(BrightBoundariesCheck);
        const QSignalBlocker blockSlider(SensitivitySlider);
        BrightBoundariesCheck->setChecked(options.BrightBoundaries);
        // Setting even the same value would pull back a slider being dragged.
        if (SensitivitySlider->value() != SliderValue(options.Sensitivity))
            SensitivitySlider->setValue(SliderValue(options.Sensitivity));
        BrightBoundariesCheck->setEnabled(session.HasImage());
        SensitivitySlider->setEnabled(session.HasImage());
    }
    View->SetExcludedAreas(session.Exclusions(), session.Annotations());
    View->SetFields(session.Overlay(false));
    View->SetUmPerPixel(session.UmPerPixel());

    CalibrationLabel->setText(CalibrationLabelText(session));
    CalibrationLabel->setToolTip(IsCalibration(session.OfferedCalibration().UmPerPixel)
                                     ? QStringLiteral("From ") + session.OfferedCalibration().Source
                                     : QString());
    // Area patterns state a test area and the others a test length. Both come from the same test
    // size, magnification and calibration.
    if (IsAreaPattern(session.PatternKind()))
        PatternLabel->setText(QStringLiteral("Test area: ")
                              + PatternAreaText(session.TestLineMm(), session.Magnification(), session.UmPerPixel(),
                                                QLocale()));
    else
        PatternLabel->setText(QStringLiteral("Test pattern: ")
                              + PatternLengthText(session.TestLineMm(), session.Magnification(), session.UmPerPixel(),
                                                  QLocale()));
    // A box the operator is typing in keeps its text. It is refilled by the first Refresh after it
    // loses focus.
    if (!UmPerPixelEdit->hasFocus())
        UmPerPixelEdit->setText(CalibrationEditText(session));
    if (!SeedEdit->hasFocus())
        SeedEdit->setText(session.HasPattern() ? QString::number(session.Seed()) : QString());
    PatternCombo->setCurrentIndex(PatternCombo->findData(static_cast<int>(session.PatternKind())));
    TotalLabel->setText(FormatGeneral(session.ShownTotal()));
    // Beside the counted total, so the two are never added up by eye.
    ProposedLabel->setText(session.HasProposals() && session.ShownField() < 0
                               ? QStringLiteral("+ %1 proposed").arg(FormatGeneral(session.ProposedTotal()))
                               : QString());
    // Suggest and Next need a placed pattern, while Save Picture needs only an image.
    SuggestBtn->setEnabled(session.HasPattern());
    UndoBtn->setEnabled(session.Marks().CanUndo());
    RedoBtn->setEnabled(session.Marks().CanRedo());
    NextBtn->setEnabled(session.HasPattern());
    SavePictureBtn->setEnabled(session.HasImage());
    // Proposed from the first field on; never applied by itself.
    PatternSizeLabel->setText(session.Fields().isEmpty() ? QString() : PatternSizeAdvice());

    // Blocked because clear and setCurrentRow would otherwise call FieldListSelect, which calls
    // Refresh again.
    const QSignalBlocker block(FieldList);
    FieldList->clear();
    for (const TField &field : session.Fields())
        FieldList->addItem(QStringLiteral("Row %1: %2  (%3)")
                               .arg(field.Row)
                               .arg(FormatGeneral(MarksTotal(field.Marks)), PatternKindName(field.Pattern.Kind)));
    // The last row stands for the field being counted, and its index equals the number of saved
    // fields. With two saved fields, rows 0 and 1 are those fields and row 2 is Counting.
    FieldList->addItem(QStringLiteral("Counting: %1").arg(FormatGeneral(session.CurrentTotal())));
    // A ShownField of -1 means the field being counted, which is selected as that last row.
    FieldList->setCurrentRow(session.ShownField() >= 0 ? session.ShownField()
                                                        : static_cast<int>(session.Fields().size()));
}

// ---------------------------------------------------------------------------
// The measurement

void TMicrographForm::SetMeasurement(double testLineLength, double magnification)
{
    // Fields and marks of the other method cannot be counted under this
    // one; only a New measurement changes the method, and it drops them too.
    // The size first, quietly: the kind then lays the pattern at its size.
    if (IsAreaPattern(m_session.PatternKind())) {
        m_session.ClearFields();
        OfferPatterns(TPatternKind::Circles, false);
        m_session.SetMeasurement(testLineLength, magnification);
        m_session.SetPatternKind(TPatternKind::Circles);
    }
    // For line patterns only the size is set here, and no fields are cleared by this method.
    m_session.SetMeasurement(testLineLength, magnification);
    Refresh();
}

void TMicrographForm::SetTestArea(double areaMm2, double magnification, TPatternKind shape)
{
    // Fields are dropped only when the shape changes. A new area under the same shape keeps them
    // here.
    if (m_session.PatternKind() != shape)
        m_session.ClearFields();
    // The combo then offers just this shape, and the legend switches to the grain marks.
    OfferPatterns(shape, true);
    // The size goes in before the kind, as in SetMeasurement, so the pattern is laid at the new
    // area.
    m_session.SetMeasurement(areaMm2, magnification);
    m_session.SetPatternKind(shape);
    Refresh();
}

void TMicrographForm::OfferPatterns(TPatternKind areaKind, bool area)
{
    // Blocked so that refilling the combo sends no signal to the form.
    const QSignalBlocker block(PatternCombo);
    PatternCombo->clear();
    // An area measurement offers only its own shape. Otherwise areaKind is ignored, and line,
    // lines and circles are offered.
    if (area) {
        PatternCombo->addItem(PatternKindName(areaKind), static_cast<int>(areaKind));
        LegendLabel->setText(
            QStringLiteral("Click \u25CF 1: a grain wholly inside \u2022 Shift+click \u25B2 \u00BD: a grain the "
                           "outline cuts")
            + (areaKind == TPatternKind::TestRectangle ? QStringLiteral(" (the four corner grains are not marked)")
                                                       : QString())
            + QStringLiteral(" \u2022 Right-click: remove"));
        return;
    }
    for (TPatternKind kind : {TPatternKind::Line, TPatternKind::Lines, TPatternKind::Circles})
        PatternCombo->addItem(PatternKindName(kind), static_cast<int>(kind));
    LegendLabel->setText(QStringLiteral(
        "Click \u25CF 1: a boundary crossing \u2022 Shift+click \u25B2 \u00BD: a line end on a boundary or a tangent "
        "\u2022 Ctrl+click \u25A0 1\u00BD: a triple point \u2022 Right-click: remove"));
}

void TMicrographForm::ClearFields()
{
    m_session.ClearFields();
    Refresh();
}

// ---------------------------------------------------------------------------
// Placing patterns and calibrating

bool TMicrographForm::PlaceWithSeed(std::uint64_t seed)
{
    // Returns the session's answer, so SeedEditReturn moves focus to the image only when a pattern
    // was placed.
    const bool placed = m_session.PlaceWithSeed(seed);
    Refresh();
    return placed;
}

void TMicrographForm::SetPatternKind(TPatternKind kind)
{
    m_session.SetPatternKind(kind);
    Refresh();
}

bool TMicrographForm::SetCalibration(double umPerPixel, TCalibrationSource source)
{
    // Compared before and after, so the scale-bar line and mode are cleared only when the
    // calibration really changed, not when the same value is confirmed again.
    const double before = m_session.UmPerPixel();
    const bool done = m_session.SetCalibration(umPerPixel, source);
    if (done && m_session.UmPerPixel() != before) {
        View->SetMeasureLine(QLineF());
        MeasureBarBtn->setChecked(false);
    }
    Refresh();
    return done;
}

bool TMicrographForm::CalibrateFromLine(const QLineF &line, double micrometres)
{
    // A line or length that yields no calibration goes to the session's CalibrateFromLine, and its
    // result is returned. A usable result is set with the scale bar as its source.
    const double um = UmPerPixelFromLine(line, micrometres);
    if (um == 0)
        return m_session.CalibrateFromLine(line, micrometres);
    return SetCalibration(um, TCalibrationSource::ScaleBar);
}

void TMicrographForm::MeasureBarBtnClick(bool on)
{
    // Turning this mode on turns the exclusion mode off. That button's toggled signal then takes
    // the view out of excluding.
    if (on)
        ExcludeAreaBtn->setChecked(false);
    View->SetMeasuring(on);
    if (on)
        ShowStatus(QStringLiteral("Drag a line along the image's scale bar."));
}

void TMicrographForm::BarLengthEditReturn()
{
    double um = 0;
    // Text that is not a number becomes 0 and is passed on like any other length.
    if (!TextToFloat(BarLengthEdit->text(), QLocale(), &um))
        um = 0;
    // Focus returns to the image only when the calibration took. Otherwise it stays in the box for
    // another try.
    if (CalibrateFromLine(View->MeasureLine(), um))
        View->setFocus();
}

void TMicrographForm::UmPerPixelEditReturn()
{
    // The value the file states, confirmed as shown, is taken exactly and
    // kept as read from the file.
    if (!IsCalibration(m_session.UmPerPixel()) && IsCalibration(m_session.OfferedCalibration().UmPerPixel)
        && UmPerPixelEdit->text() == CalibrationEditText(m_session)) {
        if (SetCalibration(m_session.OfferedCalibration().UmPerPixel, TCalibrationSource::File))
            View->setFocus();
        return;
    }
    // Any other text is parsed in the current locale. Unparsable text becomes 0 and goes to
    // SetCalibration with its default source.
    double um = 0;
    if (!TextToFloat(UmPerPixelEdit->text(), QLocale(), &um))
        um = 0;
    if (SetCalibration(um))
        View->setFocus();
}

// ---------------------------------------------------------------------------
// Counting

bool TMicrographForm::ClickAt(QPointF imagePos, Qt::KeyboardModifiers modifiers)
{
    // Ctrl is tested first, so Ctrl+Shift counts as a triple point with weight 1.5, not 0.5.
    double weight = 1;
    if (modifiers & Qt::ControlModifier)
        weight = 1.5;
    else if (modifiers & Qt::ShiftModifier)
        weight = 0.5;
    // Returns whether the session placed a mark. The window refreshes either way.
    const bool placed = m_session.ClickAt(imagePos, weight, View->Zoom());
    Refresh();
    return placed;
}

bool TMicrographForm::RemoveMarkAt(QPointF imagePos)
{
    const bool removed = m_session.RemoveMarkAt(imagePos, View->Zoom());
    Refresh();
    return removed;
}

void TMicrographForm::BackspaceKey()
{
    // Backspace removes the last mark placed, while right-click removes the mark under the
    // pointer.
    m_session.RemoveLastMark();
    Refresh();
}

// Refresh enables Undo and Redo from the marks' CanUndo and CanRedo. The Ctrl+Z and Ctrl+Shift+Z
// shortcuts call these handlers directly, without going through the buttons.
void TMicrographForm::UndoBtnClick()
{
    m_session.Undo();
    Refresh();
}

void TMicrographForm::RedoBtnClick()
{
    m_session.Redo();
    Refresh();
}

void TMicrographForm::NextBtnClick()
{
    m_session.Next(m_countSink);
    Refresh();
}

// ---------------------------------------------------------------------------
// Suggested crossings

TSuggestOptions TMicrographForm::SuggestOptions() const
{
    // The session's, not the widgets': a sensitivity read from a fields file
    // may lie between two of the slider's steps.
    return m_session.SuggestOptions();
}

bool TMicrographForm::Suggest()
{
    // The wait cursor covers only the session's work. Refresh sets its own wait cursor when it
    // builds a boundary map.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool found = m_session.Suggest(SuggestOptions(), View->Zoom());
    QGuiApplication::restoreOverrideCursor();
    Refresh();
    return found;
}

void TMicrographForm::SuggestBtnClick()
{
    Suggest();
}

void TMicrographForm::EscapeKey()
{
    // Without proposals, Esc does nothing: it neither changes the status nor refreshes.
    if (!m_session.Suggested())
        return;
    m_session.DropProposals();
    ShowStatus(QStringLiteral("Proposals dropped."));
    Refresh();
}

void TMicrographForm::SuggestOptionsChange()
{
    // Built from both widgets together, since a change to either one is a change of the whole
    // option set.
    TSuggestOptions options;
    options.BrightBoundaries = BrightBoundariesCheck->isChecked();
    options.Sensitivity = SensitivitySlider->value() / 100.0;
    // The slider still on a sensitivity read from a file leaves it as read.
    if (SensitivitySlider->value() == SliderValue(m_session.SuggestOptions().Sensitivity))
        options.Sensitivity = m_session.SuggestOptions().Sensitivity;
    m_session.SetSuggestOptions(options);
    // Proposals already on screen are read again at once under the new options. Otherwise only the
    // display is brought up to date.
    if (m_session.Suggested())
        Suggest();
    else
        Refresh();
}

void TMicrographForm::ShowBoundariesBtnClick(bool on)
{
    // Refresh does the work, building or clearing the map according to the button's state.
    Refresh();
    if (on && m_session.HasImage())
        ShowStatus(QStringLiteral("Shown in green: the boundaries Suggest reads. Hatched areas are left out."));
}

void TMicrographForm::ExcludeAreaBtnClick(bool on)
{
    // Turning this mode on ends scale-bar measuring through that button's toggled handler.
    if (on)
        MeasureBarBtn->setChecked(false);
    View->SetExcluding(on);
    if (on)
        ShowStatus(QStringLiteral("Drag a rectangle to exclude it; right-click an excluded area to remove it."));
}

bool TMicrographForm::ExcludeArea(const QRectF &imageRect)
{
    // The rectangle arrives in image coordinates, and the session decides whether it is kept.
    const bool done = m_session.AddExclusion(imageRect);
    Refresh();
    return done;
}

void TMicrographForm::ViewRightClick(QPointF imagePos)
{
    // Right-click removes an excluded area while the exclusion mode is on, and a mark otherwise.
    if (ExcludeAreaBtn->isChecked()) {
        m_session.RemoveExclusionAt(imagePos);
        Refresh();
    } else {
        RemoveMarkAt(imagePos);
    }
}

void TMicrographForm::NewPlacementBtnClick()
{
    // The session chooses the new seed. Refresh then shows it in the seed box, unless that box has
    // the focus.
    m_session.PlaceNew();
    Refresh();
}

void TMicrographForm::SeedEditReturn()
{
    bool ok = false;
    // Anything toULongLong rejects, including an empty box, gets the message and leaves the
    // placement as it was.
    const std::uint64_t seed = SeedEdit->text().trimmed().toULongLong(&ok);
    if (!ok) {
        MessageDlg(QStringLiteral("The seed must be a whole number from 0 to 18446744073709551615."), TMsgKind::Error);
        return;
    }
    // Focus returns to the image only when the seed placed a pattern.
    if (PlaceWithSeed(seed))
        View->setFocus();
}

void TMicrographForm::PatternComboChange(int index)
{
    // The item's data is the TPatternKind that OfferPatterns stored as an int.
    SetPatternKind(static_cast<TPatternKind>(PatternCombo->itemData(index).toInt()));
}

void TMicrographForm::FieldListSelect()
{
    // The current row is a saved field's index, or the number of fields when the Counting row is
    // chosen.
    m_session.ShowField(FieldList->currentRow());
    Refresh();
}

// ---------------------------------------------------------------------------
// Files

QString TMicrographForm::AskOpenFile(const QString &caption, const QString &filter)
{
    // Returns the chosen path, or an empty string when cancelled. Every caller treats an empty
    // string as nothing to open.
    QFileDialog dialog(this, caption);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString TMicrographForm::PatternSizeAdvice() const
{
    // The proposal is worked out from the fields and images counted so far, at the current test
    // line and magnification.
    return PatternSizeText(ProposePatternSize(m_session.Fields(), m_session.FieldImages(), m_session.TestLineMm(),
                                              m_session.Magnification()),
                           m_session.TestLineMm(), m_session.Magnification());
}

void TMicrographForm::PatternSizeBtnClick()
{
    MessageDlg(PatternSizeAdvice(), TMsgKind::Information);
}

void TMicrographForm::OpenBtnClick()
{
    const QString path = AskOpenFile(QStringLiteral("Open Image"), ImageFilter);
    if (!path.isEmpty())
        OpenImage(path);
}

bool TMicrographForm::OpenImage(const QString &path)
{
    // Scale-bar measuring ends only when the image opened. A failed open leaves the mode as it
    // was.
    const bool opened = m_session.OpenImage(path);
    if (opened)
        MeasureBarBtn->setChecked(false);
    Refresh();
    return opened;
}

void TMicrographForm::SavePictureBtnClick()
{
    TSaveDialog dialog;
    dialog.Filters = {QStringLiteral("PNG image (*.png)")};
    dialog.DefaultExt = QStringLiteral("png");
    // The name comes from the image file without its last extension, so grain.tif suggests
    // grain-fields.png.
    dialog.FileName = QFileInfo(m_session.Image().FileName).completeBaseName() + QStringLiteral("-fields.png");
    if (dialog.Execute(this))
        SavePicture(dialog.FileName);
}

bool TMicrographForm::SavePicture(const QString &path)
{
    if (!m_session.HasImage()) {
        MessageDlg(QStringLiteral("There is no image to save."), TMsgKind::Information);
        return false;
    }
    const QImage picture = RenderPicture(m_session.Image().Display, m_session.Overlay(true), m_session.UmPerPixel());
    // The PNG is encoded in memory and then written in one step by SaveFileWhole. A null picture,
    // a failed encoding and a failed write all give the same message.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (picture.isNull() || !writer.write(picture) || !SaveFileWhole(path, bytes)) {
        MessageDlg(QStringLiteral("Cannot save the picture \"%1\".").arg(QFileInfo(path).fileName()), TMsgKind::Error);
        return false;
    }
    ShowStatus(QStringLiteral("Saved the picture \"%1\".").arg(QFileInfo(path).fileName()));
    return true;
}

void TMicrographForm::SaveFieldsBtnClick()
{
    TSaveDialog dialog;
    dialog.Filters = {FieldsFilter};
    dialog.DefaultExt = QStringLiteral("json");
    if (dialog.Execute(this))
        SaveFields(dialog.FileName);
}

bool TMicrographForm::SaveFields(const QString &path)
{
    QByteArray bytes;
    // When FieldsFile returns false, this method returns at once without a message of its own.
    if (!m_session.FieldsFile(&bytes))
        return false;
    if (!SaveFileWhole(path, bytes)) {
        MessageDlg(QStringLiteral("Cannot write the fields file \"%1\".").arg(QFileInfo(path).fileName()), TMsgKind::Error);
        return false;
    }
    ShowStatus(QStringLiteral("Saved %1 fields to \"%2\".").arg(m_session.Fields().size()).arg(QFileInfo(path).fileName()));
    return true;
}

void TMicrographForm::OpenFieldsBtnClick()
{
    const QString path = AskOpenFile(QStringLiteral("Open Fields"), FieldsFilter);
    if (!path.isEmpty())
        OpenFields(path);
}

bool TMicrographForm::OpenFields(const QString &path)
{
    const bool opened = m_session.OpenFields(path);
    // Refreshed before the question, so the opened fields are on screen while the file dialog is
    // up.
    Refresh();
    // An image neither where it was nor beside the fields file: the
    // operator may know where it went.
    if (opened && !m_session.MissingImage().isEmpty()) {
        const QString image = AskOpenFile(QStringLiteral("Find the image \"%1\"")
                                              .arg(QFileInfo(m_session.MissingImage()).fileName()),
                                          ImageFilter);
        // Cancelling the search leaves the image missing. The fields stay open and the method
        // still returns true.
        if (!image.isEmpty())
            m_session.LocateImage(image);
        // Refreshed again whether or not an image was located.
        Refresh();
    }
    return opened;
}
