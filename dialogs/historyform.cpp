/*
 * Lists the measurement log in a table backed by a paging model, and lets the user filter it, open
 * a report, compare rows or ask for a trend. TLogTableModel asks the log for one page of rows at a
 * time, keeps a few pages in a map and fetches others as the view asks for them; SetFilter drops
 * everything and starts over. THistoryForm builds a TLogFilter from its fields on every change,
 * hands it to the model, then re-enables its buttons from the selection. Report, trend and
 * database requests leave as signals, while comparing builds its own window here. While the model
 * has no log it shows no rows.
 */
#include "dialogs/historyform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace {

// Locale-formatted with fixed decimals, so 12.5 at 2 decimals reads 12.50. An absent value gives
// an empty cell rather than 0.
QString Number(const std::optional<double> &value, int decimals)
{
    return value ? QLocale().toString(*value, 'f', decimals) : QString();
}

} // namespace

TLogTableModel::TLogTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

bool TLogTableModel::SetFilter(const TLogFilter &filter)
{
    // Cached pages, the count and the failure flag are all dropped, so a failure under one filter
    // does not block reading under the next.
    beginResetModel();
    m_filter = filter;
    m_pages.clear();
    m_count = 0;
    m_failed = false;
    bool read = true;
    if (m_log) {
        std::vector<TLogRow> first;
        // The first page is fetched before any count. If PageSize were 100, 37 rows read would
        // give the total directly, while a full 100 triggers CountRows.
        read = m_log->Rows(filter, 0, PageSize, &first);
        qint64 count = static_cast<qint64>(first.size());
        // A short first page is all there is; only a full one needs counting.
        if (read && count == PageSize)
            read = m_log->CountRows(filter, &count);
        if (read) {
            // The count is clamped to int, the type rowCount reports. On a failed read the count
            // stays 0 and nothing is cached, so the table shows empty and the caller gets false.
            m_count = static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
            m_pages.emplace(0, std::move(first));
        } else {
            m_count = 0;
        }
    }
    endResetModel();
    return read;
}

const TLogRow &TLogTableModel::RowAt(int row) const
{
    // One shared empty row is returned for out-of-range, unreadable or missing rows. Callers hold
    // a reference to it, so it is static.
    static const TLogRow none;
    if (row < 0 || row >= m_count || !m_log)
        return none;
    // If PageSize were 100, row 250 would be page 2, offset 50.
    const int page = row / PageSize;
    auto found = m_pages.find(page);
    if (found == m_pages.end()) {
        // After one failed page read no further reads are tried until SetFilter clears the flag,
        // so a failing log is not queried on every paint.
        if (m_failed)
            return none;
        // The page farthest from this one makes room.
        if (m_pages.size() >= PagesKept) {
            auto farthest = m_pages.begin();
            if (std::abs(std::prev(m_pages.end())->first - page) > std::abs(farthest->first - page))
                farthest = std::prev(m_pages.end());
            m_pages.erase(farthest);
        }
        std::vector<TLogRow> rows;
        if (!m_log->Rows(m_filter, static_cast<qint64>(page) * PageSize, PageSize, &rows)) {
            // RowAt runs inside data() while the view paints, so LogFailed is queued rather than
            // emitted here.
            m_failed = true;
            // Told after the painting that asked has finished.
            QMetaObject::invokeMethod(const_cast<TLogTableModel *>(this), &TLogTableModel::LogFailed,
                                      Qt::QueuedConnection);
            return none;
        }
        found = m_pages.emplace(page, std::move(rows)).first;
    }
    // Offset within the page; a page shorter than expected yields the empty row.
    const size_t at = static_cast<size_t>(row % PageSize);
    // The log may have lost rows since they were counted.
    return at < found->second.size() ? found->second[at] : none;
}

int TLogTableModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : ShownCount();
}

int TLogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnTotal;
}

QString TLogTableModel::Cell(const TLogRow &row, int column)
{
    const TLogResults &r = row.Results;
    switch (column) {
    case Started:
        // Each 'T' in the stored start text becomes a space for display.
        return QString(row.StartText).replace(QLatin1Char('T'), QLatin1Char(' '));
    case Operator:
        return row.Operator;
    case Specimen:
        return row.Specimen;
    case Method:
        return row.Method;
    case Samples:
        return QString::number(r.SampleCount);
    case Mean:
        return Number(r.MeanUm, 2);
    case StdDev:
        return Number(r.StdDeviationUm, 2);
    case CI:
        return Number(r.ConfIntervalUm, 2);
    case RA:
        return Number(r.RelAccuracyPct, 2);
    case G:
        return Number(r.GrainSizeG, 2);
    case NA:
        return Number(r.GrainsPerMm2, 1);
    case Report:
        return row.ReportPath;
    default:
        return QString();
    }
}

