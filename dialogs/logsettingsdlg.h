#pragma once
// Where the measurement log is: this computer's own SQLite file, or a
// lab-wide PostgreSQL database. No password field: libpq takes the password
// from ~/.pgpass or PGPASSWORD, and the program never stores one.

#include "platform/measurementlog.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class TLogSettingsDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TLogSettingsDlg(QWidget *parent = nullptr);

    void SetLocation(const TLogLocation &location);
    // False with the reason when the fields name no database.
    bool Location(TLogLocation *location, QString *error) const;

    QRadioButton *const LocalButton;
    QRadioButton *const LabButton;
    QLineEdit *const HostEdit;
    QSpinBox *const PortBox;
    QLineEdit *const UserEdit;
    QLineEdit *const DatabaseEdit;

private:
    void KindChanged();
    QLabel *m_localPath;
};
