#pragma once
// The History window: the measurement log as a table, narrowed by specimen,
// operator, dates, method and free text. It is handed the log, which its
// owner keeps, and reads from it only the rows in view: the filter runs in
// the database and the table holds a few pages, so a log of a hundred
// thousand measurements opens and filters as fast as a small one. It answers
// through signals: open a row's report, draw a specimen's trend. Two or more
// selected rows are compared side by side in a window of their own.

#include "platform/measurementlog.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <map>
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
    enum TColumn { Started, Operator, Specimen, Method, Samples, Mean, StdDev, CI, RA, G, NA, Report, ColumnTotal };
    // Rows read at a time, and pages kept; a screenful is a fraction of one.
    static constexpr int PageSize = 256;
    static constexpr size_t PagesKept = 16;

    explicit TLogTableModel(QObject *parent = nullptr);
    // The log read from; null shows nothing. Read again by SetFilter.
    void SetLog(TMeasurementLog *log) { m_log = log; }
    TMeasurementLog *Log() const { return m_log; }
    // The rows the filter lets through: their count and the first page are
    // read now, the others as they come into view. False when the log
    // failed; its Error() says why and the table is empty.
    bool SetFilter(const TLogFilter &filter);
    // The row shown at a table row; an empty row where the log could not be
    // read (LogFailed is signalled).
    const TLogRow &RowAt(int row) const;
    int ShownCount() const { return m_count; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString Cell(const TLogRow &row, int column);
    static QString Caption(int column);

Q_SIGNALS:
    // A page could not be read while scrolling; once per filter.
    void LogFailed();

private:
    TMeasurementLog *m_log = nullptr;
    TLogFilter m_filter;
    int m_count = 0;
    mutable std::map<int, std::vector<TLogRow>> m_pages;
    mutable bool m_failed = false;
};

class THistoryForm : public QWidget
{
    Q_OBJECT

public:
    // Rows compared side by side at most: a column each.
    static constexpr int MaxCompared = 50;

    explicit THistoryForm(QWidget *parent = nullptr);

    // The log shown, kept by the caller; read at once.
    bool SetLog(TMeasurementLog *log);
    // Reads the log again with the filter as it stands; false when the log
    // failed (Model->Log()->Error()).
    bool Refresh();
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
    // The log could not be read while filtering or scrolling.
    void LogFailed();

private:
    void FilterChanged();
    void SelectionChanged();
    void OpenButtonClick();
    void CompareButtonClick();
    void TrendButtonClick();

    QLabel *m_count;
    QTableWidget *m_comparison = nullptr;
};
