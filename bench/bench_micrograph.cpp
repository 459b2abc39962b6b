// The Micrograph window on a large 16-bit image, side by side with Qt's bare
// reader of the same file. Makes a 6000 x 4000 16-bit grey TIFF, then prints:
//   open and first paint   LoadMicrograph + the view's pyramid + its first
//                          paint, against QImageReader::read alone (runs
//                          alternate, medians and their ratio);
//   repaint                a pan or a zoom step and the repaint it causes, at
//                          zooms from 1/16x to 16x (median and 90th centile);
//   peak memory            the growth of the peak resident size over the
//                          process's size before opening, each way in a
//                          process of its own, against the decoded image;
//   repaint with fields    30, 50 and 100 kept fields of 40 marks each and a
//                          field being counted, in a 1400 x 1000 view: the
//                          repaint after a click adds a mark, after a pan step
//                          of a drag and after a zoom step, seen whole, at 1x
//                          and at 4x.
// Nothing is asserted; the targets are printed beside the figures.
//
// usage: bench_micrograph [runs]        (QT_QPA_PLATFORM=offscreen is set)
//        bench_micrograph --fields       (the repaints with fields alone)
//        bench_micrograph --fields KEPT ZOOM [REPEATS]   (one row of them, its
//                                        steps repeated, to profile; zoom 0
//                                        fits the image)
//        bench_micrograph --pictures DIR  (writes what the repaints with
//                                        fields show, so that a change meant
//                                        to draw the same can be compared
//                                        pixel for pixel with an earlier
//                                        build's pictures)
//        bench_micrograph --peak bare|ours FILE   (one memory run)

#include "dialogs/micrographview.h"
#include "imaging/micrograph.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int Width = 6000;
constexpr int Height = 4000;
const QSize ViewSize(1280, 800);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Centile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// Kilobytes from /proc/self/status.
long Status(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

bool MakeTiff(const QString &path)
{
    QImage image(Width, Height, QImage::Format_Grayscale16);
    // Grains of a few hundred pixels with dark boundaries and sensor noise,
    // on a range that needs the stretch.
    std::uint32_t state = 1;
    for (int y = 0; y < Height; ++y) {
        auto *line = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int gx = x / 170;
            const int gy = y / 150;
            const bool edge = x % 170 < 3 || y % 150 < 3;
            const int grain = 9000 + static_cast<int>(((gx * 7919 + gy * 104729) % 61) * 40);
            line[x] = static_cast<quint16>((edge ? 6000 : grain) + static_cast<int>(state >> 24));
        }
    }
    QImageWriter writer(path, "tiff");
    writer.setCompression(0);
    return writer.write(image);
}

// The view's whole paint into a surface like the window's backing store.
// Painting through render() rather than the event loop, which on some
// platforms holds a paint back until the previous frame has been shown,
// times our drawing and nothing else.
void Paint(QWidget &view)
{
    static QImage surface(ViewSize, QImage::Format_ARGB32_Premultiplied);
    view.render(&surface);
}

double OpenBare(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QImageReader reader(path);
    QImage image;
    if (!reader.read(&image))
        std::abort();
    return t.nsecsElapsed() / 1e6;
}

double OpenOurs(const QString &path, TMicrographView &view)
{
    view.SetImage(QImage());
    QElapsedTimer t;
    t.start();
    TMicrograph image;
    QString error;
    if (!LoadMicrograph(path, &image, &error))
        std::abort();
    view.SetImage(image.Display);
    Paint(view);
    return t.nsecsElapsed() / 1e6;
}

