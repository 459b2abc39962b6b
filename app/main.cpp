#include "app/mainform.h"
#include "app/windows.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The application's title. Set as its name, not its display name, which
    // the platform would append to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Vorb's Method"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vorb"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vorb.svg")));

    CreateWindows();
    if (const QScreen *screen = MainForm->screen())
        MainForm->move(screen->availableGeometry().center() - MainForm->rect().center());
    MainForm->show();
    // Lets bench/run time start-up against a bare Qt window that quits the
    // same way; no user sets it.
    if (qEnvironmentVariableIntValue("VORB_QUIT_WHEN_SHOWN") == 1)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int result = app.exec();
    DestroyWindows();
    return result;
}
