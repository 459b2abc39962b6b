#pragma once
// A standard icon of the application's style that is read only when it is
// first drawn. Asked for an icon, the style reads every size of it from its
// image files at once, and the first image read loads every image format
// plugin to identify it; for a dialog that may never be shown in a run, that
// is start-up time spent for nothing.

#include <QIcon>
#include <QStyle>

QIcon DeferredStandardIcon(QStyle::StandardPixmap which);

// The style's icon for the main window's buttons, read from the style's own
// image files with the PNG reader alone. Asked in the ordinary way, the
// style's icon identifies each file by asking every image format plugin
// about it, which loads them all, and the libraries they bring, into every
// run, for two small PNG files. Where the style would take the icon from a
// desktop theme, or its files are not where it keeps them, this is the
// style's icon as asked.
QIcon StandardButtonIcon(QStyle::StandardPixmap which);

// An icon of the given PNG files, one per size, read with the PNG reader
// alone, each when it is first drawn; a null icon if any of them has no
// readable header.
QIcon PngFilesIcon(const QStringList &files);