// Counts paint events, so that a run that painted nothing is refused
// instead of being reported as fast.
class TPaintCounter : public QObject
{
public:
    explicit TPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

bool WaitExposed(QWidget &widget)
{
    QElapsedTimer t;
    t.start();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return widget.windowHandle() && widget.windowHandle()->isExposed();
}

int PeakRun(const QString &mode, const QString &path)
{
    TMicrographView view;
    view.resize(ViewSize);
    view.show();
    if (!WaitExposed(view))
        return 1;
    Paint(view);
    const long before = Status("VmRSS:");
    if (mode == QLatin1String("bare")) {
        QImageReader reader(path);
        QImage image;
        if (!reader.read(&image))
            return 1;
    } else {
        TMicrograph image;
        QString error;
        if (!LoadMicrograph(path, &image, &error))
            return 1;
        view.SetImage(image.Display);
        Paint(view);
        // A working session: zoom in and out and pan about.
        for (double zoom : {0.0625, 0.25, 1.0, 4.0, 16.0, 0.5}) {
            view.FitToView();
            view.SetZoom(zoom, QPointF(640, 400));
            for (int i = 0; i < 10; ++i) {
                view.PanBy(QPointF(-97, -61));
                Paint(view);
            }
        }
    }
    std::printf("%ld\n", Status("VmHWM:") - before);
    return 0;
}

// Kept fields of circles spread over the image, each with marks along its
// circles, and a field being counted with a few marks and proposals: what a
// long session on one large micrograph shows.
QVector<TOverlayField> SessionFields(int kept)
{
    const double length = 1800;
    const QSizeF size(Width, Height);
    QVector<TOverlayField> fields;
    QVector<QRectF> avoid;
    std::uint32_t state = 7;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    };
    auto marksOn = [&](const TTestPattern &pattern, int count) {
        QVector<TMark> marks;
        for (int i = 0; i < count; ++i) {
            const TPatternCircle &c = pattern.Circles[static_cast<int>(uniform() * pattern.Circles.size())];
            const double a = uniform() * 2 * M_PI;
            const double u = uniform();
            marks.append({c.Centre + c.Radius * QPointF(std::cos(a), std::sin(a)), u < 0.1 ? 0.5 : u < 0.15 ? 1.5 : 1});
        }
        return marks;
    };
    for (int i = 0; i <= kept; ++i) {
        TTestPattern pattern;
        std::uint64_t seed = 0;
        if (PlaceField(TPatternKind::Circles, length, size, 1000 + 97 * i, avoid, &pattern, &seed)
            != TPlacement::Placed) {
            std::fprintf(stderr, "no room for field %d\n", i + 1);
            std::exit(1);
        }
        avoid.append(PatternBounds(pattern));
        TOverlayField field{pattern, marksOn(pattern, i < kept ? 40 : 6), i < kept ? i + 1 : 0, i == kept, {}, {}};
        if (i == kept)
            field.Proposed = marksOn(pattern, 30);
        fields.append(field);
    }
    return fields;
}

struct TFieldsRow
{
    int Kept;
    double Zoom;
    // Wall and CPU time of each repaint: on a shared machine the wall clock
    // mostly measures the neighbours. The CPU time is the whole process's,
    // so that a fill Qt hands to its own threads is counted.
    std::vector<double> Click, Pan, ZoomStep;
    std::vector<double> ClickCpu, PanCpu, ZoomStepCpu;
};

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times one repaint, wall and CPU.
template <typename F> void Time(std::vector<double> *wall, std::vector<double> *cpu, F &&repaint)
{
    const double start = ProcessCpuMs();
    QElapsedTimer t;
    t.start();
    repaint();
    wall->push_back(t.nsecsElapsed() / 1e6);
    cpu->push_back(ProcessCpuMs() - start);
}

TFieldsRow RepaintWithFields(int kept, double zoom, int repeats = 1)
{
    const QSize viewSize(1400, 1000);
    QImage surface(viewSize, QImage::Format_ARGB32_Premultiplied);
    QImage image(Width, Height, QImage::Format_Grayscale8);
    image.fill(0x90);
    TMicrographView view;
    view.resize(viewSize);
    view.show();
    WaitExposed(view);
    view.SetImage(image);
    QVector<TOverlayField> fields = SessionFields(kept);
    view.SetFields(fields);
    // About the current field, so that it and its neighbours are in view.
    const QPointF centre = PatternCentre(fields.last().Pattern);
    const QPointF mid(viewSize.width() / 2.0, viewSize.height() / 2.0);
    if (zoom > 0) {
        view.SetZoom(zoom, mid);
        view.PanBy(mid - view.ToView(centre));
    }
    view.render(&surface);
    TFieldsRow row{kept, zoom > 0 ? zoom : view.Zoom(), {}, {}, {}, {}, {}, {}};
    const QVector<TMark> counted = fields.last().Marks;
    for (int i = 0; i < 30 * repeats; ++i) {
        // A click: the field being counted gains or loses a mark.
        TOverlayField &current = fields.last();
        current.Marks = counted;
        if (i % 2 == 0)
            current.Marks.append(current.Proposed.value(i % current.Proposed.size()));
        Time(&row.Click, &row.ClickCpu, [&] {
            view.SetFields(fields);
            view.render(&surface);
        });
    }
    // A drag: fifteen steps one way, each showing a strip not seen yet, and
    // fifteen back over what was seen.
    for (int i = 0; i < 30 * repeats; ++i) {
        const QPointF step(53 + i % 5 * 10, 31 - i % 3 * 10);
        Time(&row.Pan, &row.PanCpu, [&] {
            view.PanBy(i % 30 < 15 ? -step : step);
            view.render(&surface);
        });
    }
    for (int i = 0; i < 20 * repeats; ++i) {
        Time(&row.ZoomStep, &row.ZoomStepCpu, [&] {
            view.SetZoom(i % 2 ? row.Zoom : row.Zoom * 1.25, mid);
            view.render(&surface);
        });
    }
    return row;
}

