#include "app/mainform.h"
#include "app/windows.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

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
    const int result = app.exec();
    DestroyWindows();
    return result;
}
