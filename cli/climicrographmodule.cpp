// The micrograph module of vorb-cli: see climicrographmodule.h.

#include "cli/climicrographmodule.h"

#include "core/savefile.h"
#include "imaging/fields.h"
#include "imaging/micrograph.h"
#include "imaging/overlay.h"
#include "imaging/boundarymap.h"
#include "imaging/suggest.h"
#include "imaging/suggestarea.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLocale>

#include <cmath>

// Defined inside the module only, so vorb-cli holds a pointer to it and never its layout. Map
// stays default-constructed unless the suggestions or --boundaries need it.
struct TCliMicrographRun
{
    TMicrograph Image;
    // Made once for every field.
    TBoundaryMap Map;
};

namespace {

// NewRun and FreeRun both live in the module, so the run is allocated and freed by the same code
// that defines it.
TCliMicrographRun *NewRun()
{
    return new TCliMicrographRun;
}

void FreeRun(TCliMicrographRun *run)
{
    delete run;
}

bool Fail(QString *error, const QString &text)
{
    *error = text;
    return false;
}

// The QGuiApplication is created in the module, so QtGui is loaded only when the module is. argc
// is passed by reference, as Qt requires.
QCoreApplication *CreateApplication(int &argc, char **argv)
{
    return new QGuiApplication(argc, argv);
}

bool PlaceFields(TCliMicrographRun *run, double testLineMm, double magnification, TCliMicrograph *micrograph,
                 QString *error)
{
    // The map is reset first, so a failed or repeated placement cannot leave an earlier image's
    // map in the run.
    run->Map = TBoundaryMap();
    if (!LoadMicrograph(micrograph->File, &run->Image, error))
        return false;
    micrograph->ImageFile = run->Image.FileName;
    micrograph->ImageSize = run->Image.Size;
    const QSize size = run->Image.Size;
    const bool area = IsAreaPattern(micrograph->Kind);
    // The pattern's size in pixels follows from the test line (or area) in mm, the magnification
    // and the calibration. The negated test below also catches NaN.
    const double pixels = PatternSizePixels(micrograph->Kind, testLineMm, magnification, micrograph->UmPerPixel);
    const auto doesNotFit = [&] {
        if (area)
            return Fail(error, QStringLiteral("the test area (%1) does not fit on the image \"%2\" of %3 \u00D7 %4 "
                                              "pixels; use a smaller --area or a larger --mag")
                                   .arg(PatternAreaText(testLineMm, magnification, micrograph->UmPerPixel, QLocale()),
                                        micrograph->File)
                                   .arg(size.width())
                                   .arg(size.height()));
        return Fail(error, QStringLiteral("the test pattern (%1) does not fit on the image \"%2\" of %3 \u00D7 %4 "
                                          "pixels; use a shorter --line, a larger --mag or another --pattern")
                               .arg(PatternLengthText(testLineMm, magnification, micrograph->UmPerPixel, QLocale()),
                                    micrograph->File)
                               .arg(size.width())
                               .arg(size.height()));
    };
    if (!(pixels > 0) || !std::isfinite(pixels) || !PatternFits(micrograph->Kind, pixels, QSizeF(size)))
        return doesNotFit();
    // The map is built once from the displayed image and is then shared by every field's
    // suggestions and by WriteBoundaries.
    if (micrograph->Suggest || !micrograph->BoundariesPath.isEmpty())
        run->Map = TBoundaryMap(run->Image.Display, micrograph->SuggestOptions);
    // The first field takes the seed; each later one the next seed whose
    // field (from that seed alone) keeps clear of the fields before it, as
    // the window's Next does, so every field's seed reproduces it. Fields
    // keep clear of the annotations burned into the image too.
    QVector<QRectF> avoid = run->Map.Annotations();
    micrograph->Fields.clear();
    std::uint64_t seed = micrograph->Seed;
    // Seeds are chained. For example, with seed 10, if PlaceField accepts 13 then the next field's
    // search starts at 14. Each placed pattern's bounds join avoid, so later fields keep clear of
    // it.
    for (int k = 0; k < micrograph->FieldCount; ++k) {
        TCliField field;
        const TPlacement placed =
            PlaceField(micrograph->Kind, pixels, QSizeF(size), seed, avoid, &field.Pattern, &field.Seed);
        if (placed == TPlacement::DoesNotFit)
            return doesNotFit();
        if (placed == TPlacement::NoRoom)
            return Fail(error, NoRoomMessage());
        seed = field.Seed + 1;
        avoid.append(PatternBounds(field.Pattern));
        // Test areas get grain marks plus the points that were left out, while line patterns get
        // intercept marks.
        if (micrograph->Suggest && area) {
            const TAreaSuggestion grains = SuggestGrains(run->Map, field.Pattern);
            field.Marks = grains.Marks;
            field.LeftOut = grains.LeftOut;
        } else if (micrograph->Suggest) {
            field.Marks = SuggestIntercepts(run->Map, field.Pattern);
        }
        micrograph->Fields.append(field);
    }
    return true;
}

bool WriteOverlay(const TCliMicrographRun *run, const TCliMicrograph &micrograph, QString *error)
{
    QVector<TOverlayField> overlay;
    // Each field is numbered from 1 and drawn with its marks, which are empty without --suggest.
    for (int k = 0; k < micrograph.Fields.size(); ++k)
        overlay.append({micrograph.Fields[k].Pattern, micrograph.Fields[k].Marks, k + 1, true});
    const QImage picture = RenderPicture(run->Image.Display, overlay, micrograph.UmPerPixel);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The picture is encoded to PNG in memory and then saved whole. A null picture, an encoding
    // failure and a save failure all give the same message.
    if (picture.isNull() || !writer.write(picture) || !SaveFileWhole(micrograph.OverlayPath, bytes))
        return Fail(error, QStringLiteral("Unable to write the overlay picture %1").arg(micrograph.OverlayPath));
    return true;
}

bool WriteBoundaries(const TCliMicrographRun *run, const TCliMicrograph &micrograph, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // IsNull covers the case where PlaceFields never built a map.
    if (run->Map.IsNull() || !writer.write(run->Map.BlackAndWhite()) || !SaveFileWhole(micrograph.BoundariesPath, bytes))
        return Fail(error, QStringLiteral("Unable to write the boundary map %1").arg(micrograph.BoundariesPath));
    return true;
}

// The initialisation is positional and must follow the order of TCliMicrographModule's members.
// Version comes first so the loader can check it before calling anything.
const TCliMicrographModule Module{TCliMicrographModule::CurrentVersion, CreateApplication, NewRun, FreeRun,
                                  PlaceFields, WriteOverlay, WriteBoundaries};

} // namespace

// Declared extern "C" so the exported name stays unmangled and matches VORB_CLI_MICROGRAPH_SYMBOL.
// The returned table is static and lasts as long as the module stays loaded.
extern "C" Q_DECL_EXPORT const TCliMicrographModule *VorbCliMicrograph()
{
    return &Module;
}
