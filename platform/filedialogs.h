#pragma once
// The save-file dialog and the print dialog as the main window's non-visual
// parts: objects that keep their settings between uses and show the real
// dialog on Execute. Both go through ExecModal, and each has a hook of its
// own, so tests choose a file or a printer without a window ever waiting.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QPrinter;
class QWidget;

class TSaveDialog
{
public:
    QString DefaultExt; // added when the chosen name has no suffix
    // Name filters, the first one selected, e.g. "Text (*.TXT)". Matching
    // ignores case, so "Text (*.TXT)" also lists report.txt.
    QStringList Filters;
    // Proposed on Execute; after a successful choice, the full chosen path,
    // so that the next use proposes the file chosen last.
    QString FileName;
    bool OverwritePrompt = true;
    // The name filter the operator left selected; the first one until a
    // choice was made. It decides what kind of file a command writes.
    QString SelectedFilter;

    // True when a file was chosen (FileName then holds it), false when the
    // operator cancelled.
    bool Execute(QWidget *parent = nullptr);

    // The real dialog's settings, apart so that tests can check them.
    void Configure(QFileDialog &dialog) const;

private:
    static void KeepNameAcrossFilters(QFileDialog &dialog);
    static bool HasWildcard(const QString &path);
};

class TPrintDialog
{
public:
    TPrintDialog();
    ~TPrintDialog();

    // The chosen printer with its settings, kept from one use to the next.
    QPrinter &Printer();

    // True when the operator chose to print, false when cancelled.
    bool Execute(QWidget *parent = nullptr);

    // "Include the distribution graph", an option of the dialog's own tab;
    // off until ticked, then kept for the next print like the printer.
    bool IncludeGraph = false;

private:
    std::unique_ptr<QPrinter> m_printer;
};

// The open-file dialog: like TSaveDialog, for a file that must exist.
class TOpenDialog
{
public:
    QStringList Filters; // the first one selected
    // Proposed on Execute (its folder); the chosen path after a choice.
    QString FileName;

    bool Execute(QWidget *parent = nullptr);
    void Configure(QFileDialog &dialog) const;
};

// A hook replaces the whole dialog: it gets the dialog's settings (or the
// printer to set up) and returns whether the operator accepted. The setters
// return the hook they replaced; an empty function restores the real dialog.
using TSaveDialogHook = std::function<bool(TSaveDialog &dialog)>;
using TPrintDialogHook = std::function<bool(QPrinter &printer)>;
using TOpenDialogHook = std::function<bool(TOpenDialog &dialog)>;

TSaveDialogHook SetSaveDialogHook(TSaveDialogHook hook);
TPrintDialogHook SetPrintDialogHook(TPrintDialogHook hook);
TOpenDialogHook SetOpenDialogHook(TOpenDialogHook hook);