QString TLogTableModel::Caption(int column)
{
    // The captions are indexed by column, so this array must stay in step with the column enum; an
    // index outside 0 to ColumnTotal-1 gives an empty caption.
    static const char *const captions[] = {"Started", "Operator", "Specimen", "Method",      "n",     "Mean (um)",
                                           "s (um)",  "CI (um)",  "%RA",      "G", "N_A (/mm2)", "Report"};
    return column >= 0 && column < ColumnTotal ? QLatin1String(captions[column]) : QString();
}

QVariant TLogTableModel::data(const QModelIndex &index, int role) const
{
    // Display text is made on demand through RowAt, which may fetch and cache a page.
    if (!index.isValid() || index.row() >= ShownCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return Cell(RowAt(index.row()), index.column());
    // Numeric columns, Samples through NA, align right so their digits line up.
    if (role == Qt::TextAlignmentRole && index.column() >= Samples && index.column() <= NA)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant TLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Vertical headers number rows from 1.
    return orientation == Qt::Horizontal ? QVariant(Caption(section)) : QVariant(section + 1);
}

THistoryForm::THistoryForm(QWidget *parent)
    : QWidget(parent)
    , SpecimenEdit(new QLineEdit(this))
    , OperatorEdit(new QLineEdit(this))
    , FromEdit(new QLineEdit(this))
    , ToEdit(new QLineEdit(this))
    , MethodBox(new QComboBox(this))
    , TextEdit(new QLineEdit(this))
    , Table(new QTableView(this))
    , Model(new TLogTableModel(this))
    , OpenButton(new QPushButton(QStringLiteral("Open Report"), this))
    , CompareButton(new QPushButton(QStringLiteral("Compare"), this))
    , TrendButton(new QPushButton(QStringLiteral("Trend of G"), this))
    , DatabaseButton(new QPushButton(QStringLiteral("Database..."), this))
    , m_count(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Vorb's Method - History"));
    FromEdit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    ToEdit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    // The first, empty method item is what Filter passes when no method is chosen.
    MethodBox->addItems({QString(), QStringLiteral("intercept"), QStringLiteral("planimetric")});
    auto *filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("Specimen:"), this), 0, 0);
    filters->addWidget(SpecimenEdit, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("Operator:"), this), 0, 2);
    filters->addWidget(OperatorEdit, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("Method:"), this), 0, 4);
    filters->addWidget(MethodBox, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("From:"), this), 1, 0);
    filters->addWidget(FromEdit, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("To:"), this), 1, 2);
    filters->addWidget(ToEdit, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("Text:"), this), 1, 4);
    filters->addWidget(TextEdit, 1, 5);

    Table->setModel(Model);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows are one text line plus 6 pixels high, and the user cannot resize them.
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setColumnWidth(TLogTableModel::Started, 140);
    for (int c = TLogTableModel::Samples; c <= TLogTableModel::NA; ++c)
        Table->setColumnWidth(c, 70);
    // This must follow the loop, which gave NA 70 pixels like the other numeric columns.
    Table->setColumnWidth(TLogTableModel::NA, 90);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_count, 1);
    buttons->addWidget(DatabaseButton);
    buttons->addWidget(OpenButton);
    buttons->addWidget(CompareButton);
    buttons->addWidget(TrendButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(Table, 1);
    layout->addLayout(buttons);
    resize(1160, 600);

    // Each keystroke in any filter field, and each method change, queries the log again through
    // FilterChanged.
    for (QLineEdit *edit : {SpecimenEdit, OperatorEdit, FromEdit, ToEdit, TextEdit})
        connect(edit, &QLineEdit::textChanged, this, &THistoryForm::FilterChanged);
    connect(MethodBox, &QComboBox::currentIndexChanged, this, &THistoryForm::FilterChanged);
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &THistoryForm::SelectionChanged);
    connect(OpenButton, &QPushButton::clicked, this, &THistoryForm::OpenButtonClick);
    connect(CompareButton, &QPushButton::clicked, this, &THistoryForm::CompareButtonClick);
    connect(TrendButton, &QPushButton::clicked, this, &THistoryForm::TrendButtonClick);
    connect(DatabaseButton, &QPushButton::clicked, this, &THistoryForm::DatabaseRequested);
    connect(Table, &QTableView::doubleClicked, this, &THistoryForm::OpenButtonClick);
    connect(Model, &TLogTableModel::LogFailed, this, &THistoryForm::LogFailed);
    // Sets the buttons' starting state from the empty selection.
    SelectionChanged();
}

bool THistoryForm::SetLog(TMeasurementLog *log)
{
    // Refresh applies the current filter to the new log and reports whether it could be read.
    Model->SetLog(log);
    return Refresh();
}

bool THistoryForm::Refresh()
{
    // SetFilter resets the model, which clears the view's selection, so the buttons are
    // re-evaluated afterwards.
    const bool read = Model->SetFilter(Filter());
    m_count->setText(QStringLiteral("%1 measurements").arg(Model->ShownCount()));
    SelectionChanged();
    return read;
}

