#include "core/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool WriteInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

bool SaveFileWhole(const QString &path, const QByteArray &bytes)
{
    // A device or a pipe cannot be swapped for a new file: renaming over it
    // would replace the device itself. Write to it as it is.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir())
        return WriteInPlace(path, bytes);

    // The bytes go to a temporary file beside the target, which replaces
    // the target only once it is complete.
    // Unbuffered, so that a failed write shows at once in write() instead of
    // in a flush that commit() would not hold against the file.
    QSaveFile file(path);
    // A shared folder may let the operator write a report already in it
    // but not create a file beside it: that report is then written over in
    // place. A report the operator may not write is still refused.
    // Qt does so where the system says "permission denied"; a folder made
    // immutable says "operation not permitted" instead, and is met here.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (target.isFile() && target.isWritable() && !QFileInfo(target.absolutePath()).isWritable())
            return WriteInPlace(path, bytes);
        return false;
    }
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