// The repaints with fields on a grey and a colour image with texture, at
// the zooms timed and between them, each as a PNG in dir.
int WritePictures(const QString &dir)
{
    const QSize viewSize(1400, 1000);
    QImage grey(Width, Height, QImage::Format_Grayscale8);
    for (int y = 0; y < Height; ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < Width; ++x)
            line[x] = static_cast<uchar>((x * 7 + y * 3 + ((x / 37) ^ (y / 23)) * 29) & 0xff);
    }
    const QImage colour = grey.convertToFormat(QImage::Format_RGB32).transformed(QTransform().rotate(180));
    int written = 0;
    for (const QImage *image : {static_cast<const QImage *>(&grey), &colour}) {
        for (int kept : {30, 100}) {
            TMicrographView view;
            view.resize(viewSize);
            view.show();
            WaitExposed(view);
            view.SetImage(*image);
            const QVector<TOverlayField> fields = SessionFields(kept);
            view.SetFields(fields);
            const QPointF centre = PatternCentre(fields.last().Pattern);
            const QPointF mid(viewSize.width() / 2.0, viewSize.height() / 2.0);
            const double fit = view.Zoom();
            for (double zoom : {fit, fit * 1.25, 0.37, 1.0, 1.7, 4.0}) {
                view.SetZoom(zoom, mid);
                if (zoom != fit)
                    view.PanBy(mid - view.ToView(centre));
                QImage surface(viewSize, QImage::Format_ARGB32_Premultiplied);
                view.render(&surface);
                const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(dir, image == &grey ? QStringLiteral("grey") : QStringLiteral("rgb"))
                                         .arg(kept)
                                         .arg(zoom, 0, 'f', 3);
                if (!surface.save(name)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                    return 1;
                }
                ++written;
            }
        }
    }
    std::printf("%d pictures in %s\n", written, qPrintable(dir));
    return 0;
}

std::vector<TFieldsRow> RepaintsWithFields()
{
    std::vector<TFieldsRow> rows;
    for (int kept : {30, 50, 100})
        for (double zoom : {0.0, 1.0, 4.0})
            rows.push_back(RepaintWithFields(kept, zoom));
    return rows;
}

