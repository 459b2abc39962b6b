#pragma once
// Stands in for the user at every message box, beep and modal show while a
// test runs, and keeps a log of them in the order they happened.

#include "platform/msgbox.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

struct TRecordedMessage
{
    QString Text;
    TMsgKind Kind;
    TMsgButtons Buttons;
};

class TUiHooks
{
public:
    TUiHooks()
    {
        m_oldMessage = SetMessageDlgHook([this](const QString &text, TMsgKind kind, TMsgButtons buttons) {
            Messages.append({text, kind, buttons});
            Log << QStringLiteral("message");
            if (buttons == TMsgButtons::Ok)
                return TMsgResult::Ok;
            if (Answers.isEmpty()) {
                // A question nobody planned for is a fault of the program
                // (or of the test): fail instead of guessing an answer.
                QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
                return TMsgResult::No;
            }
            return Answers.takeFirst();
        });
        m_oldBeep = SetBeepHook([this] {
            ++Beeps;
            Log << QStringLiteral("beep");
        });
        m_oldExec = SetExecModalHook([this](QDialog &dialog) {
            Modals.append(&dialog);
            Log << QStringLiteral("modal");
            dialog.setResult(0);
            if (OnModal)
                OnModal(dialog);
            return dialog.result();
        });
    }

    ~TUiHooks()
    {
        SetMessageDlgHook(m_oldMessage);
        SetBeepHook(m_oldBeep);
        SetExecModalHook(m_oldExec);
    }

    TUiHooks(const TUiHooks &) = delete;
    TUiHooks &operator=(const TUiHooks &) = delete;

    QList<TRecordedMessage> Messages;
    int Beeps = 0;
    QList<QDialog *> Modals;
    QStringList Log;
    // Answers to Yes/No boxes, first asked first; a question with none left
    // fails the test.
    QList<TMsgResult> Answers;
    // What the user does in a modal dialog; nothing (a result of 0) if unset.
    std::function<void(QDialog &)> OnModal;

private:
    TMessageDlgHook m_oldMessage;
    TBeepHook m_oldBeep;
    TExecModalHook m_oldExec;
};
