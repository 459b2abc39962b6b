#include "dialogs/micrographform.h"

#include "core/numfmt.h"
#include "dialogs/micrographview.h"
#include "imaging/overlay.h"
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
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TMicrographForm *MicrographForm = nullptr;

namespace {

constexpr int TotalPixels = 34;

const QString ImageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff);;All files (*)");
const QString FieldsFilter = QStringLiteral("Micrograph fields (*.json)");

QString Weighted(double weight)
{
    if (weight == 0.5)
        return QStringLiteral("\u00BD");
    if (weight == 1.5)
        return QStringLiteral("1\u00BD");
    return QStringLiteral("1");
}

QPushButton *Button(const QString &caption, const QString &tip)
{
    auto *button = new QPushButton(caption);
    button->setToolTip(tip);
    // The image keeps the keyboard: buttons are for the mouse.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TMicrographForm::TMicrographForm(QWidget *parent)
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
    for (TPatternKind kind : {TPatternKind::Line, TPatternKind::Lines, TPatternKind::Circles})
        PatternCombo->addItem(PatternKindName(kind), static_cast<int>(kind));
    PatternCombo->setCurrentIndex(static_cast<int>(m_kind));
    PatternCombo->setFocusPolicy(Qt::NoFocus);
    SeedEdit->setToolTip(QStringLiteral("The placement's seed; type one and press Enter to reproduce a field"));
    // Room for the longest seed, twenty digits.
    SeedEdit->setMinimumWidth(SeedEdit->fontMetrics().horizontalAdvance(QString(21, QLatin1Char('0'))));

    QFont big = TotalLabel->font();
    big.setPixelSize(TotalPixels);
    big.setBold(true);
    TotalLabel->setFont(big);
    TotalLabel->setAlignment(Qt::AlignCenter);
    LegendLabel->setText(QStringLiteral(
        "Click \u25CF 1: a boundary crossing \u2022 Shift+click \u25B2 \u00BD: a line end on a boundary or a tangent "
        "\u2022 Ctrl+click \u25A0 1\u00BD: a triple point \u2022 Right-click: remove"));
    PatternLabel->setWordWrap(true);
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
    SensitivitySlider->setValue(static_cast<int>(std::lround(TSuggestOptions().Sensitivity * 100)));
    SensitivitySlider->setToolTip(QStringLiteral("Higher finds fainter boundaries and risks false ones; the middle "
                                                 "suits ordinary micrographs"));
    SensitivitySlider->setFocusPolicy(Qt::NoFocus);
    SensitivitySlider->setMaximumWidth(220);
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
    side->addWidget(CalibrationLabel);
    side->addWidget(PatternLabel);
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
    connect(View, &TMicrographView::RightClicked, this, &TMicrographForm::RemoveMarkAt);
    connect(View, &TMicrographView::EnterPressed, this, &TMicrographForm::NextBtnClick);
    connect(View, &TMicrographView::BackspacePressed, this, &TMicrographForm::BackspaceKey);
    connect(View, &TMicrographView::SuggestPressed, this, &TMicrographForm::SuggestBtnClick);
    connect(View, &TMicrographView::EscapePressed, this, &TMicrographForm::EscapeKey);
    connect(SuggestBtn, &QPushButton::clicked, this, &TMicrographForm::SuggestBtnClick);
    connect(BrightBoundariesCheck, &QCheckBox::toggled, this, &TMicrographForm::SuggestOptionsChange);
    connect(SensitivitySlider, &QSlider::valueChanged, this, &TMicrographForm::SuggestOptionsChange);
    connect(View, &TMicrographView::FileDropped, this, &TMicrographForm::OpenImage);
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

    View->setFocus();
    Refresh();
}

// ---------------------------------------------------------------------------
// State

double TMicrographForm::UmPerPixel() const
{
    return HasImage() ? m_calibrations.value(m_image.FileName, 0) : 0;
}

double TMicrographForm::PatternPixels() const
{
    const double um = TrueLengthUm(m_testLineMm, m_magnification);
    return IsCalibration(UmPerPixel()) ? um / UmPerPixel() : 0;
}

int TMicrographForm::OpenImageIndex() const
{
    if (!HasImage())
        return -1;
    for (int i = 0; i < m_images.size(); ++i)
        if (m_images[i].FileName == m_image.FileName)
            return i;
    return -1;
}