void PrintFieldRows(const std::vector<TFieldsRow> &fieldRows)
{
    // One frame at 60 Hz: a click that takes longer is felt as lag.
    std::printf("\n%-32s %12s %12s %12s  %s\n", "repaint with fields, 1400x1000", "CPU median", "CPU 90th",
                "wall median", "target");
    for (const TFieldsRow &row : fieldRows) {
        const struct
        {
            const char *What;
            const std::vector<double> &Wall;
            const std::vector<double> &Cpu;
        } kinds[] = {{"click", row.Click, row.ClickCpu},
                     {"pan", row.Pan, row.PanCpu},
                     {"zoom step", row.ZoomStep, row.ZoomStepCpu}};
        for (const auto &kind : kinds) {
            char name[64];
            std::snprintf(name, sizeof name, "%d fields, %s at %.3gx", row.Kept, kind.What, row.Zoom);
            std::printf("%-32s %9.2f ms %9.2f ms %9.2f ms  %s\n", name, Median(kind.Cpu), Centile(kind.Cpu, 0.9),
                        Median(kind.Wall), "CPU median <= 16 ms");
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--peak"))
        return PeakRun(args[2], args[3]);
    if (args.size() == 2 && args[1] == QLatin1String("--fields")) {
        PrintFieldRows(RepaintsWithFields());
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--pictures"))
        return WritePictures(args[2]);
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("--fields")) {
        const int repeats = args.size() == 5 ? std::clamp(args[4].toInt(), 1, 1000) : 1;
        PrintFieldRows({RepaintWithFields(std::clamp(args[2].toInt(), 1, 200), args[3].toDouble(), repeats)});
        return 0;
    }
    const int runs = args.size() > 1 ? std::max(3, args[1].toInt()) : 9;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large16.tif"));
    if (!dir.isValid() || !MakeTiff(path)) {
        std::fprintf(stderr, "cannot write the test image\n");
        return 1;
    }
    const double decodedMiB = double(Width) * Height * 2 / (1024 * 1024);

    TMicrographView view;
    view.resize(ViewSize);
    view.show();
    if (!WaitExposed(view)) {
        std::fprintf(stderr, "the view was never shown\n");
        return 1;
    }
    TPaintCounter paints(&view);

    // Open: alternate the two, so that a load that comes and goes on the
    // machine falls on both; one warm-up each.
    OpenBare(path);
    OpenOurs(path, view);
    std::vector<double> bare, ours, ratios;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(OpenBare(path));
        ours.push_back(OpenOurs(path, view));
        ratios.push_back(ours.back() / bare.back());
    }

    if (paints.Paints < runs + 1) {
        std::fprintf(stderr, "the view painted %d times in %d opens\n", paints.Paints, runs + 1);
        return 1;
    }

    // Repaints at each zoom: pans and zoom steps about the view's centre.
    struct TRow
    {
        double Zoom;
        std::vector<double> Pan, ZoomStep;
    };
    std::vector<TRow> rows;
    for (double zoom : {1.0 / 16, 1.0 / 8, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
        TRow row{zoom, {}, {}};
        // From the image's centre, back and forth, so that the view stays
        // full of image at every zoom.
        view.FitToView();
        view.SetZoom(zoom, QPointF(ViewSize.width() / 2.0, ViewSize.height() / 2.0));
        Paint(view);
        QElapsedTimer t;
        for (int i = 0; i < 40; ++i) {
            const QPointF step(83 + i % 5 * 10, 47 - i % 3 * 10);
            t.start();
            view.PanBy(i % 2 ? -step : step);
            Paint(view);
            row.Pan.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < 20; ++i) {
            t.start();
            view.SetZoom(i % 2 ? zoom : zoom * 1.25, QPointF(640, 400));
            Paint(view);
            row.ZoomStep.push_back(t.nsecsElapsed() / 1e6);
        }
        rows.push_back(row);
    }
    if (paints.Paints < runs + 1 + 9 * 61) {
        std::fprintf(stderr, "the view did not repaint every time (%d paints)\n", paints.Paints);
        return 1;
    }

    // Peak memory, each in a fresh process.
    auto peak = [&](const char *mode) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), QString::fromLatin1(mode), path});
        p.waitForFinished(300000);
        return p.readAllStandardOutput().trimmed().toDouble() / 1024;
    };
    const double peakBare = peak("bare");
    const double peakOurs = peak("ours");

    const std::vector<TFieldsRow> fieldRows = RepaintsWithFields();

    std::printf("Micrograph, %d x %d 16-bit grey TIFF (%.1f MiB decoded), view %d x %d, %d runs\n", Width, Height,
                decodedMiB, ViewSize.width(), ViewSize.height(), runs);
    std::printf("\n%-30s %12s %12s %9s  %s\n", "open", "ours", "bare read", "ratio", "target");
    std::printf("%-30s %9.1f ms %9.1f ms %8.2fx  %s\n", "open and first paint, median", Median(ours), Median(bare),
                Median(ratios), "<= 1.3x bare read");
    std::printf("\n%-30s %12s %12s %9s  %s\n", "repaint", "median", "90th", "", "target");
    for (const TRow &row : rows) {
        char name[64];
        std::snprintf(name, sizeof name, "pan at %gx", row.Zoom);
        std::printf("%-30s %9.2f ms %9.2f ms %9s  %s\n", name, Median(row.Pan), Centile(row.Pan, 0.9), "",
                    "median <= 8 ms");
        std::snprintf(name, sizeof name, "zoom step at %gx", row.Zoom);
        std::printf("%-30s %9.2f ms %9.2f ms %9s  %s\n", name, Median(row.ZoomStep), Centile(row.ZoomStep, 0.9), "",
                    "median <= 8 ms");
    }
    std::printf("\n%-30s %12s %12s %9s  %s\n", "peak memory growth", "ours", "bare read", "/decoded", "target");
    std::printf("%-30s %8.1f MiB %8.1f MiB %8.2fx  %s\n", "open, pan and zoom", peakOurs, peakBare,
                peakOurs / decodedMiB, "<= 1.5x decoded image");
    std::printf("%-30s %8.1f MiB\n", "decoded image", decodedMiB);
    PrintFieldRows(fieldRows);
    return 0;
}
