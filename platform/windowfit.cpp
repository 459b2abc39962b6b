#include "platform/windowfit.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

int TitleBarWidth(const QString &title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Window managers draw their buttons about as tall as the bar, and the
    // bar about a line and a half of its text; a centred title needs the
    // same room on both sides, so three buttons and the edges' padding.
    const int button = metrics.height() * 3 / 2;
    return metrics.horizontalAdvance(title) + 3 * button + 16;
}

QPoint KeepInside(const QRect &frame, const QRect &available)
{
    int x = frame.x();
    int y = frame.y();
    if (x + frame.width() > available.x() + available.width())
        x = available.x() + available.width() - frame.width();
    if (y + frame.height() > available.y() + available.height())
        y = available.y() + available.height() - frame.height();
    x = std::max(x, available.x());
    y = std::max(y, available.y());
    return QPoint(x, y);
}

QPoint PlaceBeside(const QRect &anchor, const QSize &frame, const QRect &available)
{
    const QRect right(QPoint(anchor.right() + 1, anchor.top()), frame);
    const QRect left(QPoint(anchor.left() - frame.width(), anchor.top()), frame);
    if (!available.contains(right) && available.contains(left.topLeft())
        && left.right() <= available.right())
        return KeepInside(left, available);
    return KeepInside(right, available);
}
