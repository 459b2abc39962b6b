#include "platform/deferredicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <vector>

namespace {

// QIcon asks an engine for a scaled picture and whether it is empty through
// this hook; both are answered from the engine's own overrides.
class THookedIconEngine : public QIconEngine
{
public:
    void virtual_hook(int id, void *data) override
    {
        if (id == ScaledPixmapHook) {
            auto *arg = static_cast<ScaledPixmapArgument *>(data);
            arg->pixmap = scaledPixmap(arg->size, arg->mode, arg->state, arg->scale);
            return;
        }
        if (id == IsNullHook) {
            *static_cast<bool *>(data) = isNull();
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }
};

// Hands every request on to the style's own icon, made on the first request
// that needs an image.
class TDeferredStandardIconEngine : public THookedIconEngine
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

struct TPngFile
{
    QString File;
    QSize Size;
    QIcon Image; // null until the size is first drawn
};

// An icon of one picture per size, each read when a request first needs it:
// a button drawn at 16 pixels never reads its 128-pixel picture. The picture
// for a request is the one an icon holding them all would pick, the smallest
// at least as large, else the largest; an icon of that picture alone then
// answers exactly as the whole icon would.
class TPngFilesIconEngine : public THookedIconEngine
{
public:
    explicit TPngFilesIconEngine(std::vector<TPngFile> sizes)
        : m_sizes(std::move(sizes))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        Image(rect.size() * scale).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Image(size).pixmap(size, 1.0, mode, state);
    }

    // The size is in device pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Image(size).pixmap(size / scale, scale, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Image(size).actualSize(size, mode, state);
    }

    // The pictures are the normal ones; the other modes are made from them.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode != QIcon::Normal || state != QIcon::Off)
            return sizes;
        for (const TPngFile &file : m_sizes)
            sizes << file.Size;
        return sizes;
    }

    bool isNull() override { return m_sizes.empty(); }

    QString key() const override { return QStringLiteral("TPngFilesIconEngine"); }

    QIconEngine *clone() const override { return new TPngFilesIconEngine(*this); }

private:
    const QIcon &Image(const QSize &size)
    {
        const auto area = [](const QSize &s) { return qint64(s.width()) * s.height(); };
        TPngFile *best = nullptr;
        for (TPngFile &file : m_sizes) {
            if (!best) {
                best = &file;
                continue;
            }
            const qint64 a = area(best->Size);
            const qint64 b = area(file.Size);
            const qint64 wanted = area(size);
            // The smaller of the two that is still large enough, else the larger.
            const qint64 pick = std::min(a, b) >= wanted ? std::min(a, b) : std::max(a, b);
            if (pick != a)
                best = &file;
        }
        if (best && best->Image.isNull()) {
            QImageReader reader(best->File, "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull())
                best->Image.addPixmap(QPixmap::fromImage(image));
        }
        return best ? best->Image : m_none;
    }

    std::vector<TPngFile> m_sizes;
    QIcon m_none;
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
    std::vector<TPngFile> sizes;
    for (const QString &file : files) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QSize size = reader.size();
        if (!size.isValid())
            return QIcon();
        sizes.push_back({file, size, QIcon()});
    }
    return QIcon(new TPngFilesIconEngine(std::move(sizes)));
}
