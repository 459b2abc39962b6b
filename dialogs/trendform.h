#pragma once
// The trend window: one specimen's G in time order as an individuals control
// chart (core/controlchart.h), drawn through the graph window's chart control
// so that the screen, PNG and SVG show the same picture. It is handed the
// series; its CSV comes from the maker it is handed, since the CSV rules
// belong to the reports.

#include "core/controlchart.h"
#include "dialogs/trendchart.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TSLGgraph;

class TTrendForm : public QWidget
{
    Q_OBJECT

public:
    explicit TTrendForm(QWidget *parent = nullptr);

    using TCsvMaker = std::function<QByteArray(const TTrendSeries &)>;
    void SetSeries(const TTrendSeries &series, TCsvMaker csv);
    const TTrendSeries &Series() const { return m_series; }

    // PNG or SVG from the chart, CSV from the maker, by the extension.
    bool SaveTo(const QString &path, QString *error) const;
    QString SummaryText() const;

    TSLGgraph *const TrendGraph;
    QLineEdit *const SpecLowEdit;
    QLineEdit *const SpecHighEdit;
    QPushButton *const SaveButton;

private:
    void SpecChanged();
    void SaveButtonClick();
    void Redraw();

    QLabel *m_summary;
    TTrendSeries m_series;
    TCsvMaker m_csv;
};
