#include "platform/deferredicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>

namespace {

// Hands every request on to the style's own icon, made on the first request
// that needs an image.
class TDeferredStandardIconEngine : public QIconEngine
{
public:
    explicit TDeferredStandardIconEngine(QStyle::StandardPixmap which)
        : m_which(which)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }

    // The size is in device pixels; the style's icon picks its best image
    // for the logical size at that scale.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size / scale, scale, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }

    // Answered without reading: a button asks before it is ever drawn.
    bool isNull() override { return false; }

    void virtual_hook(int id, void *data) override
    {
        if (id == ScaledPixmapHook) {
            auto *arg = static_cast<ScaledPixmapArgument *>(data);
            arg->pixmap = scaledPixmap(arg->size, arg->mode, arg->state, arg->scale);
            return;
        }
        if (id == IsNullHook) {
            *static_cast<bool *>(data) = false;
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

    QString key() const override { return QStringLiteral("TDeferredStandardIconEngine"); }

    QIconEngine *clone() const override { return new TDeferredStandardIconEngine(*this); }

private:
    const QIcon &Icon()
    {
        if (!m_read) {
            m_icon = QApplication::style()->standardIcon(m_which);
            m_read = true;
        }
        return m_icon;
    }

    QStyle::StandardPixmap m_which;
    bool m_read = false;
    QIcon m_icon;
};

} // namespace

QIcon DeferredStandardIcon(QStyle::StandardPixmap which)
{
    return QIcon(new TDeferredStandardIconEngine(which));
}

QIcon StandardButtonIcon(QStyle::StandardPixmap which)
{
    const char *name = which == QStyle::SP_DialogHelpButton    ? "help"
                       : which == QStyle::SP_DialogCloseButton ? "close"
                                                               : nullptr;
    QIcon icon;
    if (name && QIcon::themeName().isEmpty()) {
        QStringList files;
        for (const int size : {16, 32, 128})
            files << QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
                         .arg(QLatin1String(name))
                         .arg(size);
        icon = PngFilesIcon(files);
    }
    return icon.isNull() ? QApplication::style()->standardIcon(which) : icon;
}

QIcon PngFilesIcon(const QStringList &files)
{
    QIcon icon;
    for (const QString &file : files) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
