/*
 * Builds one log entry per saved or opened file and hands it to the current log. Problems are
 * reported through TellProblems: a notice only when its text differs from the last one shown, and
 * a failure only once until SetLocation makes a new log. The chosen location is kept as text in
 * the program's settings.
 */
#include "app/logrecorder.h"

#include "platform/msgbox.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QSettings ProgramSettings()
{
    return QSettings(QStringLiteral("vorb"), QStringLiteral("vorb"));
}

const QString LocationKey = QStringLiteral("log/location");

} // namespace

TLogRecorder::TLogRecorder(const TLogLocation &location)
    : m_log(std::make_unique<TMeasurementLog>(location))
{
}

void TLogRecorder::SetLocation(const TLogLocation &location)
{
    m_log = std::make_unique<TMeasurementLog>(location);
    // A new log may fail on its own, so its first failure is told again.
    m_failureShown = false;
}

void TLogRecorder::Record(const QString &path, TLogFileKind kind, const QDateTime &savedAt)
{
    TLogEntry entry = LogEntryFromRecords(path, kind, QLocale());
    // An invalid savedAt keeps the time LogEntryFromRecords put in the entry.
    if (savedAt.isValid())
        entry.SavedAt = savedAt;
    TellProblems(!m_log->Record(entry));
}

void TLogRecorder::CheckExistingLog()
{
    const TLogLocation &location = m_log->Location();
    if (location.Kind != TLogLocation::TKind::Sqlite || !QFileInfo::exists(location.SqlitePath))
        return;
    m_log->Open();
    // Only a notice can be told here; a failed open is reported when the log is next used.
    TellProblems(false);
}

void TLogRecorder::TellProblems(bool failed)
{
    if (!m_log->Notice().isEmpty() && m_log->Notice() != m_noticeShown) {
        m_noticeShown = m_log->Notice();
        MessageDlg(m_noticeShown, TMsgKind::Warning);
    }
    if (failed && !m_failureShown) {
        m_failureShown = true;
        MessageDlg(m_log->Error() + QStringLiteral("\n\nThe measurement was not logged; the file itself is "
                                                   "written. This is not shown again until the log is changed "
                                                   "or the program started again."),
                   TMsgKind::Warning);
    }
}

TLogLocation TLogRecorder::SavedLocation()
{
    const QString text = ProgramSettings().value(LocationKey).toString();
    TLogLocation location;
    QString error;
    // Empty or unparsable text falls back to the default, and the parse error is dropped.
    if (text.isEmpty() || !ParseLogLocation(text, &location, &error))
        return DefaultLogLocation();
    return location;
}

void TLogRecorder::SaveLocation(const TLogLocation &location)
{
    QSettings settings = ProgramSettings();
    settings.setValue(LocationKey, location.Text());
}