QVector<QRectF> TMicrographForm::FieldBoundsOnOpenImage() const
{
    QVector<QRectF> bounds;
    const int image = OpenImageIndex();
    for (const TField &field : m_fields)
        if (field.Image == image && image >= 0)
            bounds.append(PatternBounds(field.Pattern));
    return bounds;
}

QString TMicrographForm::StatusText() const
{
    return m_status;
}

void TMicrographForm::ShowStatus(const QString &text)
{
    m_status = text;
    StatusBar->showMessage(text);
}

bool TMicrographForm::ConfirmDropMarks(const QString &action)
{
    if (m_marks.Marks().isEmpty())
        return true;
    return MessageDlg(QStringLiteral("The field being counted has marks that have not been entered with Next. %1 and "
                                     "discard them?")
                          .arg(action),
                      TMsgKind::Confirm, TMsgButtons::YesNo)
           == TMsgResult::Yes;
}

void TMicrographForm::Refresh()
{
    QVector<TOverlayField> overlay;
    const int image = OpenImageIndex();
    for (int i = 0; i < m_fields.size(); ++i)
        if (image >= 0 && m_fields[i].Image == image)
            overlay.append({m_fields[i].Pattern, m_fields[i].Marks, m_fields[i].Row, i == m_shownField});
    if (m_hasPattern) {
        TOverlayField current{m_pattern, m_marks.Marks(), 0, m_shownField < 0};
        for (int i = 0; i < m_proposals.size(); ++i)
            (m_proposalOff[i] ? current.TurnedOff : current.Proposed).append(m_proposals[i]);
        overlay.append(current);
    }
    View->SetFields(overlay);
    View->SetUmPerPixel(UmPerPixel());

    CalibrationLabel->setText(QStringLiteral("Calibration: ") + CalibrationText(UmPerPixel()));
    PatternLabel->setText(QStringLiteral("Test pattern: ")
                          + PatternLengthText(m_testLineMm, m_magnification, UmPerPixel(), QLocale()));
    if (!UmPerPixelEdit->hasFocus())
        UmPerPixelEdit->setText(IsCalibration(UmPerPixel()) ? QLocale().toString(UmPerPixel(), 'g', 6) : QString());
    if (!SeedEdit->hasFocus())
        SeedEdit->setText(m_hasPattern ? QString::number(m_seed) : QString());
    const double shownTotal = m_shownField >= 0 ? MarksTotal(m_fields[m_shownField].Marks) : m_marks.Total();
    TotalLabel->setText(FormatGeneral(shownTotal));
    // Beside the counted total, so the two are never added up by eye.
    ProposedLabel->setText(HasProposals() && m_shownField < 0
                               ? QStringLiteral("+ %1 proposed").arg(FormatGeneral(ProposedTotal()))
                               : QString());
    SuggestBtn->setEnabled(m_hasPattern);
    UndoBtn->setEnabled(m_marks.CanUndo());
    RedoBtn->setEnabled(m_marks.CanRedo());
    NextBtn->setEnabled(m_hasPattern);
    SavePictureBtn->setEnabled(HasImage());

    const QSignalBlocker block(FieldList);
    FieldList->clear();
    for (const TField &field : m_fields)
        FieldList->addItem(QStringLiteral("Row %1: %2  (%3)")
                               .arg(field.Row)
                               .arg(FormatGeneral(MarksTotal(field.Marks)), PatternKindName(field.Pattern.Kind)));
    FieldList->addItem(QStringLiteral("Counting: %1").arg(FormatGeneral(m_marks.Total())));
    FieldList->setCurrentRow(m_shownField >= 0 ? m_shownField : static_cast<int>(m_fields.size()));
}

// ---------------------------------------------------------------------------
// The measurement

void TMicrographForm::SetMeasurement(double testLineLength, double magnification)
{
    const bool changed = testLineLength != m_testLineMm || magnification != m_magnification;
    m_testLineMm = testLineLength;
    m_magnification = magnification;
    // A pattern with marks keeps its length: the marks were counted on it.
    if (changed && m_marks.Marks().isEmpty() && HasImage() && IsCalibration(UmPerPixel()))
        PlacePattern(m_hasPattern ? m_seed : QRandomGenerator::global()->generate64(), true);
    Refresh();
}

