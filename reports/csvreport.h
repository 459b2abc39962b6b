#pragma once
// The measurement as CSV, for spreadsheets and scripts: RFC 4180 (fields
// parted by commas, CR LF after every record, a field quoted when it holds a
// comma, a quote or a line break), UTF-8 without a byte-order mark, and every
// number with "." whatever the locale. Every record has three fields:
//
//   Sample,Count,Intercept length (µm)      the header
//   1,57,17.543859649122805                 one record per filled grid row
//   ...                                     (gaps are left out, the row
//                                            numbers stay the grid's)
//   Samples,3,                              then one record per result and
//   Total intercepts,167.5,                 setting: name, value, unit
//   Total line length,300,mm
//   Minimum intercept length,16.26...,µm
//   Maximum intercept length,...,µm
//   Mean lineal intercept length,...,µm
//   Standard deviation,...,µm
//   Standard error,...,µm
//   Relative error,...,%
//   Confidence interval,...,µm
//   Relative interval,...,%                 (the %RA)
//   ASTM grain size,...,                    G as a plain number, also below 0
//   Confidence level,95,%
//   Magnification,100,
//   Test line length,100,mm
//
// A value is empty where the results panel shows nothing: every result
// without a sample, the dispersion values and G below five samples. The file
// holds no text from a person, only the program's names and numbers. Numbers
// are the records' doubles themselves, in the shortest text that reads back
// as the same double (lengths converted to µm in extended precision first),
// so a script gets what the program computed, not what the panel rounded.
//
// A planimetric measurement has "N_A (/mm²)" in the third column, and after
// the counts: Method (planimetric), Samples, Total grains, Minimum N_A,
// Maximum N_A, Mean N_A, the dispersion values in /mm² and %, Mean grain
// area (µm²), ASTM grain size, Confidence level, Magnification, Test area
// (mm²) and Test area shape (circle or rectangle).
//
// A measurement counted on micrographs ends with where its counts came from,
// per image:
//   Image,/data/steel.tif,                  the file as opened
//   Image SHA-256,3f…,
//   Calibration,0.5,µm/px
//   Calibration source,typed,               or "measured on the scale bar",
//                                            "read from the file"
//   Fields,2,
//   Field,1,"circles, seed 42"              grid row, pattern and seed
// Rows no field names were typed.

#include "core/defs.h"
#include "reports/reportdata.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

class TSampleCounts;

// One CSV record with its CR LF, each field quoted when it must be.
QByteArray CsvRecord(const QStringList &fields);

// A text cell that came from a person or a file (an operator, a specimen,
// a file name). A spreadsheet takes a cell that starts with "=", "+", "-",
// "@", a tab or a CR for a formula, so such a text gets a leading single
// quote, which spreadsheets show as a plain text cell. Only such texts go
// through here: the program's own names and units never start so, and its
// numbers (a negative G among them) stay numbers.
QString CsvText(const QString &text);

// The shortest text with "." that reads back as the same double.
QString CsvNumber(double value);

// The whole file. The counts are read in the locale's syntax, as the grid
// holds them. False, and no bytes, when a count does not convert.
bool CsvReportBytes(const TMeasurementSettings &settings, const TInterceptResults &results,
                    const TSampleCounts &counts, const QLocale &locale, QByteArray *bytes,
                    const TMicrographProvenance &micrograph = {});
