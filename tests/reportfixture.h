#pragma once
// A measurement as the panels and the New Measurement dialog would hand it to
// a report: every panel text distinct, so a text on the wrong line shows.

#include "reports/reportdata.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

inline TReportData ThreeSampleReport()
{
    TReportData data;
    data.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    data.Settings.CLLabel = QStringLiteral("95.0%");
    data.Settings.MagnificationLabel = QStringLiteral("100");
    data.Settings.TestLineLabel = QStringLiteral("100 mm");
    data.Results.SamplesLabel = QStringLiteral("3");
    data.Results.InterceptsLabel = QStringLiteral("167.5");
    data.Results.TotalTestLineLabel = QStringLiteral("300 mm");
    data.Results.MinLbl = QStringLiteral("16.26 um");
    data.Results.MaxLbl = QStringLiteral("20.41 um");
    data.Results.MeanLabel = QStringLiteral("18.07 um");
    data.Operator = QStringLiteral("J. Smith");
    data.Specimen = QStringLiteral("Steel 1045");
    data.StartTime = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
    data.Counts[0] = QStringLiteral("57");
    data.Counts[1] = QStringLiteral("61.5");
    data.Counts[2] = QStringLiteral("49");
    return data;
}

// The dispersion texts that the results panel shows from five samples on.
inline void AddDispersionTexts(TReportData &data)
{
    data.Results.SDevLabel = QStringLiteral("2.01 um");
    data.Results.SELabel = QStringLiteral("0.90 um");
    data.Results.RELabel = QStringLiteral("4.97%");
    data.Results.CILabel = QStringLiteral("2.49 um");
    data.Results.RCILabel = QStringLiteral("13.80%");
    data.Results.ASTMGrainSizeLbl = QStringLiteral("8.14");
}

inline void SetCounts(TReportData &data, const QStringList &column)
{
    data.Counts.fill(QString());
    for (int i = 0; i < column.size(); ++i)
        data.Counts[static_cast<size_t>(i)] = column.at(i);
}