void TMicrographForm::ClearFields()
{
    m_fields.clear();
    m_images.clear();
    m_imageStates.clear();
    m_shownField = -1;
    m_marks.Reset();
    DropProposals();
    if (HasImage() && IsCalibration(UmPerPixel()))
        PlaceNewPattern(true);
    Refresh();
}

void TMicrographForm::SetEnteredRow(int row)
{
    m_enteredRow = row;
}

// ---------------------------------------------------------------------------
// Placing patterns

bool TMicrographForm::PlaceNewPattern(bool quietly)
{
    return PlacePattern(QRandomGenerator::global()->generate64(), quietly);
}

bool TMicrographForm::PlacePattern(std::uint64_t seed, bool quietly)
{
    auto refuse = [this, quietly](const QString &text) {
        ShowStatus(text);
        if (!quietly)
            MessageDlg(text, TMsgKind::Warning);
        return false;
    };
    if (!HasImage())
        return refuse(QStringLiteral("Open an image first."));
    if (!IsCalibration(UmPerPixel()))
        return refuse(QStringLiteral("Calibrate the image first: type its micrometres per pixel, or measure its "
                                     "scale bar and type the bar's length."));
    const double pixels = PatternPixels();
    if (!(pixels > 0))
        return refuse(QStringLiteral("There is no test line to lay on the image: start a measurement with New."));
    TTestPattern pattern;
    if (!::PlacePattern(m_kind, pixels, QSizeF(m_image.Size), seed, FieldBoundsOnOpenImage(), &pattern)) {
        m_hasPattern = false;
        m_marks.Reset();
        DropProposals();
        Refresh();
        return refuse(QStringLiteral("The test pattern (%1) does not fit on this image of %2 \u00D7 %3 pixels. Use a "
                                     "shorter test line or a larger magnification in New.")
                          .arg(PatternLengthText(m_testLineMm, m_magnification, UmPerPixel(), QLocale()))
                          .arg(m_image.Size.width())
                          .arg(m_image.Size.height()));
    }
    m_pattern = pattern;
    m_seed = seed;
    m_hasPattern = true;
    m_marks.Reset();
    DropProposals();
    m_shownField = -1;
    Refresh();
    return true;
}

bool TMicrographForm::PlaceWithSeed(std::uint64_t seed)
{
    if (!ConfirmDropMarks(QStringLiteral("Place the pattern again")))
        return false;
    return PlacePattern(seed, false);
}

void TMicrographForm::SetPatternKind(TPatternKind kind)
{
    if (kind == m_kind) {
        PatternCombo->setCurrentIndex(static_cast<int>(m_kind));
        return;
    }
    if (!ConfirmDropMarks(QStringLiteral("Change the pattern"))) {
        PatternCombo->setCurrentIndex(static_cast<int>(m_kind));
        return;
    }
    m_kind = kind;
    PatternCombo->setCurrentIndex(static_cast<int>(m_kind));
    if (HasImage() && IsCalibration(UmPerPixel()))
        PlacePattern(m_hasPattern ? m_seed : QRandomGenerator::global()->generate64(), false);
    Refresh();
}

// ---------------------------------------------------------------------------
// Calibration

bool TMicrographForm::SetCalibration(double umPerPixel)
{
    if (!HasImage()) {
        MessageDlg(QStringLiteral("Open an image before calibrating it."), TMsgKind::Information);
        return false;
    }
    if (!IsCalibration(umPerPixel)) {
        MessageDlg(QStringLiteral("The calibration must be a positive number of micrometres per pixel."), TMsgKind::Error);
        Refresh();
        return false;
    }
    const int image = OpenImageIndex();
    if (image >= 0 && m_images[image].UmPerPixel != umPerPixel) {
        MessageDlg(QStringLiteral("Fields were counted on this image at %1; its calibration cannot change now.")
                       .arg(CalibrationText(m_images[image].UmPerPixel)),
                   TMsgKind::Error);
        Refresh();
        return false;
    }
    if (umPerPixel == UmPerPixel()) {
        Refresh();
        return true;
    }
    if (!ConfirmDropMarks(QStringLiteral("Change the calibration"))) {
        Refresh();
        return false;
    }
    m_calibrations.insert(m_image.FileName, umPerPixel);
    View->SetMeasureLine(QLineF());
    MeasureBarBtn->setChecked(false);
    ShowStatus(QStringLiteral("Calibrated: %1.").arg(CalibrationText(umPerPixel)));
    PlacePattern(m_hasPattern ? m_seed : QRandomGenerator::global()->generate64(), false);
    Refresh();
    return true;
}

