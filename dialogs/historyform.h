#pragma once
// The History window: the measurement log as a table, narrowed by specimen,
// operator, dates, method and free text. It is handed the log's rows and
// answers through signals: open a row's report, draw a specimen's trend.
// Two or more selected rows are compared side by side in a window of their
// own.

#include "platform/measurementlog.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

class TLogTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn { Started, Operator, Specimen, Method, Samples, Mean, StdDev, CI, RA, G, Report, ColumnTotal };

    explicit TLogTableModel(QObject *parent = nullptr);
    void SetRows(std::vector<TLogRow> rows);
    void SetFilter(const TLogFilter &filter);
    // The row shown at a table row.
    const TLogRow &RowAt(int row) const { return m_rows[static_cast<size_t>(m_shown[static_cast<size_t>(row)])]; }
    int ShownCount() const { return static_cast<int>(m_shown.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString Cell(const TLogRow &row, int column);
    static QString Caption(int column);

private:
    std::vector<TLogRow> m_rows;
    std::vector<int> m_shown;
};

class THistoryForm : public QWidget
{
    Q_OBJECT

public:
    explicit THistoryForm(QWidget *parent = nullptr);

    void SetRows(std::vector<TLogRow> rows);
    TLogFilter Filter() const;
    // The rows selected now, in table order.
    std::vector<TLogRow> SelectedRows() const;
    // The comparison window of the selected rows, made and shown by Compare.
    QTableWidget *Comparison() const { return m_comparison; }

    QLineEdit *const SpecimenEdit;
    QLineEdit *const OperatorEdit;
    QLineEdit *const FromEdit;
    QLineEdit *const ToEdit;
    QComboBox *const MethodBox;
    QLineEdit *const TextEdit;
    QTableView *const Table;
    TLogTableModel *const Model;
    QPushButton *const OpenButton;
    QPushButton *const CompareButton;
    QPushButton *const TrendButton;
    QPushButton *const DatabaseButton;

Q_SIGNALS:
    void OpenReportRequested(const QString &path);
    void TrendRequested(const QString &specimen);
    void DatabaseRequested();

private:
    void FilterChanged();
    void SelectionChanged();
    void OpenButtonClick();
    void CompareButtonClick();
    void TrendButtonClick();

    QLabel *m_count;
    QTableWidget *m_comparison = nullptr;
};
