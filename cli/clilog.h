#pragma once
// vorb-cli and the measurement log (platform/measurementlog.h):
//   --log [--db WHERE]      records the run's measurement after its outputs
//   --import REPORT...      fills the log from saved reports
//   --history [filters] --csv FILE|-
//   --trend SPECIMEN --graph OUT.svg|png [--tolerance-low G] [--tolerance-high G]
// WHERE is postgresql://user@host:port/database or a SQLite file; by default
// the user's own log. The log object lives for the one run.

#include "core/defs.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;
struct TCliDrawing;

// --log and --db for a measurement run.
QList<QCommandLineOption> LogRunOptions();

struct TCliLog
{
    bool Enabled = false;
    QString Where; // --db, empty for the default
};

// False with the usage error when --db comes without --log.
bool ReadLogRunOptions(const QCommandLineParser &parser, TCliLog *log, QString *error);

// Records the measurement in the process-wide records, for the file the run
// wrote (the report, else the PDF, else the CSV; "-" is no file). Returns 0,
// or 1 after naming the failure on standard error.
int RecordRun(const TCliLog &log, const QString &reportPath, const QString &pdfPath, const QString &csvPath);

// The help text of the log's commands.
QString LogUsage();

// Whether the arguments ask for --import, --history or --trend.
bool IsLogCommand();
// Runs that command; the exit status as RunCli gives it.
int RunLogCommand(const TCliDrawing *drawing, const QString &drawingError);