bool TMicrographForm::CalibrateFromLine(const QLineF &line, double micrometres)
{
    const double um = UmPerPixelFromLine(line, micrometres);
    if (um == 0) {
        MessageDlg(QStringLiteral("Drag a line along the scale bar first, then type the bar's length as a positive "
                                  "number of micrometres."),
                   TMsgKind::Error);
        return false;
    }
    return SetCalibration(um);
}

void TMicrographForm::MeasureBarBtnClick(bool on)
{
    View->SetMeasuring(on);
    if (on)
        ShowStatus(QStringLiteral("Drag a line along the image's scale bar."));
}

void TMicrographForm::BarLengthEditReturn()
{
    double um = 0;
    if (!TextToFloat(BarLengthEdit->text(), QLocale(), &um))
        um = 0;
    if (CalibrateFromLine(View->MeasureLine(), um))
        View->setFocus();
}

void TMicrographForm::UmPerPixelEditReturn()
{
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
    if (!HasImage())
        return false;
    if (m_shownField >= 0) {
        ShowStatus(QStringLiteral("Field %1 is shown; select \"Counting\" in the list to count on.")
                       .arg(m_fields[m_shownField].Row));
        return false;
    }
    if (!IsCalibration(UmPerPixel())) {
        MessageDlg(QStringLiteral("Calibrate the image before counting: type its micrometres per pixel, or measure "
                                  "its scale bar and type the bar's length."),
                   TMsgKind::Information);
        return false;
    }
    if (!m_hasPattern) {
        ShowStatus(QStringLiteral("Nothing placed: there is no test pattern on the image."));
        return false;
    }
    if (ToggleProposalAt(imagePos))
        return false;
    const TSnap snap = NearestOnPattern(m_pattern, imagePos);
    const double screen = snap.Distance * View->Zoom();
    if (screen > SnapPixels) {
        ShowStatus(QStringLiteral("Nothing placed: the click was %1 screen pixels from the pattern; a mark needs %2 "
                                  "or fewer.")
                       .arg(std::lround(screen))
                       .arg(SnapPixels));
        return false;
    }
    double weight = 1;
    if (modifiers & Qt::ControlModifier)
        weight = 1.5;
    else if (modifiers & Qt::ShiftModifier)
        weight = 0.5;
    m_marks.Add({snap.Point, weight});
    ShowStatus(QStringLiteral("Mark %1 placed; the field's total is %2.").arg(Weighted(weight), FormatGeneral(m_marks.Total())));
    Refresh();
    return true;
}

bool TMicrographForm::RemoveMarkAt(QPointF imagePos)
{
    if (m_shownField >= 0)
        return false;
    const int index = m_marks.MarkNear(imagePos, SnapPixels / View->Zoom());
    if (index < 0) {
        ShowStatus(QStringLiteral("No mark there to remove."));
        return false;
    }
    m_marks.RemoveAt(index);
    ShowStatus(QStringLiteral("Mark removed; the field's total is %1.").arg(FormatGeneral(m_marks.Total())));
    Refresh();
    return true;
}

void TMicrographForm::BackspaceKey()
{
    if (m_shownField < 0 && m_marks.RemoveLast())
        ShowStatus(QStringLiteral("Last mark removed; the field's total is %1.").arg(FormatGeneral(m_marks.Total())));
    Refresh();
}

void TMicrographForm::UndoBtnClick()
{
    if (m_marks.Undo())
        m_shownField = -1;
    Refresh();
}

void TMicrographForm::RedoBtnClick()
{
    if (m_marks.Redo())
        m_shownField = -1;
    Refresh();
}

