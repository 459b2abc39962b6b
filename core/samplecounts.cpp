/*
 * Table model over a fixed array of 100 count texts. The 1-based Count, SetCount and Clear and
 * Qt's 0-based model interface all reach the same array, and setData goes through SetCount, so
 * each real change emits dataChanged. The number column is computed from the row and never stored.
 */
#include "core/samplecounts.h"

TSampleCounts::TSampleCounts(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString TSampleCounts::Count(int row) const
{
    // A row outside 1 to 100 reads as an empty cell.
    if (row < 1 || row > RowTotal)
        return QString();
    return m_counts[row - 1];
}

void TSampleCounts::SetCount(int row, const QString &text)
{
    // Setting the same text emits nothing, so views see no change that did not happen.
    if (row < 1 || row > RowTotal || m_counts[row - 1] == text)
        return;
    m_counts[row - 1] = text;
    const QModelIndex cell = index(row - 1, CountColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
}

void TSampleCounts::Clear()
{
    // One dataChanged covering the whole count column, sent only when some cell held text.
    bool changed = false;
    for (QString &count : m_counts) {
        if (!count.isEmpty()) {
            count.clear();
            changed = true;
        }
    }
    if (changed)
        Q_EMIT dataChanged(index(0, CountColumn), index(RowTotal - 1, CountColumn),
                           {Qt::DisplayRole, Qt::EditRole});
}

int TSampleCounts::LastFilledRow() const
{
    // Scanning from the bottom makes the first non-empty row the highest.
    for (int row = RowTotal; row >= 1; --row) {
        if (!m_counts[row - 1].isEmpty())
            return row;
    }
    return 0;
}

int TSampleCounts::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RowTotal;
}

int TSampleCounts::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TSampleCounts::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= RowTotal)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (index.column() == NumberColumn)
        return QString::number(index.row() + 1);
    return m_counts[index.row()];
}

bool TSampleCounts::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the count column in EditRole is written; true is returned even when the text was
    // unchanged.
    if (!index.isValid() || index.column() != CountColumn || role != Qt::EditRole)
        return false;
    SetCount(index.row() + 1, value.toString());
    return true;
}

QVariant TSampleCounts::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section == NumberColumn ? QStringLiteral("Sample") : QStringLiteral("Count");
    // The vertical header shows the 1-based sample number.
    return QString::number(section + 1);
}

Qt::ItemFlags TSampleCounts::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Sample numbers are shown but cannot be selected or edited.
    if (index.column() == NumberColumn)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
