#pragma once
// The New Measurement dialog. Its fields are the one store of the session
// texts (it is SessionInfo's text source), and it writes the settings
// straight into MeasurementSettings. Created once and only hidden between
// uses, so every field keeps what was typed into it last time.

#include "core/defs.h"
#include "core/texts.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QLocale;
class QPlainTextEdit;
class QPushButton;
class QTime;
class QTimer;
class QWidget;

class TNewDlg : public QDialog, public TSessionTextSource
{
    Q_OBJECT

public:
    explicit TNewDlg(QWidget *parent = nullptr);
    ~TNewDlg() override;

    QLineEdit *OperatorEdit = nullptr;
    QLineEdit *SpecimenEdit = nullptr;
    QPlainTextEdit *CommentsMemo = nullptr;
    QComboBox *CLEdit = nullptr;
    QLineEdit *LineEdit = nullptr;
    QLineEdit *MagEdit = nullptr;
    // The statistics mode, in TStatisticsMode's order, and the %RA target
    // that only E112 mode reads (the field is disabled in Classic mode).
    QComboBox *StatsEdit = nullptr;
    QLineEdit *TargetEdit = nullptr;
    // The method, in TMeasurementMethod's order. The planimetric method
    // shows the test area and its shape (in TTestAreaShape's order) where
    // the intercept method shows the test line length and its unit.
    QComboBox *MethodEdit = nullptr;
    QLabel *LineCaption = nullptr;
    QLabel *LineUnit = nullptr;
    QLineEdit *AreaEdit = nullptr;
    QComboBox *ShapeEdit = nullptr;
    QLabel *CDate = nullptr;
    QLabel *CTime = nullptr;
    QTimer *Timer1 = nullptr;
    QPushButton *ClearBtn = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    // True when the last use ended with OK; false at creation and after
    // Cancel, Esc or the close box.
    bool Accepted = false;

    QString OperatorText() const override;
    QString SpecimenText() const override;
    // The lines as the box shows them: a line that the box wraps comes back
    // as several. An empty box has no lines, and the empty line after a
    // final line break is not counted. Comments of a reopened measurement
    // come back as the report has them for as long as the box is unchanged,
    // however this box, its font and width, would wrap them.
    QStringList CommentLines() const override;

    // Fills every field from a reopened measurement, so that the session
    // texts are its own and the next New proposes its settings. A level the
    // list does not hold leaves the list as it was. The report reader has
    // refused names longer than the fields take, so none is cut here.
    void SetSession(const QString &operatorName, const QString &specimen, const QStringList &comments,
                    const TMeasurementSettings &settings);

    // The settings a new dialog starts with, into MeasurementSettings alone.
    static void StoreDefaultSettings();

    void FormActivate();
    void Timer1Timer();
    void CLEditExit();
    void StatsEditChange();
    void MethodEditChange();
    void OKBtnClick();
    void ClearBtnClick();
    void CancelBtnClick();

    void reject() override;
    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void ClearSessionFields();
    void SetDefaultSettings();
    void ShowClock();
    void RefuseField(QWidget *field, const QString &message);

    // The field that an error message handed the focus back to; the
    // activation that follows the message box must not take it away.
    QWidget *m_focusAfterMessage = nullptr;
    // A reopened measurement's comment lines, and the box's text they were
    // set as; the lines stand while the box holds that text.
    QStringList m_reopenedComments;
    QString m_reopenedText;
};

extern TNewDlg *NewDlg;

