#pragma once
// Where a window goes and how wide it must be for the window manager to
// show it whole: the title bar's room and the screen's edges. Plain
// functions of sizes, so they can be checked without a window system.

#include <QRect>
#include <QString>

// The width a title bar needs to show this title uncut: the text in the
// title font (bold, as most window managers draw it) and room for the
// window's icon and its close button on either side.
int TitleBarWidth(const QString &title);

// Where the top left corner of a frame goes so that the whole frame lies
// inside the available area, moved no further than it must be. A frame
// larger than the area keeps its top left corner inside, where the title
// bar and the close box are.
QPoint KeepInside(const QRect &frame, const QRect &available);

// Where the top left corner of a frame of this size goes beside an anchor
// window: right of it where the area has room, else left of it, else as
// near right of it as the area allows. Top edges aligned.
QPoint PlaceBeside(const QRect &anchor, const QSize &frame, const QRect &available);
