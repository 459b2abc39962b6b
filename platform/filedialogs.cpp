#include "platform/filedialogs.h"

#include "platform/msgbox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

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
}

bool TSaveDialog::Execute(QWidget *parent)
{
    if (SaveHook())
        return SaveHook()(*this);

    QFileDialog dialog(parent);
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
