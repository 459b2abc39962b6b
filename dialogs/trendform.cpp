/*
 * A trend window holding one series, with a graph control, a summary line and two tolerance
 * fields. SetSeries and the tolerance fields each change the stored series and then call Redraw.
 * Redraw draws the chart and recomputes the summary from that same series. Saving writes either
 * CSV, through the maker passed with the series, or a picture taken from the graph.
 */
#include "dialogs/trendform.h"

#include "core/numfmt.h"
#include "core/savefile.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "platform/slggraph.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TTrendForm::TTrendForm(QWidget *parent)
    : QWidget(parent)
    , TrendGraph(new TSLGgraph(this))
    , SpecLowEdit(new QLineEdit(this))
    , SpecHighEdit(new QLineEdit(this))
    , SaveButton(new QPushButton(QStringLiteral("Save..."), this))
    , m_summary(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Vorb's Method - Trend of G"));
    SpecLowEdit->setObjectName(QStringLiteral("SpecLowEdit"));
    SpecHighEdit->setObjectName(QStringLiteral("SpecHighEdit"));
    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Tolerance on G from"), this));
    controls->addWidget(SpecLowEdit);
    controls->addWidget(new QLabel(QStringLiteral("to"), this));
    controls->addWidget(SpecHighEdit);
    controls->addStretch();
    controls->addWidget(SaveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TrendGraph, 1);
    layout->addWidget(m_summary);
    layout->addLayout(controls);
    connect(SpecLowEdit, &QLineEdit::editingFinished, this, &TTrendForm::SpecChanged);
    connect(SpecHighEdit, &QLineEdit::editingFinished, this, &TTrendForm::SpecChanged);
    connect(SaveButton, &QPushButton::clicked, this, &TTrendForm::SaveButtonClick);
}

void TTrendForm::SetSeries(const TTrendSeries &series, TCsvMaker csv)
{
    // Replaces the whole series, its tolerance limits included, so limits typed for the previous
    // series give way to the new series' own.
    m_series = series;
    m_csv = std::move(csv);
    Redraw();
}

void TTrendForm::SpecChanged()
{
    // An empty field is no limit; a text that is no number leaves the limit
    // as it was, and the field shows it again.
    const std::pair<QLineEdit *, std::optional<double> *> fields[] = {{SpecLowEdit, &m_series.SpecLow},
                                                                      {SpecHighEdit, &m_series.SpecHigh}};
    // Works on each field alone. " 8 " sets 8 after trimming and a blank field clears the limit.
    // "abc" puts back the old limit in the locale's number form, or empties the field when there
    // was no limit.
    for (const auto &[edit, limit] : fields) {
        const QString text = edit->text().trimmed();
        double value = 0;
        if (text.isEmpty())
            limit->reset();
        else if (TextToFloat(text, QLocale(), &value))
            *limit = value;
        else
            edit->setText(*limit ? QLocale().toString(**limit) : QString());
    }
    Redraw();
}

void TTrendForm::Redraw()
{
    DrawTrendChart(*TrendGraph, m_series);
    m_summary->setText(SummaryText());
    TrendGraph->update();
}

QString TTrendForm::SummaryText() const
{
    const TControlChart chart = TrendChart(m_series);
    const QLocale locale;
    if (!chart.HasLimits)
        return QStringLiteral("%1 measurement(s); the limits need two.").arg(m_series.G.size());
    // Counts of the set flags; a point flagged in both lists counts once in each.
    const auto outControl = std::count(chart.OutOfControl.begin(), chart.OutOfControl.end(), true);
    const auto outSpec = std::count(chart.OutOfTolerance.begin(), chart.OutOfTolerance.end(), true);
    return QStringLiteral("%1 measurements   centre %2   sigma %3   limits %4 to %5   outside the limits: %6   "
                          "outside the tolerance: %7")
        .arg(m_series.G.size())
        .arg(locale.toString(chart.Centre, 'f', 2), locale.toString(chart.Sigma, 'f', 3),
             locale.toString(chart.Lower, 'f', 2), locale.toString(chart.Upper, 'f', 2))
        .arg(outControl)
        .arg(outSpec);
}

bool TTrendForm::SaveTo(const QString &path, QString *error) const
{
    // The suffix alone, in any case, picks CSV. A CSV save also fails when no maker came with the
    // series, and one message covers both failures.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        if (m_csv && SaveFileWhole(path, m_csv(m_series)))
            return true;
        *error = QStringLiteral("Unable to save the results as file ") + path;
        return false;
    }
    // Any other suffix is left to the graph control's own picture saving.
    return TrendGraph->SavePicture(path, error);
}

void TTrendForm::SaveButtonClick()
{
    QFileDialog dialog(this, QStringLiteral("Save Trend"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG picture (*.png)"), QStringLiteral("SVG drawing (*.svg)"),
                           QStringLiteral("CSV (*.csv)")});
    // A name typed without a suffix gets .png, so SaveTo saves it as a picture.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // Cancelling, or a dialog that returns no file, saves nothing.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!SaveTo(dialog.selectedFiles().first(), &error))
        MessageDlg(error, TMsgKind::Error);
}
