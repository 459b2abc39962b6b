#include "app/logrecorder.h"
#include "app/mainform.h"
#include "app/windows.h"
#include "imaging/suggestmodule.h"
#include "platform/programfiles.h"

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
    QApplication::setWindowIcon(ProgramIcon());

    // Start-up never waits for the measurement log: an existing SQLite log
    // is opened and checked once the main window is up, any other log when
    // it is first written or shown.
    TLogRecorder recorder(TLogRecorder::SavedLocation());
    // Opened with the first image: its image filters bring libraries that
    // would cost start-up more memory than the main window.
    TSuggestModule suggest(ModulePath(QStringLiteral("vorb-suggest")));
    CreateWindows(&recorder, &suggest);
    if (const QScreen *screen = MainForm->screen())
        MainForm->move(screen->availableGeometry().center() - MainForm->rect().center());
    MainForm->show();
    // vorb REPORT: opened once the window is up, so that a message about
    // the file has a window to stand in front of.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const QString path = arguments.at(1);
        QTimer::singleShot(0, MainForm, [path] { OpenMeasurement(path); });
    }
    // Lets bench/run time start-up against a bare Qt window that quits the
    // same way; no user sets it.
    if (qEnvironmentVariableIntValue("VORB_QUIT_WHEN_SHOWN") == 1)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int result = app.exec();
    DestroyWindows();
    return result;
}
