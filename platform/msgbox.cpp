#include "platform/msgbox.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace {

TMessageDlgHook &MessageHook()
{
    static TMessageDlgHook hook;
    return hook;
}

TBeepHook &BeepHookRef()
{
    static TBeepHook hook;
    return hook;
}

TExecModalHook &ExecHook()
{
    static TExecModalHook hook;
    return hook;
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
    if (MessageHook())
        return MessageHook()(text, kind, buttons);

    QMessageBox box(IconFor(kind), MsgCaption(kind), text,
                    buttons == TMsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    if (buttons == TMsgButtons::YesNo)
        box.setDefaultButton(QMessageBox::Yes);
    const int pressed = box.exec();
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
    if (ExecHook())
        return ExecHook()(dialog);
    return dialog.exec();
}

TMessageDlgHook SetMessageDlgHook(TMessageDlgHook hook)
{
    TMessageDlgHook old = std::move(MessageHook());
    MessageHook() = std::move(hook);
    return old;
}

TBeepHook SetBeepHook(TBeepHook hook)
{
    TBeepHook old = std::move(BeepHookRef());
    BeepHookRef() = std::move(hook);
    return old;
}

TExecModalHook SetExecModalHook(TExecModalHook hook)
{
    TExecModalHook old = std::move(ExecHook());
    ExecHook() = std::move(hook);
    return old;
}
