#pragma once
// A standard icon of the application's style that is read only when it is
// first drawn. Asked for an icon, the style reads every size of it from its
// image files at once, and the first image read loads every image format
// plugin to identify it; for a dialog that may never be shown in a run, that
// is start-up time spent for nothing.

#include <QIcon>
#include <QStyle>

QIcon DeferredStandardIcon(QStyle::StandardPixmap which);