void TMicrographForm::NextBtnClick()
{
    if (m_shownField >= 0) {
        m_shownField = -1;
        Refresh();
    }
    if (!m_hasPattern) {
        MessageDlg(QStringLiteral("There is no field to enter: open an image, calibrate it and count on its pattern."),
                   TMsgKind::Information);
        return;
    }
    // Proposals are never handed out unseen: the first Enter makes them
    // marks, which the operator sees counted before the next one enters.
    if (AcceptProposals())
        return;
    const double total = m_marks.Total();
    m_enteredRow = -1;
    Q_EMIT CountEntered(total);
    int row = m_enteredRow;
    if (row == 0) {
        ShowStatus(QStringLiteral("The count grid did not take the count; the field stays for counting on."));
        return;
    }
    if (row < 0) {
        row = 1;
        for (const TField &field : m_fields)
            row = std::max(row, field.Row + 1);
        row = std::min(row, MaxFieldRow);
    }
    int image = OpenImageIndex();
    if (image < 0) {
        m_images.append({m_image.FileName, QByteArray(), m_image.Size, UmPerPixel()});
        m_imageStates.append({m_image.FileSize, m_image.Modified});
        image = static_cast<int>(m_images.size()) - 1;
    }
    TField field;
    field.Row = row;
    field.Image = image;
    field.Seed = m_seed;
    field.Pattern = m_pattern;
    field.Marks = m_marks.Marks();
    // A row counted again replaces the field that gave it before.
    const auto same = std::find_if(m_fields.begin(), m_fields.end(), [row](const TField &f) { return f.Row == row; });
    if (same != m_fields.end())
        *same = field;
    else
        m_fields.append(field);
    m_marks.Reset();
    m_hasPattern = false;
    const QString entered = QStringLiteral("Row %1 took %2.").arg(row).arg(FormatGeneral(total));
    // The next field's pattern goes on this image, away from its fields.
    if (PlaceNewPattern(false))
        ShowStatus(entered);
    else
        ShowStatus(entered + QLatin1Char(' ') + m_status);
    Refresh();
}

// ---------------------------------------------------------------------------
// Suggested crossings

TSuggestOptions TMicrographForm::SuggestOptions() const
{
    TSuggestOptions options;
    options.BrightBoundaries = BrightBoundariesCheck->isChecked();
    options.Sensitivity = SensitivitySlider->value() / 100.0;
    return options;
}

double TMicrographForm::ProposedTotal() const
{
    double total = 0;
    for (int i = 0; i < m_proposals.size(); ++i)
        if (!m_proposalOff[i])
            total += m_proposals[i].Weight;
    return total;
}

bool TMicrographForm::Suggest()
{
    if (m_shownField >= 0) {
        ShowStatus(QStringLiteral("Field %1 is shown; select \"Counting\" in the list to suggest on the field being "
                                  "counted.")
                       .arg(m_fields[m_shownField].Row));
        return false;
    }
    if (!m_hasPattern) {
        ShowStatus(QStringLiteral("Nothing to suggest on: open an image and calibrate it, so that a test pattern lies "
                                  "on it."));
        return false;
    }
    // The picture on screen is what is read: for a 16-bit file that is its
    // 8-bit stretch, which keeps every boundary the operator can see.
    const QVector<TMark> found = SuggestIntercepts(m_image.Display, m_pattern, SuggestOptions());
    // A crossing already marked by hand is not offered a second time.
    const double near = std::max(3.0, SnapPixels / 2 / View->Zoom());
    m_proposals.clear();
    for (const TMark &mark : found)
        if (m_marks.MarkNear(mark.Pos, near) < 0)
            m_proposals.append(mark);
    m_proposalOff = QVector<bool>(m_proposals.size(), false);
    m_suggested = true;
    if (m_proposals.isEmpty())
        ShowStatus(found.isEmpty() ? QStringLiteral("No boundary crossings found along the pattern.")
                                   : QStringLiteral("Every crossing found is marked already."));
    else
        ShowStatus(QStringLiteral("%1 proposed (hollow marks): Enter accepts them, a click turns one off or on, Esc "
                                  "drops them.")
                       .arg(FormatGeneral(ProposedTotal())));
    Refresh();
    return !m_proposals.isEmpty();
}

bool TMicrographForm::AcceptProposals()
{
    if (m_proposals.isEmpty())
        return false;
    int accepted = 0;
    for (int i = 0; i < m_proposals.size(); ++i) {
        if (!m_proposalOff[i]) {
            m_marks.Add(m_proposals[i]);
            ++accepted;
        }
    }
    DropProposals();
    ShowStatus(QStringLiteral("%1 proposals accepted; the field's total is %2. Enter again hands it to the grid.")
                   .arg(accepted)
                   .arg(FormatGeneral(m_marks.Total())));
    Refresh();
    return true;
}

