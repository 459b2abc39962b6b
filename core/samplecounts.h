#pragma once
// The count column: the one store of the 100 count texts. The input grid is a
// view of this model and edits it in place, so a cell's text, an evaluation
// and a report always read the same thing. Column 0 is the fixed sample
// number column, column 1 holds the counts; model row 0 is sample 1.

#include <QAbstractTableModel>
#include <QString>

#include <array>

class TSampleCounts : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int RowTotal = 100;
    static constexpr int NumberColumn = 0;
    static constexpr int CountColumn = 1;

    explicit TSampleCounts(QObject *parent = nullptr);

    // Rows are numbered 1 to 100, as the operator sees them.
    QString Count(int row) const;
    void SetCount(int row, const QString &text);
    void Clear();
    // The highest row whose count is not empty; 0 when all are empty.
    int LastFilledRow() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::array<QString, RowTotal> m_counts;
};
