/*
 * Open's helpers: one lasting file dialog for text reports, a reader that fills the caller's
 * objects only when reading and reopening both succeed, and the mismatch warning's wording.
 */
#include "app/opencommand.h"

#include "platform/msgbox.h"

#include <QLocale>

TOpenDialog &OpenDialog1()
{
    // The lambda runs once, so the filters are set on the first call only.
    static TOpenDialog dialog = [] {
        TOpenDialog d;
        d.Filters = QStringList{QStringLiteral("Text (*.TXT)"), QStringLiteral("All files (*)")};
        return d;
    }();
    return dialog;
}

bool ReadMeasurementFile(const QString &path, TReadReport *report, TReopenedMeasurement *measurement)
{
    TReadReport read;
    TReopenedMeasurement reopened;
    TReportReadError error;
    // A failed read skips reopening; either step leaves its reason in error.
    if (!ReadReportFile(path, &read, &error, QLocale()) || !ReopenMeasurement(read, QLocale(), &reopened, &error)) {
        Beep();
        MessageDlg(QStringLiteral("Unable to open the file %1: %2").arg(path, error.Message()), TMsgKind::Error);
        return false;
    }
    *report = std::move(read);
    *measurement = std::move(reopened);
    return true;
}

QString DiscrepancyMessage(const QString &path, const QString &discrepancy)
{
    return QStringLiteral("The results in %1 are not what its counts and settings give.\n%2.\n"
                          "The window shows what the counts give.")
        .arg(path, discrepancy);
}
