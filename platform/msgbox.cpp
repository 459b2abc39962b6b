/*
 * Sends every message box, beep and modal dialog show through a hook slot of its own kind. When
 * that slot holds a non-empty function the call goes there; otherwise the real Qt call runs. The
 * setters swap a hook in and return the previous one, so a caller can put it back. The icon and
 * caption come from the message kind, and Confirm takes the question icon and the "Confirm"
 * caption.
 */
#include "platform/msgbox.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace {

// One slot per kind of hook, made on first use so that a hook set before
// main() (a test's static) is never overwritten by a later initialisation.
template <typename THook>
THook &HookSlot()
{
    static THook hook;
    return hook;
}

// Installs a hook and hands back the one it replaced, so a caller can put
// it back when done.
template <typename THook>
THook ReplaceHook(THook hook)
{
    // The old hook is moved out before the new one goes in, so calling the setter with the
    // returned hook undoes the swap.
    THook old = std::move(HookSlot<THook>());
    HookSlot<THook>() = std::move(hook);
    return old;
}

TMessageDlgHook &MessageHook()
{
    return HookSlot<TMessageDlgHook>();
}

TBeepHook &BeepHookRef()
{
    return HookSlot<TBeepHook>();
}

TExecModalHook &ExecHook()
{
    return HookSlot<TExecModalHook>();
}

QMessageBox::Icon IconFor(TMsgKind kind)
{
    switch (kind) {
    case TMsgKind::Warning:
        return QMessageBox::Warning;
    case TMsgKind::Error:
        return QMessageBox::Critical;
    case TMsgKind::Information:
        return QMessageBox::Information;
    case TMsgKind::Confirm:
        break;
    }
    // Confirm, and any value outside the enumeration, gets the question icon.
    return QMessageBox::Question;
}

} // namespace

QString MsgCaption(TMsgKind kind)
{
    switch (kind) {
    case TMsgKind::Warning:
        return QStringLiteral("Warning");
    case TMsgKind::Error:
        return QStringLiteral("Error");
    case TMsgKind::Information:
        return QStringLiteral("Information");
    case TMsgKind::Confirm:
        break;
    }
    return QStringLiteral("Confirm");
}

TMsgResult MessageDlg(const QString &text, TMsgKind kind, TMsgButtons buttons)
{
    // A set hook answers in place of the user, so no box is built.
    if (MessageHook())
        return MessageHook()(text, kind, buttons);

    // YesNo shows Yes and No buttons and any other choice a single OK. The box is parented to the
    // active window, which may be none.
    QMessageBox box(IconFor(kind), MsgCaption(kind), text,
                    buttons == TMsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    // Yes is the default, so Enter confirms.
    if (buttons == TMsgButtons::YesNo)
        box.setDefaultButton(QMessageBox::Yes);
    const int pressed = box.exec();
    // With OK only, the result is Ok however the box was closed. With Yes and No, any return other
    // than Yes counts as No.
    if (buttons == TMsgButtons::Ok)
        return TMsgResult::Ok;
    return pressed == QMessageBox::Yes ? TMsgResult::Yes : TMsgResult::No;
}

void Beep()
{
    if (BeepHookRef()) {
        BeepHookRef()();
        return;
    }
    QApplication::beep();
}

int ExecModal(QDialog &dialog)
{
    // The hook's return value stands in for the result of exec(), and dialog.exec() is not called.
    if (ExecHook())
        return ExecHook()(dialog);
    return dialog.exec();
}

TMessageDlgHook SetMessageDlgHook(TMessageDlgHook hook)
{
    return ReplaceHook(std::move(hook));
}

TBeepHook SetBeepHook(TBeepHook hook)
{
    return ReplaceHook(std::move(hook));
}

TExecModalHook SetExecModalHook(TExecModalHook hook)
{
    return ReplaceHook(std::move(hook));
}
