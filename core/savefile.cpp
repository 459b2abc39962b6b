#include "core/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool SaveFileWhole(const QString &path, const QByteArray &bytes)
{
    // A device or a pipe cannot be swapped for a new file: renaming over it
    // would replace the device itself. Write to it as it is.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const bool written = device.write(bytes) == bytes.size();
        device.close();
        return written && device.error() == QFileDevice::NoError;
    }

    // The bytes go to a temporary file beside the target, which replaces
    // the target only once it is complete.
    // Unbuffered, so that a failed write shows at once in write() instead of
    // in a flush that commit() would not hold against the file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