void TMicrographForm::DropProposals()
{
    m_proposals.clear();
    m_proposalOff.clear();
    m_suggested = false;
}

bool TMicrographForm::ToggleProposalAt(QPointF imagePos)
{
    // Within a hollow mark's reach on screen, the nearest proposal.
    const double within = (MarkSize / 2 + 2) / View->Zoom();
    int nearest = -1;
    double best = within;
    for (int i = 0; i < m_proposals.size(); ++i) {
        const double d = QLineF(imagePos, m_proposals[i].Pos).length();
        if (d <= best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < 0)
        return false;
    m_proposalOff[nearest] = !m_proposalOff[nearest];
    ShowStatus(QStringLiteral("Proposal %1 turned %2; %3 proposed.")
                   .arg(Weighted(m_proposals[nearest].Weight),
                        m_proposalOff[nearest] ? QStringLiteral("off") : QStringLiteral("on"),
                        FormatGeneral(ProposedTotal())));
    Refresh();
    return true;
}

void TMicrographForm::SuggestBtnClick()
{
    Suggest();
}

void TMicrographForm::EscapeKey()
{
    if (!m_suggested)
        return;
    DropProposals();
    ShowStatus(QStringLiteral("Proposals dropped."));
    Refresh();
}

void TMicrographForm::SuggestOptionsChange()
{
    if (m_suggested)
        Suggest();
}

void TMicrographForm::NewPlacementBtnClick()
{
    PlaceWithSeed(QRandomGenerator::global()->generate64());
}

void TMicrographForm::SeedEditReturn()
{
    bool ok = false;
    const std::uint64_t seed = SeedEdit->text().trimmed().toULongLong(&ok);
    if (!ok) {
        MessageDlg(QStringLiteral("The seed must be a whole number from 0 to 18446744073709551615."), TMsgKind::Error);
        return;
    }
    if (PlaceWithSeed(seed))
        View->setFocus();
}

void TMicrographForm::PatternComboChange(int index)
{
    SetPatternKind(static_cast<TPatternKind>(PatternCombo->itemData(index).toInt()));
}

void TMicrographForm::FieldListSelect()
{
    const int row = FieldList->currentRow();
    m_shownField = row >= 0 && row < m_fields.size() ? row : -1;
    if (m_shownField >= 0 && m_fields[m_shownField].Image != OpenImageIndex())
        ShowStatus(QStringLiteral("The field of row %1 lies on \"%2\"; open that image to see it.")
                       .arg(m_fields[m_shownField].Row)
                       .arg(QFileInfo(m_images[m_fields[m_shownField].Image].FileName).fileName()));
    Refresh();
}

// ---------------------------------------------------------------------------
// Files

QString TMicrographForm::AskOpenFile(const QString &caption, const QString &filter)
{
    QFileDialog dialog(this, caption);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void TMicrographForm::OpenBtnClick()
{
    const QString path = AskOpenFile(QStringLiteral("Open Image"), ImageFilter);
    if (!path.isEmpty())
        OpenImage(path);
}

bool TMicrographForm::OpenImage(const QString &path)
{
    if (!ConfirmDropMarks(QStringLiteral("Open another image")))
        return false;
    TMicrograph loaded;
    QString error;
    if (!LoadMicrograph(path, &loaded, &error)) {
        MessageDlg(error, TMsgKind::Error);
        return false;
    }
    m_image = std::move(loaded);
    m_marks.Reset();
    DropProposals();
    m_hasPattern = false;
    m_shownField = -1;
    View->SetImage(m_image.Display);
    MeasureBarBtn->setChecked(false);
    ShowStatus(QStringLiteral("%1: %2 \u00D7 %3 pixels%4.")
                   .arg(QFileInfo(m_image.FileName).fileName())
                   .arg(m_image.Size.width())
                   .arg(m_image.Size.height())
                   .arg(m_image.SixteenBit ? QStringLiteral(", 16 bits shown stretched") : QString()));
    if (IsCalibration(UmPerPixel()) && TrueLengthUm(m_testLineMm, m_magnification) > 0)
        PlaceNewPattern(false);
    Refresh();
    return true;
}

void TMicrographForm::SavePictureBtnClick()
{
    TSaveDialog dialog;
    dialog.Filters = {QStringLiteral("PNG image (*.png)")};
    dialog.DefaultExt = QStringLiteral("png");
    dialog.FileName = QFileInfo(m_image.FileName).completeBaseName() + QStringLiteral("-fields.png");
    if (dialog.Execute(this))
        SavePicture(dialog.FileName);
}

bool TMicrographForm::SavePicture(const QString &path)
{
    if (!HasImage()) {
        MessageDlg(QStringLiteral("There is no image to save."), TMsgKind::Information);
        return false;
    }
    QVector<TOverlayField> overlay;
    const int image = OpenImageIndex();
    for (const TField &field : m_fields)
        if (image >= 0 && field.Image == image)
            overlay.append({field.Pattern, field.Marks, field.Row, false});
    if (m_hasPattern)
        overlay.append({m_pattern, m_marks.Marks(), 0, true});
    const QImage picture = RenderPicture(m_image.Display, overlay, UmPerPixel());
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
    if (m_fields.isEmpty()) {
        MessageDlg(QStringLiteral("There are no fields to save yet: a field is kept when its count is entered with Next."),
                   TMsgKind::Information);
        return false;
    }
    // Each image is hashed once, when its first fields are saved; a file
    // changed since it was counted on is refused.
    for (int i = 0; i < m_images.size(); ++i) {
        if (!m_images[i].Sha256.isEmpty())
            continue;
        TMicrograph counted;
        counted.FileName = m_images[i].FileName;
        counted.FileSize = m_imageStates[i].FileSize;
        counted.Modified = m_imageStates[i].Modified;
        QByteArray hex;
        QString error;
        if (!MicrographSha256(counted, &hex, &error)) {
            MessageDlg(QStringLiteral("Cannot save the fields: ") + error, TMsgKind::Error);
            return false;
        }
        m_images[i].Sha256 = hex;
    }
    if (!SaveFileWhole(path, WriteFieldsFile({m_images, m_fields}))) {
        MessageDlg(QStringLiteral("Cannot write the fields file \"%1\".").arg(QFileInfo(path).fileName()), TMsgKind::Error);
        return false;
    }
    ShowStatus(QStringLiteral("Saved %1 fields to \"%2\".").arg(m_fields.size()).arg(QFileInfo(path).fileName()));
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
    TFieldsFile read;
    QString error;
    if (!LoadFieldsFile(path, &read, &error)) {
        MessageDlg(error, TMsgKind::Error);
        return false;
    }
    // An image found beside the fields file or where it was must be the one
    // the fields were counted on.
    QVector<TImageState> states(read.Images.size());
    for (int i = 0; i < read.Images.size(); ++i) {
        TFieldImage &image = read.Images[i];
        QString found = image.FileName;
        if (!QFileInfo(found).isFile())
            found = QFileInfo(path).dir().filePath(QFileInfo(image.FileName).fileName());
        if (!QFileInfo(found).isFile())
            continue;
        QByteArray hex;
        QString hashError;
        if (!FileSha256(found, &hex, &hashError)) {
            MessageDlg(hashError, TMsgKind::Error);
            return false;
        }
        if (hex != image.Sha256) {
            MessageDlg(QStringLiteral("Cannot open the fields file \"%1\": the image \"%2\" is not the one its fields "
                                      "were counted on (its SHA-256 differs).")
                           .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(found)),
                       TMsgKind::Error);
            return false;
        }
        image.FileName = QFileInfo(found).absoluteFilePath();
        states[i] = {QFileInfo(found).size(), QFileInfo(found).lastModified()};
    }
    if (!ConfirmDropMarks(QStringLiteral("Open the fields")))
        return false;
    m_images = read.Images;
    m_imageStates = states;
    m_fields = read.Fields;
    for (const TFieldImage &image : m_images)
        if (IsCalibration(image.UmPerPixel))
            m_calibrations.insert(image.FileName, image.UmPerPixel);
    m_shownField = -1;
    m_marks.Reset();
    DropProposals();
    m_hasPattern = false;
    if (HasImage() && IsCalibration(UmPerPixel()) && TrueLengthUm(m_testLineMm, m_magnification) > 0)
        PlaceNewPattern(true);
    ShowStatus(QStringLiteral("Opened %1 fields from \"%2\".").arg(m_fields.size()).arg(QFileInfo(path).fileName()));
    Refresh();
    return true;
}
