#pragma once
// Every message box, every beep and every modal show of the program goes
// through the functions here. The program uses the real ones; tests replace
// them so that nothing ever waits on exec() and every message can be read.

#include <QString>

#include <functional>

class QDialog;

enum class TMsgKind { Warning, Error, Information, Confirm };
enum class TMsgButtons { Ok, YesNo };
enum class TMsgResult { Ok, Yes, No };

// A modal box of one of four kinds (captions "Warning", "Error",
// "Information", "Confirm") with OK, or Yes and No; returns the button pressed.
TMsgResult MessageDlg(const QString &text, TMsgKind kind, TMsgButtons buttons = TMsgButtons::Ok);
// The system's default beep.
void Beep();
// Shows a dialog modally and returns its result (QDialog::Accepted/Rejected).
int ExecModal(QDialog &dialog);

QString MsgCaption(TMsgKind kind);

using TMessageDlgHook = std::function<TMsgResult(const QString &text, TMsgKind kind, TMsgButtons buttons)>;
using TBeepHook = std::function<void()>;
using TExecModalHook = std::function<int(QDialog &dialog)>;

// Each setter returns the hook it replaced; an empty function restores the
// real behaviour.
TMessageDlgHook SetMessageDlgHook(TMessageDlgHook hook);
TBeepHook SetBeepHook(TBeepHook hook);
TExecModalHook SetExecModalHook(TExecModalHook hook);
