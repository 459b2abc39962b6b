// ReportDataFromRecords, apart from the rest of reportdata.cpp: code that is
// handed a TReportData (vorb-cli's drawing module among it) links no
// measurement record through it, and so holds no copy of one.

#include "reports/reportdata.h"

#include "core/samplecounts.h"

TReportData ReportDataFromRecords(const QLocale &locale)
{
    TReportData data;
    data.Locale = locale;
    SetPanelTexts(data, MeasurementSettings, InterceptResults);
    data.Operator = SessionInfo.Operator();
    data.Specimen = SessionInfo.Specimen();
    data.Comments = SessionInfo.Comments();
    data.StartTime = SessionInfo.StartTime;
    const TSampleCounts &counts = SampleCounts();
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        data.Counts[static_cast<size_t>(row - 1)] = counts.Count(row);
    return data;
}
