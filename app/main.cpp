#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Vorb's Method"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Grain Size by Vorb's Method"));
    window.show();
    return app.exec();
}
