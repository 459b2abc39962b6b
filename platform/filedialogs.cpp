#include "platform/filedialogs.h"

#include "platform/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

TSaveDialogHook &SaveHook()
{
    static TSaveDialogHook hook;
    return hook;
}

TPrintDialogHook &PrintHook()
{
    static TPrintDialogHook hook;
    return hook;
}

TOpenDialogHook &OpenHook()
{
    static TOpenDialogHook hook;
    return hook;
}

// The one extension of a filter such as "CSV (*.csv)"; empty for any other.
QString FilterSuffix(const QString &filter)
{
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const QRegularExpressionMatch match = single.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

void TSaveDialog::Configure(QFileDialog &dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog matches name filters without regard to case, so an
    // upper-case filter still lists the lower-case names that are usual here.
    // A native one might not, and would hide the reports already saved.
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
    if (!OverwritePrompt)
        options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    dialog.setDefaultSuffix(DefaultExt);
    dialog.setNameFilters(Filters);
    if (!Filters.isEmpty())
        dialog.selectNameFilter(Filters.first());
    if (!FileName.isEmpty()) {
        const QFileInfo proposed(FileName);
        if (proposed.isAbsolute())
            dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    KeepNameAcrossFilters(dialog);
}

void TSaveDialog::KeepNameAcrossFilters(QFileDialog &dialog)
{
    // Qt's dialog gives the name the suffix of each file type picked: the
    // report proposed as VRB001.TXT would be saved as VRB001.* under "All
    // files", or a typed report.txt become report.TXT. The name in the box
    // is the operator's; it is put back as it was before the pick.
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!types || !name)
        return;
    auto before = std::make_shared<QString>();
    // The combo's current index changes before it announces the pick, and
    // the dialog renames on that announcement.
    QObject::connect(types, &QComboBox::currentIndexChanged, name, [name, before] { *before = name->text(); });
    QObject::connect(&dialog, &QFileDialog::filterSelected, name, [name, before] {
        if (!before->isEmpty() && name->text() != *before)
            name->setText(*before);
    });
}

bool TSaveDialog::HasWildcard(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('['));
}

bool TSaveDialog::Execute(QWidget *parent)
{
    if (SaveHook())
        return SaveHook()(*this);

    QString proposed = FileName;
    for (;;) {
        QFileDialog dialog(parent);
        TSaveDialog shown = *this;
        shown.FileName = proposed;
        shown.Configure(dialog);
        // A name typed without an extension gets the selected type's own, so
        // that "run5" saved as CSV becomes run5.csv, not run5.txt.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [this, &dialog](const QString &filter) {
            const QString suffix = FilterSuffix(filter);
            dialog.setDefaultSuffix(suffix.isEmpty() || filter == Filters.value(0) ? DefaultExt : suffix.toLower());
        });
        if (ExecModal(dialog) != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false;
        // A name with a wildcard is a pattern, not a file: no file of that
        // name is written. The dialog comes back with it, to be corrected.
        if (!HasWildcard(chosen.first())) {
            FileName = chosen.first();
            SelectedFilter = dialog.selectedNameFilter();
            return true;
        }
        Beep();
        proposed = chosen.first();
    }
}

void TOpenDialog::Configure(QFileDialog &dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // As for saving: Qt's own dialog matches "*.TXT" to report.txt too.
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(Filters);
    if (!Filters.isEmpty())
        dialog.selectNameFilter(Filters.first());
    if (!FileName.isEmpty()) {
        const QFileInfo proposed(FileName);
        if (proposed.isAbsolute())
            dialog.setDirectory(proposed.absolutePath());
    }
}

bool TOpenDialog::Execute(QWidget *parent)
{
    if (OpenHook())
        return OpenHook()(*this);

    QFileDialog dialog(parent, QStringLiteral("Open"));
    Configure(dialog);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    FileName = chosen.first();
    return true;
}

TPrintDialog::TPrintDialog()
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

TPrintDialog::~TPrintDialog() = default;

QPrinter &TPrintDialog::Printer()
{
    return *m_printer;
}

bool TPrintDialog::Execute(QWidget *parent)
{
    if (PrintHook())
        return PrintHook()(*m_printer);

    QPrintDialog dialog(m_printer.get(), parent);
    // The report is one page of its own layout; there is nothing to select
    // or to take a range of.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // Qt's own dialog shows extra tabs beside its page and paper options.
    auto *reportTab = new QWidget;
    reportTab->setWindowTitle(QStringLiteral("Report"));
    auto *graphBox = new QCheckBox(QStringLiteral("Include the distribution graph"), reportTab);
    graphBox->setObjectName(QStringLiteral("IncludeGraphBox"));
    graphBox->setChecked(IncludeGraph);
    auto *tabLayout = new QVBoxLayout(reportTab);
    tabLayout->addWidget(graphBox);
    tabLayout->addStretch(1);
    dialog.setOptionTabs({reportTab});
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    IncludeGraph = graphBox->isChecked();
    return true;
}

TSaveDialogHook SetSaveDialogHook(TSaveDialogHook hook)
{
    TSaveDialogHook old = std::move(SaveHook());
    SaveHook() = std::move(hook);
    return old;
}

TPrintDialogHook SetPrintDialogHook(TPrintDialogHook hook)
{
    TPrintDialogHook old = std::move(PrintHook());
    PrintHook() = std::move(hook);
    return old;
}

TOpenDialogHook SetOpenDialogHook(TOpenDialogHook hook)
{
    TOpenDialogHook old = std::move(OpenHook());
    OpenHook() = std::move(hook);
    return old;
}
