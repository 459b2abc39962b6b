#pragma once
// The measurement log fed from saved reports and read back as CSV: vorb-cli's
// --import, --history and --trend, and the trend window's CSV. Reports are
// read and evaluated by the batch summary's reader, so an imported entry
// holds what reopening the report would show.

#include "core/controlchart.h"
#include "platform/measurementlog.h"
#include "reports/summary.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The entry of a report read by TSummaryReader::Read, found at path.
TLogEntry LogEntryFromReport(const QString &path, const TSummaryMeasurement &measurement);

struct TImportCounts
{
    int Added = 0; // new or changed in the log
    int Known = 0; // the file with these bytes was in the log already
    int Failed = 0; // unreadable reports
};

// Reads every report and records those not yet in the log, many in one
// transaction. An unreadable report goes to failed and the others still
// go in. False when the log could not be written (log.Error() says why); what
// was written before stays.
bool ImportReports(TMeasurementLog &log, const QStringList &paths,
                   const std::function<void(const TSummaryFailure &)> &failed, TImportCounts *counts,
                   const QLocale &preferred = QLocale());

// The history as CSV (csvreport.h's rules), one record per row:
// id, started, operator, specimen, method, statistics, CL, line (mm), mag,
// n, mean (µm), s (µm), CI (µm), %RA, G, N_A (1/mm²), report, sha256, saved.
QByteArray HistoryCsv(const std::vector<TLogRow> &rows);
// The same, a row at a time: the header, then one record per row.
QByteArray HistoryCsvHeader();
QByteArray HistoryCsvRecord(const TLogRow &row);

// The rows of one specimen (exactly as typed in New) that have a G.
TTrendSeries TrendSeriesFor(const std::vector<TLogRow> &rows, const QString &specimen);

// index, started, operator, G, moving range, centre, LCL, UCL, out of
// control, out of tolerance.
QByteArray TrendCsv(const TTrendSeries &series);
