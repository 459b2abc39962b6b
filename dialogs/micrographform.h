#pragma once
// The Micrograph window: counts intercepts by clicking on a test pattern laid
// over a calibrated micrograph, and hands each field's total to the count
// grid with Next, the way the keypad does.
//
// The window is handed the measurement's test line and magnification
// (SetMeasurement) and hands out counts through CountEntered; it knows
// nothing of the main window. Suggest offers the crossings read from the
// image (imaging/suggest.h) as hollow proposals that the operator accepts,
// turns off one by one, or drops; only accepted marks are counted. The arithmetic (patterns, placement, snapping,
// calibration, the fields file, the picture) lives in imaging/; the image
// area is TMicrographView.

#include "imaging/fields.h"
#include "imaging/micrograph.h"
#include "imaging/suggest.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStatusBar;
class TMicrographView;

class TMicrographForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMicrographForm(QWidget *parent = nullptr);

    // A click farther than this many screen pixels from the pattern places
    // nothing.
    static constexpr double SnapPixels = 12;

    // The measurement's settings: the test line in mm on the image and the
    // magnification. A changed length re-places the field being counted if
    // it has no marks yet.
    void SetMeasurement(double testLineLength, double magnification);
    // Forgets every kept field and the current field's marks (New); the
    // image and its calibration stay.
    void ClearFields();
    // The row the grid put the count just handed out in; a receiver of
    // CountEntered calls it, with 0 when the grid refused the count (the
    // field is then kept for counting on). Without a call the field takes
    // the row after the last one.
    void SetEnteredRow(int row);

    // The commands, each reporting its own failures through MessageDlg.
    bool OpenImage(const QString &path);
    bool OpenFields(const QString &path);
    bool SaveFields(const QString &path);
    bool SavePicture(const QString &path);
    // Calibrates the open image; refused with a message when it is not a
    // positive number or when fields were already counted on this image at
    // another calibration.
    bool SetCalibration(double umPerPixel);
    // From a line along the scale bar (image pixels) and the bar's length.
    bool CalibrateFromLine(const QLineF &line, double micrometres);
    // Places the current field's pattern from this seed.
    bool PlaceWithSeed(std::uint64_t seed);
    void SetPatternKind(TPatternKind kind);
    // A click at an image point with the counting modifiers (none: 1,
    // Shift: 1/2, Ctrl: 1 1/2); true when it placed a mark.
    bool ClickAt(QPointF imagePos, Qt::KeyboardModifiers modifiers);
    bool RemoveMarkAt(QPointF imagePos);

    // Suggest: proposals for the field being counted from the image along
    // its pattern, leaving out any that lie on a mark already placed. False,
    // with the reason in the status bar, when there is no field to read.
    bool Suggest();
    // The proposals still on become marks; the proposals go. False when
    // there were none.
    bool AcceptProposals();
    void DropProposals();
    // A proposal within reach of a click at imagePos turns off or on again.
    bool ToggleProposalAt(QPointF imagePos);
    bool HasProposals() const { return !m_proposals.isEmpty(); }
    const QVector<TMark> &Proposals() const { return m_proposals; }
    bool ProposalOn(int index) const { return !m_proposalOff.value(index, true); }
    // The weights of the proposals that are on.
    double ProposedTotal() const;
    TSuggestOptions SuggestOptions() const;

    // What the window shows, for its tests.
    bool HasImage() const { return !m_image.Display.isNull(); }
    const TMicrograph &Image() const { return m_image; }
    double UmPerPixel() const;
    bool HasPattern() const { return m_hasPattern; }
    const TTestPattern &CurrentPattern() const { return m_pattern; }
    std::uint64_t Seed() const { return m_seed; }
    const TMarkEditor &Marks() const { return m_marks; }
    double CurrentTotal() const { return m_marks.Total(); }
    const QVector<TField> &Fields() const { return m_fields; }
    const QVector<TFieldImage> &FieldImages() const { return m_images; }
    QString StatusText() const;
    // The pattern's length in image pixels for this image, 0 when unknown.
    double PatternPixels() const;

    TMicrographView *const View;
    QPushButton *const OpenBtn;
    QPushButton *const MeasureBarBtn;
    QLineEdit *const BarLengthEdit;
    QLineEdit *const UmPerPixelEdit;
    QComboBox *const PatternCombo;
    QLineEdit *const SeedEdit;
    QPushButton *const NewPlacementBtn;
    QPushButton *const UndoBtn;
    QPushButton *const RedoBtn;
    QPushButton *const NextBtn;
    QPushButton *const SavePictureBtn;
    QPushButton *const SaveFieldsBtn;
    QPushButton *const OpenFieldsBtn;
    QLabel *const CalibrationLabel;
    QLabel *const PatternLabel;
    QLabel *const TotalLabel;
    QLabel *const LegendLabel;
    QListWidget *const FieldList;
    QStatusBar *const StatusBar;
    QPushButton *const SuggestBtn;
    QCheckBox *const BrightBoundariesCheck;
    // 0 to 100, the suggestion's sensitivity in hundredths.
    QSlider *const SensitivitySlider;
    QLabel *const ProposedLabel;

    // The handlers, named as the program names them.
    void OpenBtnClick();
    void MeasureBarBtnClick(bool on);
    void BarLengthEditReturn();
    void UmPerPixelEditReturn();
    void PatternComboChange(int index);
    void SeedEditReturn();
    void NewPlacementBtnClick();
    void UndoBtnClick();
    void RedoBtnClick();
    void NextBtnClick();
    void BackspaceKey();
    void SavePictureBtnClick();
    void SaveFieldsBtnClick();
    void OpenFieldsBtnClick();
    void FieldListSelect();
    void SuggestBtnClick();
    void EscapeKey();
    // A changed choice suggests again while a suggestion is shown.
    void SuggestOptionsChange();

Q_SIGNALS:
    // Next: the field's total for the count grid.
    void CountEntered(double count);

private:
    struct TImageState
    {
        qint64 FileSize = 0;
        QDateTime Modified;
    };

    // Places the current field's pattern with a new seed, or says why not.
    bool PlaceNewPattern(bool quietly);
    bool PlacePattern(std::uint64_t seed, bool quietly);
    // Index of the open image among the field images, -1 if it has none.
    int OpenImageIndex() const;
    QVector<QRectF> FieldBoundsOnOpenImage() const;
    bool ConfirmDropMarks(const QString &action);
    // Every view and label from the state.
    void Refresh();
    void ShowStatus(const QString &text);
    QString AskOpenFile(const QString &caption, const QString &filter);

    double m_testLineMm = 0;
    double m_magnification = 0;
    TMicrograph m_image;
    // Calibrations of every image opened in this run, by absolute path.
    QHash<QString, double> m_calibrations;
    TPatternKind m_kind = TPatternKind::Circles;
    bool m_hasPattern = false;
    TTestPattern m_pattern;
    std::uint64_t m_seed = 0;
    TMarkEditor m_marks;
    QVector<TFieldImage> m_images;
    QVector<TImageState> m_imageStates;
    QVector<TField> m_fields;
    // A kept field being looked at (index into m_fields), or -1 for the
    // field being counted.
    int m_shownField = -1;
    int m_enteredRow = -1;
    QString m_status;
    QVector<TMark> m_proposals;
    QVector<bool> m_proposalOff;
    // Suggest ran on this field and its answer is still shown, even if it
    // found nothing: a changed choice then asks again.
    bool m_suggested = false;
};

extern TMicrographForm *MicrographForm;