TLogFilter THistoryForm::Filter() const
{
    // A date still being typed filters nothing yet.
    return TLogFilter{SpecimenEdit->text(), OperatorEdit->text(),
                      QDate::fromString(FromEdit->text().trimmed(), Qt::ISODate),
                      QDate::fromString(ToEdit->text().trimmed(), Qt::ISODate), MethodBox->currentText(),
                      TextEdit->text()};
}

void THistoryForm::FilterChanged()
{
    // A failed read is reported through the same LogFailed signal that the model's queued failure
    // reaches.
    if (!Refresh())
        Q_EMIT LogFailed();
}

std::vector<TLogRow> THistoryForm::SelectedRows() const
{
    std::vector<TLogRow> rows;
    QModelIndexList selected = Table->selectionModel()->selectedRows();
    // Selected indexes come in selection order; sorting gives rows top to bottom. Each row is
    // copied into the vector, so it outlives later page evictions.
    std::sort(selected.begin(), selected.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : selected)
        rows.push_back(Model->RowAt(index.row()));
    return rows;
}

void THistoryForm::SelectionChanged()
{
    // Only a single row is read: a whole log selected stays in the database.
    const QModelIndexList selected = Table->selectionModel()->selectedRows();
    // The pointer refers into the model's page cache and is used only on the next lines, before
    // another RowAt call could evict its page.
    const TLogRow *single = selected.size() == 1 ? &Model->RowAt(selected.first().row()) : nullptr;
    OpenButton->setEnabled(single && !single->ReportPath.isEmpty());
    // Compare needs 2 to MaxCompared rows; this is judged from the index count without reading any
    // row.
    CompareButton->setEnabled(selected.size() >= 2 && selected.size() <= MaxCompared);
    TrendButton->setEnabled(single && !single->Specimen.isEmpty());
}

void THistoryForm::OpenButtonClick()
{
    const std::vector<TLogRow> rows = SelectedRows();
    // Checked again because a double-click on the table reaches here whatever the button's state.
    if (rows.size() == 1 && !rows[0].ReportPath.isEmpty())
        Q_EMIT OpenReportRequested(rows[0].ReportPath);
}

void THistoryForm::TrendButtonClick()
{
    const std::vector<TLogRow> rows = SelectedRows();
    if (rows.size() == 1)
        Q_EMIT TrendRequested(rows[0].Specimen);
}

void THistoryForm::CompareButtonClick()
{
    const std::vector<TLogRow> rows = SelectedRows();
    if (rows.size() < 2 || rows.size() > static_cast<size_t>(MaxCompared))
        return;
    // The comparison window is created once, owned by this form, and refilled on later calls.
    if (!m_comparison) {
        m_comparison = new QTableWidget(this);
        m_comparison->setWindowFlag(Qt::Window);
        m_comparison->setWindowTitle(QStringLiteral("Vorb's Method - Comparison"));
        m_comparison->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // One column per measurement, one line per field, so that differences
    // read across.
    QStringList lines;
    for (int c = 0; c < TLogTableModel::ColumnTotal; ++c)
        lines << TLogTableModel::Caption(c);
    lines << QStringLiteral("Statistics") << QStringLiteral("Confidence Level") << QStringLiteral("Magnification")
          << QStringLiteral("Length of Test Line (mm)") << QStringLiteral("Comments");
    // clear removes the previous comparison's items and header labels before the new sizes are
    // set.
    m_comparison->clear();
    m_comparison->setRowCount(static_cast<int>(lines.size()));
    m_comparison->setColumnCount(static_cast<int>(rows.size()));
    m_comparison->setVerticalHeaderLabels(lines);
    for (size_t k = 0; k < rows.size(); ++k) {
        const TLogRow &row = rows[k];
        const int column = static_cast<int>(k);
        m_comparison->setHorizontalHeaderItem(column, new QTableWidgetItem(row.Specimen));
        for (int c = 0; c < TLogTableModel::ColumnTotal; ++c)
            m_comparison->setItem(c, column, new QTableWidgetItem(TLogTableModel::Cell(row, c)));
        // Line breaks in the comments become spaces so each cell stays one line.
        const QStringList extra{row.Statistics, QLocale().toString(row.ConfidenceLevel),
                                QLocale().toString(row.Magnification), QLocale().toString(row.TestLineLength),
                                QString(row.Comments).replace(QLatin1Char('\n'), QLatin1Char(' '))};
        for (int i = 0; i < extra.size(); ++i)
            m_comparison->setItem(TLogTableModel::ColumnTotal + i, column, new QTableWidgetItem(extra[i]));
    }
    m_comparison->resizeColumnsToContents();
    // Width grows by 160 pixels per measurement from 220, up to 1200: 3 rows give 700, while 7
    // would give 1340 and stop at 1200.
    m_comparison->resize(qMin(1200, 220 + 160 * static_cast<int>(rows.size())), 480);
    m_comparison->show();
    // raise brings an already open comparison window to the front.
    m_comparison->raise();
}
