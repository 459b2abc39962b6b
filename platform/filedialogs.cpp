#include "platform/filedialogs.h"

#include "platform/msgbox.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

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
        if (ExecModal(dialog) != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false;
        // A name with a wildcard is a pattern, not a file: no file of that
        // name is written. The dialog comes back with it, to be corrected.
        if (!HasWildcard(chosen.first())) {
            FileName = chosen.first();
            return true;
        }
        Beep();
        proposed = chosen.first();
    }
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
    return ExecModal(dialog) == QDialog::Accepted;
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
