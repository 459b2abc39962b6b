/*
 * Saves and loads the counted fields of micrographs as one JSON record, and keeps a field's marks
 * with undo and redo. WriteFieldsFile writes images first and then fields. ReadFieldsFile reads
 * them back in the same order through ReadImage, ReadField and CheckPattern, because each field
 * names its image by index and is checked against that image's size and calibration. Every reading
 * check throws TBad, which only ReadFieldsFile catches, so a failed read leaves the caller's
 * record untouched and returns one readable reason. The calibration helpers turn a measured line
 * into µm per pixel, pick a round scale-bar length, and name and format a calibration.
 */
#include "imaging/fields.h"

#include "imaging/micrograph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The reader refuses any file whose "format" differs from this name, and any file whose "version"
// is a whole number other than FormatVersion.
const QString FormatName = QStringLiteral("vorb-micrograph-fields");
constexpr int FormatVersion = 1;
// How far a stored point may stray from where the geometry puts it: the
// numbers go through text and back.
constexpr double Slack = 1e-3;

// ---- writing

QJsonArray Numbers(std::initializer_list<double> values)
{
    // Numbers are appended in the order given, and the reader takes them back by position with
    // Tuple; for example, a rectangle is written as x, y, width, height.
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// ---- reading: each check throws the reason, so the reader reads as a list
// of rules.

struct TBad
{
    // ReadFieldsFile returns Reason as it stands, and LoadFieldsFile places it after "Cannot open
    // the fields file …:" and adds the full stop, so each reason is a clause with no closing stop.
    QString Reason;
};

[[noreturn]] void Bad(const QString &reason)
{
    // Bad never returns, so code after a failed check can use the value as if it had passed.
    throw TBad{reason};
}

// First any key found in neither list fails, with the key cut to 40 characters for the message;
// then every required key must be present. Optional keys may be present or absent.
void OnlyKeys(const QJsonObject &o, const QStringList &keys, const QString &what, const QStringList &optional = {})
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!keys.contains(it.key()) && !optional.contains(it.key()))
            Bad(QStringLiteral("%1 has an unknown entry \"%2\"").arg(what, it.key().left(40)));
    for (const QString &k : keys)
        if (!o.contains(k))
            Bad(QStringLiteral("%1 has no \"%2\"").arg(what, k));
}

double Number(const QJsonValue &v, const QString &what)
{
    // Only a JSON number passes; a string of digits, a boolean, null or a missing key all fail
    // here.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        Bad(QStringLiteral("%1 is not a number").arg(what));
    return v.toDouble();
}

int Integer(const QJsonValue &v, int lo, int hi, const QString &what)
{
    const double d = Number(v, what);
    // The range test runs on the double before the cast, so 2.5 or 1e12 fails instead of
    // overflowing int. For example, a width of 0 fails against lo = 1.
    if (d != std::floor(d) || d < lo || d > hi)
        Bad(QStringLiteral("%1 is not a whole number from %2 to %3").arg(what).arg(lo).arg(hi));
    return static_cast<int>(d);
}

QJsonArray Array(const QJsonValue &v, int maxSize, const QString &what)
{
    if (!v.isArray())
        Bad(QStringLiteral("%1 is not a list").arg(what));
    const QJsonArray a = v.toArray();
    if (a.size() > maxSize)
        Bad(QStringLiteral("%1 has more than %2 entries").arg(what).arg(maxSize));
    return a;
}

QVector<double> Tuple(const QJsonValue &v, int size, const QString &what)
{
    // Passing size as the cap means a longer list fails with "more than" and a shorter one with
    // "does not have".
    const QJsonArray a = Array(v, size, what);
    if (a.size() != size)
        Bad(QStringLiteral("%1 does not have %2 numbers").arg(what).arg(size));
    QVector<double> out;
    for (const QJsonValue &x : a)
        out.append(Number(x, what));
    return out;
}

