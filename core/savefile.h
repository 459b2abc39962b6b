#pragma once

#include <QByteArray>
#include <QString>

// Puts finished bytes into path so that they either replace the file
// completely or leave whatever was there untouched, with no partial file
// behind. A device (such as /dev/null) is written to directly, since it
// cannot be replaced. Every file the program writes goes through here.
bool SaveFileWhole(const QString &path, const QByteArray &bytes);
