#pragma once
// The Micrograph window: shows a counting session (imaging/countingsession.h)
// on the micrograph and turns clicks and keys into its commands: marks on
// the test pattern, Suggest's hollow proposals to accept, turn off or drop,
// and Next, which hands each field's total to the count grid the way the
// keypad does.
//
// The window owns neither the session nor the grid: it is handed the
// session, and a count sink that answers the row that took each count
// (SetCountSink); it knows nothing of the main window. The arithmetic
// (patterns, placement, snapping, calibration, the fields file, the
// picture) lives in imaging/; the image area is TMicrographView.

#include "imaging/countingsession.h"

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
    // The session must outlive the window; the window sets its hooks to its
    // status bar and message boxes.
    explicit TMicrographForm(TCountingSession &session, QWidget *parent = nullptr);
    ~TMicrographForm() override;

    TCountingSession &Session() const { return m_session; }

    static constexpr double SnapPixels = TCountingSession::SnapPixels;

    // Where Next hands a field's total: answers the grid row that took it,
    // 0 when the grid refused it. Without a sink a field takes the row after
    // the last kept one.
    void SetCountSink(TCountingSession::TCountSink sink) { m_countSink = std::move(sink); }

    // The measurement's settings, and New's clearing of the fields, passed
    // on to the session and shown.
    void SetMeasurement(double testLineLength, double magnification);
    // The planimetric method's: a test area of areaMm2 on the image, of this
    // shape (TestCircle or TestRectangle), then the only pattern offered,
    // since the evaluation's rule for corner grains follows the shape.
    void SetTestArea(double areaMm2, double magnification, TPatternKind shape);
    void ClearFields();

    // The commands, each reporting its own failures through MessageDlg.
    bool OpenImage(const QString &path);
    bool OpenFields(const QString &path);
    bool SaveFields(const QString &path);
    bool SavePicture(const QString &path);
    bool SetCalibration(double umPerPixel, TCalibrationSource source = TCalibrationSource::Typed);
    bool CalibrateFromLine(const QLineF &line, double micrometres);
    bool PlaceWithSeed(std::uint64_t seed);
    void SetPatternKind(TPatternKind kind);
    // A click at an image point with the counting modifiers (none: 1,
    // Shift: 1/2, Ctrl: 1 1/2); true when it placed a mark.
    bool ClickAt(QPointF imagePos, Qt::KeyboardModifiers modifiers);
    bool RemoveMarkAt(QPointF imagePos);
    bool Suggest();
    // The open image's choices, which the check box and slider show.
    TSuggestOptions SuggestOptions() const;

    // The status line's text, for tests.
    QString StatusText() const { return m_status; }
    // Every view and label from the session; the owner calls it after
    // changing the session behind the window's back.
    void Refresh();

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
    // The magnification or test line for about 50 crossings per field.
    QPushButton *const PatternSizeBtn;
    QLabel *const PatternSizeLabel;
    QString PatternSizeAdvice() const;
    // Checkable: the boundary map drawn over the image (B), and the tool
    // that excludes a dragged rectangle and removes one on a right-click
    // (X).
    QPushButton *const ShowBoundariesBtn;
    QPushButton *const ExcludeAreaBtn;

    // The handlers, named as the program names them.
    void OpenBtnClick();
    void MeasureBarBtnClick(bool on);
    void BarLengthEditReturn();
    void UmPerPixelEditReturn();
    void PatternComboChange(int index);
    // The patterns the chooser offers: the three test lines, or one test
    // area; and the legend that says what a click counts on them.
    void OfferPatterns(TPatternKind areaKind, bool area);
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
    // A changed choice becomes the open image's (the session keeps it per
    // image), suggests again while a suggestion is shown, and shows its map
    // while the boundaries are shown.
    void SuggestOptionsChange();
    void PatternSizeBtnClick();
    void ShowBoundariesBtnClick(bool on);
    void ExcludeAreaBtnClick(bool on);
    bool ExcludeArea(const QRectF &imageRect);
    // Removes the excluded area there while excluding, a mark otherwise.
    void ViewRightClick(QPointF imagePos);

private:
    void ShowStatus(const QString &text);
    QString AskOpenFile(const QString &caption, const QString &filter);

    TCountingSession &m_session;
    TCountingSession::TCountSink m_countSink;
    QString m_status;
    qint64 m_shownImage = 0;
    // The session's map revision the view draws, -1 for none.
    int m_shownMap = -1;
};

extern TMicrographForm *MicrographForm;
