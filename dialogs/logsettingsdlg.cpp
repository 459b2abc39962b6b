/*
 * Edits where the measurement log lives. A radio pair chooses between this computer's SQLite file
 * and a PostgreSQL server, and the server fields are enabled only while the server is chosen.
 * SetLocation fills the dialog from a location. After the dialog is accepted, Location turns the
 * fields back into one, and lab settings go through ParseLogLocation.
 */
#include "dialogs/logsettingsdlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TLogSettingsDlg::TLogSettingsDlg(QWidget *parent)
    : QDialog(parent)
    , LocalButton(new QRadioButton(QStringLiteral("This computer's log"), this))
    , LabButton(new QRadioButton(QStringLiteral("The lab's PostgreSQL database"), this))
    , HostEdit(new QLineEdit(this))
    , PortBox(new QSpinBox(this))
    , UserEdit(new QLineEdit(this))
    , DatabaseEdit(new QLineEdit(this))
    , m_localPath(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Measurement Log"));
    // Any TCP port from 1 to 65535 is accepted. 5432 is PostgreSQL's usual port, and it stays in
    // the box until a location sets another.
    PortBox->setRange(1, 65535);
    PortBox->setValue(5432);
    // The path shows which file the local choice means. Making it selectable lets the operator
    // copy it.
    m_localPath->setText(DefaultLogLocation().SqlitePath);
    m_localPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Host:"), HostEdit);
    form->addRow(QStringLiteral("Port:"), PortBox);
    form->addRow(QStringLiteral("User:"), UserEdit);
    form->addRow(QStringLiteral("Database:"), DatabaseEdit);
    auto *note = new QLabel(QStringLiteral("The password is taken from ~/.pgpass or PGPASSWORD; "
                                           "this program never stores one."),
                            this);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LocalButton);
    layout->addWidget(m_localPath);
    layout->addWidget(LabButton);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only LabButton is connected. The two buttons are exclusive, so its toggled signal fires on
    // every change of kind.
    connect(LabButton, &QRadioButton::toggled, this, &TLogSettingsDlg::KindChanged);
    LocalButton->setChecked(true);
    // LabButton starts unchecked, so checking LocalButton emits no toggled from it. This direct
    // call disables the server fields at the start.
    KindChanged();
}

void TLogSettingsDlg::KindChanged()
{
    for (QWidget *w : std::initializer_list<QWidget *>{HostEdit, PortBox, UserEdit, DatabaseEdit})
        w->setEnabled(LabButton->isChecked());
}

void TLogSettingsDlg::SetLocation(const TLogLocation &location)
{
    const bool lab = location.Kind == TLogLocation::TKind::Postgres;
    (lab ? LabButton : LocalButton)->setChecked(true);
    if (lab) {
        HostEdit->setText(location.Host);
        // A port of 0 or less in the location falls back to 5432.
        PortBox->setValue(location.Port > 0 ? location.Port : 5432);
        UserEdit->setText(location.User);
        DatabaseEdit->setText(location.Database);
    }
    // Called directly because checking a button that is already checked emits no toggled.
    KindChanged();
}

bool TLogSettingsDlg::Location(TLogLocation *location, QString *error) const
{
    // The local choice always yields DefaultLogLocation, whatever the server fields still hold.
    if (LocalButton->isChecked()) {
        *location = DefaultLogLocation();
        return true;
    }
    // Only host and database are required, after trimming. The user name may be left empty.
    if (HostEdit->text().trimmed().isEmpty() || DatabaseEdit->text().trimmed().isEmpty()) {
        *error = QStringLiteral("The lab's database needs a host and a database name.");
        return false;
    }
    TLogLocation lab;
    lab.Kind = TLogLocation::TKind::Postgres;
    lab.Host = HostEdit->text().trimmed();
    lab.Port = PortBox->value();
    lab.User = UserEdit->text().trimmed();
    lab.Database = DatabaseEdit->text().trimmed();
    // Through the same check as --db, so that both take the same addresses.
    return ParseLogLocation(lab.Text(), location, error);
}