bool Near(double a, double b)
{
    // The tolerance is absolute for values up to 1 and relative above that. For example, 1000 and
    // 1000.5 pass, because the bound is 1e-3 × 1000 = 1. But 0.5 and 0.502 fail, because the bound
    // is 1e-3.
    return std::fabs(a - b) <= Slack * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

bool Inside(QPointF p, QSize size)
{
    // Edges count as inside, with Slack to spare; in a 100 × 50 image, (100.0005, -0.0005) passes.
    return p.x() >= -Slack && p.y() >= -Slack && p.x() <= size.width() + Slack && p.y() <= size.height() + Slack;
}

// `what` names the image.
TSuggestOptions ReadSuggestOptions(const QJsonValue &v, const QString &what)
{
    // Once "suggestOptions" is present, both of its entries are required.
    const QString entry = what + QStringLiteral("'s \"suggestOptions\"");
    if (!v.isObject())
        Bad(QStringLiteral("%1 is not a record").arg(entry));
    const QJsonObject o = v.toObject();
    OnlyKeys(o, {QStringLiteral("brightBoundaries"), QStringLiteral("sensitivity")}, entry);
    TSuggestOptions options;
    const QJsonValue bright = o.value(QStringLiteral("brightBoundaries"));
    // Only a JSON true or false passes; 0, 1 or the string "true" fail.
    if (!bright.isBool())
        Bad(QStringLiteral("%1's choice of bright boundaries is not true or false").arg(what));
    options.BrightBoundaries = bright.toBool();
    // Sensitivity must lie from 0 to 1, both ends included.
    options.Sensitivity = Number(o.value(QStringLiteral("sensitivity")), what + QStringLiteral("'s sensitivity"));
    if (options.Sensitivity < 0 || options.Sensitivity > 1)
        Bad(QStringLiteral("%1's sensitivity is not from 0 to 1").arg(what));
    return options;
}

TFieldImage ReadImage(const QJsonValue &v, int index)
{
    // index counts from zero, while the messages count images from 1.
    const QString what = QStringLiteral("image %1").arg(index + 1);
    if (!v.isObject())
        Bad(QStringLiteral("%1 is not a record").arg(what));
    const QJsonObject o = v.toObject();
    OnlyKeys(o, {QStringLiteral("file"), QStringLiteral("sha256"), QStringLiteral("width"), QStringLiteral("height"),
                 QStringLiteral("umPerPixel")},
             what, {QStringLiteral("exclusions"), QStringLiteral("calibrationSource"), QStringLiteral("suggestOptions")});
    TFieldImage image;
    if (!o.value(QStringLiteral("file")).isString())
        Bad(QStringLiteral("%1 has no file name").arg(what));
    image.FileName = o.value(QStringLiteral("file")).toString();
    // The name is kept as written; only an empty name or one of more than 4096 characters is
    // refused.
    if (image.FileName.isEmpty() || image.FileName.size() > 4096)
        Bad(QStringLiteral("%1 has no usable file name").arg(what));
    // A missing or non-string hash reads as an empty string, which fails the length test.
    // Upper-case digits are refused.
    const QString sha = o.value(QStringLiteral("sha256")).toString();
    static const QString hexDigits = QStringLiteral("0123456789abcdef");
    if (sha.size() != 64 || !std::all_of(sha.begin(), sha.end(), [](QChar c) { return hexDigits.contains(c); }))
        Bad(QStringLiteral("%1 has no SHA-256 of 64 lower-case hex digits").arg(what));
    image.Sha256 = sha.toLatin1();
    const int w = Integer(o.value(QStringLiteral("width")), 1, 1 << 28, what + QStringLiteral("'s width"));
    const int h = Integer(o.value(QStringLiteral("height")), 1, 1 << 28, what + QStringLiteral("'s height"));
    // Each side is limited to 2^28, and the product is formed in 64 bits, so w × h cannot overflow
    // before it is compared with MaxImagePixels.
    if (std::int64_t(w) * h > MaxImagePixels)
        Bad(QStringLiteral("%1 is larger than any image this program opens").arg(what));
    image.Size = QSize(w, h);
    image.UmPerPixel = Number(o.value(QStringLiteral("umPerPixel")), what + QStringLiteral("'s calibration"));
    // 0 stands for an uncalibrated image and is allowed here; ReadField later refuses any field
    // that lies on such an image.
    if (image.UmPerPixel != 0 && !IsCalibration(image.UmPerPixel))
        Bad(QStringLiteral("%1's calibration is not a positive number").arg(what));
    if (o.contains(QStringLiteral("calibrationSource"))) {
        const QString name = o.value(QStringLiteral("calibrationSource")).toString();
        bool known = false;
        // The name must equal the written name of one source; when the key is absent,
        // CalibrationSource keeps the default it has in TFieldImage.
        for (TCalibrationSource source : {TCalibrationSource::Typed, TCalibrationSource::ScaleBar,
                                          TCalibrationSource::File, TCalibrationSource::Unknown}) {
            if (name == CalibrationSourceName(source)) {
                image.CalibrationSource = source;
                known = true;
            }
        }
        if (!known)
            Bad(QStringLiteral("%1's calibration source is not one this program writes").arg(what));
    }
    // Files that do not say read the image as the window first does.
    if (o.contains(QStringLiteral("suggestOptions")))
        image.SuggestOptions = ReadSuggestOptions(o.value(QStringLiteral("suggestOptions")), what);
    // Files written before exclusions existed have none.
    if (o.contains(QStringLiteral("exclusions"))) {
        // The list is capped at MaxExclusions before any entry is read.
        const QJsonArray rects = Array(o.value(QStringLiteral("exclusions")), MaxExclusions,
                                       what + QStringLiteral("'s exclusion list"));
        for (int i = 0; i < rects.size(); ++i) {
            const QString rectWhat = what + QStringLiteral("'s exclusion %1").arg(i + 1);
            const QVector<double> n = Tuple(rects[i], 4, rectWhat);
            // The four numbers are x, y, width and height, in the order WriteFieldsFile writes
            // them.
            const QRectF rect(n[0], n[1], n[2], n[3]);
            // Zero and negative widths or heights are refused, so topLeft really is the smaller
            // corner in the test that follows.
            if (!(rect.width() > 0) || !(rect.height() > 0))
                Bad(QStringLiteral("%1 has no area").arg(rectWhat));
            if (!Inside(rect.topLeft(), image.Size) || !Inside(rect.bottomRight(), image.Size))
                Bad(QStringLiteral("%1 does not lie inside the image").arg(rectWhat));
            image.Exclusions.append(rect);
        }
    }
    return image;
}

void CheckPattern(const TTestPattern &p, const QString &what)
{
    const double tiny = 1e-9;
    // Each kind must hold exactly the lines or circles its shape needs, and nothing of the other
    // sort, so code that draws or counts on a pattern can index them directly.
    switch (p.Kind) {
    case TPatternKind::Line:
        if (p.Lines.size() != 1 || !p.Circles.isEmpty() || p.Lines[0].length() <= tiny)
            Bad(QStringLiteral("%1's pattern is not one line").arg(what));
        return;
    case TPatternKind::Lines: {
        if (p.Lines.size() != 4 || !p.Circles.isEmpty())
            Bad(QStringLiteral("%1's pattern is not four lines").arg(what));
        // The expected square is rebuilt from the pattern's own length and the centre of its first
        // line. Lines are compared index by index, so the stored lines must come in the order
        // MakePattern produces them.
        const TTestPattern expected = MakePattern(TPatternKind::Lines, PatternLength(p), p.Lines[0].center());
        for (int i = 0; i < 4; ++i) {
            const QLineF &a = p.Lines[i];
            const QLineF &b = expected.Lines[i];
            if (!Near(a.x1(), b.x1()) || !Near(a.y1(), b.y1()) || !Near(a.x2(), b.x2()) || !Near(a.y2(), b.y2()))
                Bad(QStringLiteral("%1's four lines are not the midlines and diagonals of one square").arg(what));
        }
        if (PatternLength(p) <= tiny)
            Bad(QStringLiteral("%1's pattern has no length").arg(what));
        return;
    }
    case TPatternKind::Circles: {
        if (p.Circles.size() != 3 || !p.Lines.isEmpty())
            Bad(QStringLiteral("%1's pattern is not three circles").arg(what));
        // The radius comes from the first circle, which is then compared with itself. For r = 10,
        // the three radii must be 10, 20 and 30, each within Near.
        const double r = p.Circles[0].Radius;
        if (!(r > tiny))
            Bad(QStringLiteral("%1's circles have no radius").arg(what));
        for (int i = 0; i < 3; ++i) {
            const TPatternCircle &c = p.Circles[i];
            if (!Near(c.Centre.x(), p.Circles[0].Centre.x()) || !Near(c.Centre.y(), p.Circles[0].Centre.y())
                || !Near(c.Radius, (i + 1) * r))
                Bad(QStringLiteral("%1's circles are not concentric with radii r, 2r and 3r").arg(what));
        }
        return;
    }
    case TPatternKind::TestCircle:
        if (p.Circles.size() != 1 || !p.Lines.isEmpty() || !(p.Circles[0].Radius > tiny))
            Bad(QStringLiteral("%1's test area is not one circle").arg(what));
        return;
    case TPatternKind::TestRectangle: {
        if (p.Lines.size() != 4 || !p.Circles.isEmpty())
            Bad(QStringLiteral("%1's test area is not the four sides of a square").arg(what));
        const QRectF r = PatternBounds(p);
        // The expected sides are rebuilt from the bounds: for bounds 40 px wide, MakePattern
        // receives 1600 and the bounds' centre. The stored sides must then match in order.
        const TTestPattern expected = MakePattern(TPatternKind::TestRectangle, r.width() * r.width(), r.center());
        for (int i = 0; i < 4; ++i) {
            const QLineF &a = p.Lines[i];
            const QLineF &b = expected.Lines[i];
            if (!Near(a.x1(), b.x1()) || !Near(a.y1(), b.y1()) || !Near(a.x2(), b.x2()) || !Near(a.y2(), b.y2()))
                Bad(QStringLiteral("%1's test area is not the four sides of a square").arg(what));
        }
        if (!(r.width() > tiny))
            Bad(QStringLiteral("%1's test area has no size").arg(what));
        return;
    }
    }
}

TField ReadField(const QJsonValue &v, int index, const QVector<TFieldImage> &images)
{
    const QString what = QStringLiteral("field %1").arg(index + 1);
    if (!v.isObject())
        Bad(QStringLiteral("%1 is not a record").arg(what));
    const QJsonObject o = v.toObject();
    OnlyKeys(o, {QStringLiteral("row"), QStringLiteral("image"), QStringLiteral("pattern"), QStringLiteral("seed"),
                 QStringLiteral("lines"), QStringLiteral("circles"), QStringLiteral("marks"), QStringLiteral("count")},
             what);
    TField field;
    field.Row = Integer(o.value(QStringLiteral("row")), 1, MaxFieldRow, what + QStringLiteral("'s row"));
    // The upper limit is the last valid index. With no images it is -1, so every field fails here.
    field.Image = Integer(o.value(QStringLiteral("image")), 0, static_cast<int>(images.size()) - 1,
                          what + QStringLiteral("'s image"));
    const TFieldImage &image = images[field.Image];
    // Counting needs a scale, so a field may lie only on an image whose calibration passes
    // IsCalibration.
    if (!IsCalibration(image.UmPerPixel))
        Bad(QStringLiteral("%1 lies on an image that is not calibrated").arg(what));
    if (!PatternKindFromName(o.value(QStringLiteral("pattern")).toString(), &field.Pattern.Kind))
        Bad(QStringLiteral("%1's pattern is not line, lines, circles, test circle or test rectangle").arg(what));
    const QString seed = o.value(QStringLiteral("seed")).toString();
    bool ok = false;
    // Only ASCII digits, 1 to 20 of them, pass. "20" digits still allows values above 2^64 - 1,
    // which toULongLong reports through ok, for example "18446744073709551616".
    field.Seed = seed.toULongLong(&ok);
    if (!ok || seed.isEmpty() || seed.size() > 20 || !std::all_of(seed.begin(), seed.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        Bad(QStringLiteral("%1's seed is not a whole number written as text").arg(what));

    // At most four lines and three circles are read; CheckPattern then decides whether the counts
    // fit the kind.
    for (const QJsonValue &l : Array(o.value(QStringLiteral("lines")), 4, what + QStringLiteral("'s lines"))) {
        const QVector<double> n = Tuple(l, 4, what + QStringLiteral("'s line"));
        field.Pattern.Lines.append(QLineF(n[0], n[1], n[2], n[3]));
    }
    for (const QJsonValue &c : Array(o.value(QStringLiteral("circles")), 3, what + QStringLiteral("'s circles"))) {
        const QVector<double> n = Tuple(c, 3, what + QStringLiteral("'s circle"));
        field.Pattern.Circles.append({QPointF(n[0], n[1]), n[2]});
    }
    // The shape is checked before its bounds are used and before any mark is tested against it.
    CheckPattern(field.Pattern, what);
    const QRectF bounds = PatternBounds(field.Pattern);
    // The whole pattern, not only its centre, must lie within the image, within Slack.
    if (!Inside(bounds.topLeft(), image.Size) || !Inside(bounds.bottomRight(), image.Size))
        Bad(QStringLiteral("%1's pattern does not lie inside its image").arg(what));

    for (const QJsonValue &m : Array(o.value(QStringLiteral("marks")), MaxFieldMarks, what + QStringLiteral("'s marks"))) {
        const QVector<double> n = Tuple(m, 3, what + QStringLiteral("'s mark"));
        const TMark mark{QPointF(n[0], n[1]), n[2]};
        if (!IsMarkWeight(mark.Weight))
            Bad(QStringLiteral("%1 has a mark whose weight is not 1/2, 1 or 1 1/2").arg(what));
        // On an area pattern a mark must be accepted by AcceptsMark. On a line pattern it must lie
        // within 0.01 px of the nearest point of the pattern.
        if (IsAreaPattern(field.Pattern.Kind)) {
            // A grain is marked inside the area, and a triple point is no
            // grain.
            if (!AcceptsMark(field.Pattern, mark.Pos, mark.Weight))
                Bad(QStringLiteral("%1 has a mark outside its test area or of weight 1 1/2").arg(what));
        } else if (NearestOnPattern(field.Pattern, mark.Pos).Distance > 0.01) {
            Bad(QStringLiteral("%1 has a mark off its pattern").arg(what));
        }
        field.Marks.append(mark);
    }
    const double count = Number(o.value(QStringLiteral("count")), what + QStringLiteral("'s count"));
    // The comparison is exact. It holds after a round trip because WriteFieldsFile stores
    // MarksTotal of the same marks. For example, marks weighing 1, 1/2 and 1 1/2 need a count of
    // 3.
    if (count != MarksTotal(field.Marks))
        Bad(QStringLiteral("%1's count is not the total of its marks").arg(what));
    return field;
}

} // namespace

// ---------------------------------------------------------------------------

double UmPerPixelFromLine(const QLineF &line, double micrometres)
{
    const double pixels = line.length();
    // A line shorter than 2 px, or a length of zero or less, gives 0, which callers read as "not
    // calibrated". For example, 200 px for 50 µm gives 0.25.
    if (!(pixels >= 2) || !std::isfinite(pixels) || !(micrometres > 0) || !std::isfinite(micrometres))
        return 0;
    const double um = micrometres / pixels;
    // A ratio that IsCalibration refuses also comes back as 0.
    return IsCalibration(um) ? um : 0;
}

double ScaleBarMicrometres(double umPerPixel, double maxPixels)
{
    // Both an uncalibrated image and a zero width give 0.
    if (!IsCalibration(umPerPixel) || !(maxPixels > 0))
        return 0;
    const double maxUm = umPerPixel * maxPixels;
    // This picks the largest of 5, 2 or 1 times a power of ten that fits. For 0.25 µm/px and 300
    // px, maxUm is 75, so the decade is 10 and 5 × 10 = 50 is chosen. The 1e-12 margin lets a
    // maximum that is an exact power, such as 100, return itself despite rounding in log10 and
    // pow.
    double decade = std::pow(10.0, std::floor(std::log10(maxUm)));
    for (int i = 0; i < 4; ++i, decade /= 10)
        for (double step : {5.0, 2.0, 1.0})
            if (step * decade <= maxUm * (1 + 1e-12))
                return step * decade;
    return 0;
}

QString CalibrationSourceName(TCalibrationSource source)
{
    // ReadImage matches these exact strings, so changing one makes files already written with the
    // old name fail to load.
    switch (source) {
    case TCalibrationSource::Typed:
        return QStringLiteral("typed");
    case TCalibrationSource::ScaleBar:
        return QStringLiteral("scale bar");
    case TCalibrationSource::File:
        return QStringLiteral("file");
    case TCalibrationSource::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString CalibrationText(double umPerPixel)
{
    if (!IsCalibration(umPerPixel))
        return QStringLiteral("not calibrated");
    // This text is for display only: it uses the user's locale and 5 significant digits, for
    // example "0.25 µm/px" in English. The file stores the plain number.
    return QLocale().toString(umPerPixel, 'g', 5) + QStringLiteral(" \u00B5m/px");
}

// ---------------------------------------------------------------------------

void TMarkEditor::Reset(const QVector<TMark> &marks)
{
    // History is dropped, so Undo can never reach marks from before the reset.
    m_marks = marks;
    m_undo.clear();
    m_redo.clear();
}

void TMarkEditor::Apply(const TEdit &edit, bool forward)
{
    // Going forward, an add inserts and a removal removes; going back, each does the opposite.
    // Indices stay right only because Undo and Redo replay edits in strict stack order.
    if (edit.Added == forward)
        m_marks.insert(edit.Index, edit.Mark);
    else
        m_marks.remove(edit.Index);
}

void TMarkEditor::Add(const TMark &mark)
{
    // A new mark always goes at the end, so its index is the size before insertion.
    const TEdit edit{true, static_cast<int>(m_marks.size()), mark};
    Apply(edit, true);
    m_undo.append(edit);
    // A fresh edit clears redo, because the indices stored in the redo edits would no longer match
    // the list.
    m_redo.clear();
}

bool TMarkEditor::RemoveAt(int index)
{
    // An index out of range changes neither the marks nor the history.
    if (index < 0 || index >= m_marks.size())
        return false;
    // The removed mark is kept in the edit, so Undo puts it back at the same index.
    const TEdit edit{false, index, m_marks[index]};
    Apply(edit, true);
    m_undo.append(edit);
    m_redo.clear();
    return true;
}

bool TMarkEditor::RemoveLast()
{
    // On an empty list the index is -1, which RemoveAt refuses.
    return RemoveAt(static_cast<int>(m_marks.size()) - 1);
}

bool TMarkEditor::Undo()
{
    if (m_undo.isEmpty())
        return false;
    const TEdit edit = m_undo.takeLast();
    Apply(edit, false);
    m_redo.append(edit);
    return true;
}

bool TMarkEditor::Redo()
{
    if (m_redo.isEmpty())
        return false;
    const TEdit edit = m_redo.takeLast();
    Apply(edit, true);
    m_undo.append(edit);
    return true;
}

int TMarkEditor::MarkNear(QPointF p, double within) const
{
    int best = -1;
    // A mark counts only at distance `within` or closer. Because the test is <=, ties go to the
    // later index. With no mark in reach, or a negative `within`, the result is -1.
    double bestDistance = within;
    for (int i = 0; i < m_marks.size(); ++i) {
        const double d = std::hypot(m_marks[i].Pos.x() - p.x(), m_marks[i].Pos.y() - p.y());
        if (d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------

QString FieldsFileBeside(const QString &reportPath)
{
    const QFileInfo report(reportPath);
    // Only the last suffix is dropped: "run.report.pdf" gives "run.report.fields.json" in the same
    // folder.
    return report.dir().filePath(report.completeBaseName() + QStringLiteral(".fields.json"));
}

QByteArray WriteFieldsFile(const TFieldsFile &fields)
{
    QJsonArray images;
    for (const TFieldImage &image : fields.Images) {
        QJsonObject o;
        o.insert(QStringLiteral("file"), image.FileName);
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(image.Sha256));
        o.insert(QStringLiteral("width"), image.Size.width());
        o.insert(QStringLiteral("height"), image.Size.height());
        o.insert(QStringLiteral("umPerPixel"), image.UmPerPixel);
        // The calibration source is always written. Exclusions and suggestion options are written
        // only when they differ from the defaults, so the reader falls back to the same defaults
        // when they are absent.
        o.insert(QStringLiteral("calibrationSource"), CalibrationSourceName(image.CalibrationSource));
        if (!image.Exclusions.isEmpty()) {
            QJsonArray rects;
            for (const QRectF &r : image.Exclusions)
                rects.append(Numbers({r.x(), r.y(), r.width(), r.height()}));
            o.insert(QStringLiteral("exclusions"), rects);
        }
        if (image.SuggestOptions != TSuggestOptions()) {
            QJsonObject options;
            options.insert(QStringLiteral("brightBoundaries"), image.SuggestOptions.BrightBoundaries);
            options.insert(QStringLiteral("sensitivity"), image.SuggestOptions.Sensitivity);
            o.insert(QStringLiteral("suggestOptions"), options);
        }
        images.append(o);
    }
    QJsonArray list;
    for (const TField &field : fields.Fields) {
        QJsonObject o;
        o.insert(QStringLiteral("row"), field.Row);
        o.insert(QStringLiteral("image"), field.Image);
        o.insert(QStringLiteral("pattern"), PatternKindName(field.Pattern.Kind));
        // A 64-bit seed does not survive a JSON number.
        o.insert(QStringLiteral("seed"), QString::number(field.Seed));
        QJsonArray lines;
        for (const QLineF &l : field.Pattern.Lines)
            lines.append(Numbers({l.x1(), l.y1(), l.x2(), l.y2()}));
        o.insert(QStringLiteral("lines"), lines);
        QJsonArray circles;
        for (const TPatternCircle &c : field.Pattern.Circles)
            circles.append(Numbers({c.Centre.x(), c.Centre.y(), c.Radius}));
        o.insert(QStringLiteral("circles"), circles);
        QJsonArray marks;
        for (const TMark &m : field.Marks)
            marks.append(Numbers({m.Pos.x(), m.Pos.y(), m.Weight}));
        o.insert(QStringLiteral("marks"), marks);
        // The count is derived from the marks, so it always passes the reader's exact total check.
        o.insert(QStringLiteral("count"), MarksTotal(field.Marks));
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), FormatName);
    root.insert(QStringLiteral("version"), FormatVersion);
    root.insert(QStringLiteral("images"), images);
    root.insert(QStringLiteral("fields"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ReadFieldsFile(const QByteArray &bytes, TFieldsFile *fields, QString *reason)
{
    // On every early failure, *fields is left as it was, and reason must point somewhere.
    if (bytes.size() > MaxFieldsFileBytes) {
        *reason = QStringLiteral("it is larger than any fields file this program writes");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *reason = QStringLiteral("it is not a fields file of this program (not a JSON record)");
        return false;
    }
    const QJsonObject root = doc.object();
    // The format name is checked before OnlyKeys, so unrelated JSON gets the general message
    // rather than a complaint about its keys.
    if (root.value(QStringLiteral("format")).toString() != FormatName) {
        *reason = QStringLiteral("it is not a fields file of this program");
        return false;
    }
    try {
        OnlyKeys(root, {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("images"),
                        QStringLiteral("fields")},
                 QStringLiteral("the file"));
        // Any whole number from 1 to 1000000 parses here; one that is not FormatVersion is then
        // refused with its own reason.
        if (Integer(root.value(QStringLiteral("version")), 1, 1000000, QStringLiteral("the version")) != FormatVersion)
            Bad(QStringLiteral("it was written by a version of this program that wrote another format"));
        TFieldsFile read;
        const QJsonArray images = Array(root.value(QStringLiteral("images")), MaxFieldImages, QStringLiteral("the image list"));
        for (int i = 0; i < images.size(); ++i)
            read.Images.append(ReadImage(images[i], i));
        // The list is capped at MaxFieldRow; since each row is distinct and lies from 1 to
        // MaxFieldRow, no more fields could pass anyway.
        const QJsonArray list = Array(root.value(QStringLiteral("fields")), MaxFieldRow, QStringLiteral("the field list"));
        QSet<int> rows;
        for (int i = 0; i < list.size(); ++i) {
            TField field = ReadField(list[i], i, read.Images);
            // Each row may take its count from only one field.
            if (rows.contains(field.Row))
                Bad(QStringLiteral("two fields give their count to row %1").arg(field.Row));
            rows.insert(field.Row);
            read.Fields.append(std::move(field));
        }
        *fields = std::move(read);
    } catch (const TBad &bad) {
        *reason = bad.Reason;
        return false;
    }
    return true;
}

bool LoadFieldsFile(const QString &path, TFieldsFile *fields, QString *error)
{
    // A path that does not exist falls through, so the open below reports why.
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A pipe or a device is refused unopened: opening a pipe waits for a
    // writer, reading a device may never end.
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("Cannot open the fields file \"%1\": it is not a regular file.").arg(name);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open the fields file \"%1\": %2.").arg(name, file.errorString());
        return false;
    }
    // The size reported for a regular file is checked before any byte is read; the read below
    // still guards against growth during the read.
    if (file.size() > MaxFieldsFileBytes) {
        *error = QStringLiteral("Cannot open the fields file \"%1\": it is larger than any fields file this program writes.")
                     .arg(name);
        return false;
    }
    // One byte more than allowed tells a file that grew while being read.
    const QByteArray bytes = file.read(MaxFieldsFileBytes + 1);
    QString reason;
    // The reason from the parser completes the sentence begun here.
    if (!ReadFieldsFile(bytes, fields, &reason)) {
        *error = QStringLiteral("Cannot open the fields file \"%1\": %2.").arg(name, reason);
        return false;
    }
    return true;
}
