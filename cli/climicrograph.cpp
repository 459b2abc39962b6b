/*
 * Defines vorb-cli's micrograph options, checks their values into a TCliMicrograph, and later
 * turns the placed fields back into count lines and JSON. ReadMicrographOptions runs first. The
 * micrograph module then fills ImageFile, ImageSize and Fields, and only after that do
 * SuggestedCountLines and AddMicrographJson read those fields. The option names are kept in
 * constants, so the option list, the duplicate check and the messages all spell them the same way.
 */
#include "cli/climicrograph.h"

#include "core/numfmt.h"
#include "imaging/fields.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QLocale>
#include <QRandomGenerator>

namespace {

const QString MicrographName = QStringLiteral("micrograph");
const QString UmPerPixelName = QStringLiteral("um-per-px");
const QString PatternName = QStringLiteral("pattern");
const QString FieldsName = QStringLiteral("fields");
const QString SeedName = QStringLiteral("seed");
const QString OverlayName = QStringLiteral("overlay");
const QString SuggestName = QStringLiteral("suggest");
const QString BoundariesName = QStringLiteral("boundaries");
const QString BrightName = QStringLiteral("bright-boundaries");
const QString SensitivityName = QStringLiteral("sensitivity");

// Stores the message and returns false, so each check can fail in a single return statement.
bool Fail(QString *error, const QString &text)
{
    *error = text;
    return false;
}

// Packs doubles into a JSON array. For example, a line becomes [x1, y1, x2, y2].
QJsonArray Numbers(std::initializer_list<double> values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

} // namespace

QList<QCommandLineOption> MicrographOptions()
{
    return {
        QCommandLineOption(MicrographName, QString(), QStringLiteral("FILE")),
        QCommandLineOption(UmPerPixelName, QString(), QStringLiteral("X")),
        QCommandLineOption(PatternName, QString(), QStringLiteral("KIND")),
        QCommandLineOption(FieldsName, QString(), QStringLiteral("K")),
        QCommandLineOption(SeedName, QString(), QStringLiteral("N")),
        QCommandLineOption(OverlayName, QString(), QStringLiteral("FILE")),
        QCommandLineOption(SuggestName),
        QCommandLineOption(BoundariesName, QString(), QStringLiteral("FILE")),
        QCommandLineOption(BrightName),
        QCommandLineOption(SensitivityName, QString(), QStringLiteral("S")),
    };
}

bool ReadMicrographOptions(const QCommandLineParser &parser, const QLocale &locale, bool countsGiven,
                           TCliMicrograph *micrograph, QString *error, bool *usage)
{
    *usage = true;
    for (const QString &name : {MicrographName, UmPerPixelName, PatternName, FieldsName, SeedName, OverlayName,
                                SensitivityName, BoundariesName}) {
        if (parser.values(name).size() > 1)
            return Fail(error, QStringLiteral("--%1 is given more than once").arg(name));
    }
    micrograph->Enabled = parser.isSet(MicrographName);
    // Without --micrograph, any other micrograph option counts as misuse, and nothing else in
    // *micrograph is filled.
    if (!micrograph->Enabled) {
        for (const QString &name : {UmPerPixelName, PatternName, FieldsName, SeedName, OverlayName, SuggestName,
                                    BrightName, SensitivityName, BoundariesName}) {
            if (parser.isSet(name))
                return Fail(error, QStringLiteral("--%1 needs --micrograph").arg(name));
        }
        return true;
    }
    micrograph->Suggest = parser.isSet(SuggestName);
    // --bright-boundaries and --sensitivity tune the boundary map, which is built only for
    // --suggest or --boundaries.
    if (!micrograph->Suggest && !parser.isSet(BoundariesName)) {
        for (const QString &name : {BrightName, SensitivityName}) {
            if (parser.isSet(name))
                return Fail(error, QStringLiteral("--%1 needs --suggest or --boundaries").arg(name));
        }
    }
    // countsGiven comes from the caller. --suggest would produce the counts that --counts also
    // supplies.
    if (micrograph->Suggest && countsGiven)
        return Fail(error, QStringLiteral("--suggest and --counts both give the counts; give one of them"));

    *usage = false;
    micrograph->File = parser.value(MicrographName);
    // The calibration is required. It must parse in the given locale and also pass IsCalibration.
    if (!parser.isSet(UmPerPixelName))
        return Fail(error, QStringLiteral("--micrograph needs the image's calibration: --um-per-px, its micrometres "
                                          "per pixel"));
    const QString um = parser.value(UmPerPixelName);
    if (!TextToFloat(um, locale, &micrograph->UmPerPixel) || !IsCalibration(micrograph->UmPerPixel))
        return Fail(error, QStringLiteral("--um-per-px: the calibration must be a positive number of micrometres "
                                          "per pixel, not '%1'")
                               .arg(um));
    // Without --pattern, Kind keeps its default of Circles.
    if (parser.isSet(PatternName) && !PatternKindFromName(parser.value(PatternName), &micrograph->Kind))
        return Fail(error, QStringLiteral("--pattern: the pattern is line, lines or circles, not '%1'")
                               .arg(parser.value(PatternName)));
    if (parser.isSet(FieldsName)) {
        bool ok = false;
        // toInt refuses "2.5" and "abc". The range check then refuses 0 and anything above
        // MaxFieldRow.
        micrograph->FieldCount = parser.value(FieldsName).toInt(&ok);
        if (!ok || micrograph->FieldCount < 1 || micrograph->FieldCount > MaxFieldRow)
            return Fail(error, QStringLiteral("--fields: the number of fields is a whole number from 1 to %1, not '%2'")
                                   .arg(MaxFieldRow)
                                   .arg(parser.value(FieldsName)));
    }
    if (parser.isSet(SeedName)) {
        bool ok = false;
        // The seed is trimmed first, so " 42 " reads as 42, and it may use the full unsigned
        // 64-bit range.
        micrograph->Seed = parser.value(SeedName).trimmed().toULongLong(&ok);
        if (!ok)
            return Fail(error, QStringLiteral("--seed: the seed is a whole number from 0 to 18446744073709551615, not "
                                              "'%1'")
                                   .arg(parser.value(SeedName)));
    } else {
        // Without --seed, every run draws a new random 64-bit seed. The seed is written into the
        // JSON so the fields can be reproduced.
        micrograph->Seed = QRandomGenerator::global()->generate64();
    }
    micrograph->OverlayPath = parser.value(OverlayName);
    micrograph->BoundariesPath = parser.value(BoundariesName);
    micrograph->SuggestOptions.BrightBoundaries = parser.isSet(BrightName);
    if (parser.isSet(SensitivityName)) {
        const QString text = parser.value(SensitivityName);
        double s = -1;
        // The negated range test also refuses NaN, because every comparison with NaN is false.
        if (!TextToFloat(text, locale, &s) || !(s >= 0 && s <= 1))
            return Fail(error, QStringLiteral("--sensitivity: the sensitivity is a number from 0 to 1, not '%1'")
                                   .arg(text));
        micrograph->SuggestOptions.Sensitivity = s;
    }
    return true;
}

QStringList SuggestedCountLines(const TCliMicrograph &micrograph, const QLocale &locale)
{
    QStringList lines;
    // Gives one line per field, in field order. A field whose marks total 0 or less gets an empty
    // line, and any other total is formatted by FormatGeneral in the locale.
    for (const TCliField &field : micrograph.Fields) {
        const double count = MarksTotal(field.Marks);
        lines.append(count > 0 ? FormatGeneral(count, locale) : QString());
    }
    return lines;
}

void AddMicrographJson(const TCliMicrograph &micrograph, QJsonObject *json)
{
    // Coordinates stay in image pixels, and um_per_px is written alongside so readers can convert
    // them.
    json->insert(QStringLiteral("micrograph"),
                 QJsonObject{{QStringLiteral("file"), micrograph.ImageFile},
                             {QStringLiteral("width"), micrograph.ImageSize.width()},
                             {QStringLiteral("height"), micrograph.ImageSize.height()},
                             {QStringLiteral("um_per_px"), micrograph.UmPerPixel}});
    QJsonArray fields;
    for (int k = 0; k < micrograph.Fields.size(); ++k) {
        const TCliField &field = micrograph.Fields[k];
        QJsonArray lines;
        for (const QLineF &line : field.Pattern.Lines)
            lines.append(Numbers({line.x1(), line.y1(), line.x2(), line.y2()}));
        QJsonArray circles;
        for (const TPatternCircle &circle : field.Pattern.Circles)
            circles.append(Numbers({circle.Centre.x(), circle.Centre.y(), circle.Radius}));
        const bool area = IsAreaPattern(field.Pattern.Kind);
        const double size = area ? PatternArea(field.Pattern) : PatternLength(field.Pattern);
        // Fields are numbered from 1, as on the overlay.
        QJsonObject o{{QStringLiteral("field"), k + 1},
                      {QStringLiteral("pattern"), PatternKindName(field.Pattern.Kind)},
                      // A 64-bit seed does not survive a JSON number.
                      {QStringLiteral("seed"), QString::number(field.Seed)},
                      {QStringLiteral("lines"), lines},
                      {QStringLiteral("circles"), circles}};
        // Converts pixels to micrometres. For example, at 0.5 µm/px an area of 10000 px² is 2500
        // µm², and a length of 200 px is 100 µm.
        if (area) {
            o.insert(QStringLiteral("area_px"), size);
            o.insert(QStringLiteral("area_um2"), size * micrograph.UmPerPixel * micrograph.UmPerPixel);
        } else {
            o.insert(QStringLiteral("length_px"), size);
            o.insert(QStringLiteral("length_um"), size * micrograph.UmPerPixel);
        }
        // Left-out points are written only for test areas with --suggest. Each mark is written as
        // [x, y, weight], and count is their total.
        if (micrograph.Suggest && area) {
            QJsonArray leftOut;
            for (const QPointF &p : field.LeftOut)
                leftOut.append(Numbers({p.x(), p.y()}));
            o.insert(QStringLiteral("left_out"), leftOut);
        }
        if (micrograph.Suggest) {
            QJsonArray marks;
            for (const TMark &mark : field.Marks)
                marks.append(Numbers({mark.Pos.x(), mark.Pos.y(), mark.Weight}));
            o.insert(QStringLiteral("count"), MarksTotal(field.Marks));
            o.insert(QStringLiteral("marks"), marks);
        }
        fields.append(o);
    }
    json->insert(QStringLiteral("fields"), fields);
}
