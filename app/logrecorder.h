#pragma once
// The desktop program's link to the measurement log: Save, Print to PDF and
// Open hand it the file they wrote or read, and it records the measurement
// the records hold. It runs after the file is written, so a failing log never
// costs a report; its failure is shown once per run, and a damaged log moved
// aside is told once too. main() creates it and hands it to CreateWindows;
// it owns the log, which the database settings may replace.

#include "platform/measurementlog.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TLogRecorder
{
public:
    explicit TLogRecorder(const TLogLocation &location);

    TMeasurementLog &Log() const { return *m_log; }
    // A new log at this location; the old one is closed.
    void SetLocation(const TLogLocation &location);
    // The measurement of the records, for the file at path, saved at savedAt
    // (now when not given).
    void Record(const QString &path, TLogFileKind kind, const QDateTime &savedAt = QDateTime());
    // Opens a SQLite log that exists already: the check of the file and any
    // migration happen now, once per log, and a damaged file moved aside is
    // told. A new log is left to be created by its first measurement, and a
    // server to be connected to when first used, so that start-up never
    // waits on the network. A failure here is told when the log is used.
    void CheckExistingLog();
    // What the log said that the user must hear: a damaged file moved aside,
    // and a failure, the first one only.
    void TellProblems(bool failed);

    // Where the desktop program keeps its choice of log: the settings file
    // holds the location's text, never a password.
    static TLogLocation SavedLocation();
    static void SaveLocation(const TLogLocation &location);

private:
    std::unique_ptr<TMeasurementLog> m_log;
    bool m_failureShown = false;
    QString m_noticeShown;
};
