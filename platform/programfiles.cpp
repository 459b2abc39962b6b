/*
 * Works out where the running program, its loadable modules and the user manual are. Module and
 * manual paths count from the folder of the running application.
 */
#include "platform/programfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString RunningProgramPath(const char *argv0)
{
    QString program;
#if defined(Q_OS_LINUX)
    // argv[0] may be a bare name found through PATH; the kernel knows better.
    program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
    // Off Linux, or when /proc gives nothing, argv[0] is used. canonicalFilePath returns an empty
    // string for a file that does not exist.
    if (program.isEmpty())
        program = QFileInfo(QString::fromLocal8Bit(argv0)).canonicalFilePath();
    return program;
}

QString ModuleFileName(const QString &baseName)
{
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".dll");
#else
    // CMake names MODULE libraries .so on macOS as well.
    return baseName + QStringLiteral(".so");
#endif
}

QString ModulePath(const QString &baseName)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString name = ModuleFileName(baseName);
    // The folder beside the program is tried first, so a module in the build tree wins over an
    // installed one.
    for (const QString &candidate : {bin.filePath(name), bin.filePath(QStringLiteral(VORB_MODULE_DIR "/") + name)}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QString ManualFile()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    // From prefix/bin this gives prefix/share/vorb/manual/index.html. Whether the file exists is
    // not checked.
    return QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/vorb/manual/index.html")));
}
