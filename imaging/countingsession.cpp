/*
 * Keeps one counting session: the open image and its calibration, the test pattern placed on it
 * with the marks being counted, any suggested proposals, and the fields already entered together
 * with the images they lie on. Operator actions (clicks, Suggest, Next, calibrating, excluding
 * areas, opening files) change this state and report back through the Status, Tell and Ask hooks.
 * A status line can be tied to a figures function, so that RestateStatus rewrites it once those
 * figures change. Calibrations, exclusions and suggest options are held in tables keyed by image
 * file name, and the boundary map is cached and rebuilt only when its options change. Fields files
 * carry each image's SHA-256, which is checked when the file is opened again.
 */
#include "imaging/countingsession.h"

#include "imaging/suggestmodule.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// Turns a mark weight into its label: 0.5 gives "½" and 1.5 gives "1½". Any other weight, 1
// included, shows as "1".
QString Weighted(double weight)
{
    if (weight == 0.5)
        return QStringLiteral("\u00BD");
    if (weight == 1.5)
        return QStringLiteral("1\u00BD");
    return QStringLiteral("1");
}

// The totals as the grid shows them: "12", "12.5", never grouped.
QString Total(double value)
{
    // A default QLocale follows the default locale for the decimal sign; only the group separator
    // is turned off, so a total of 1234 reads "1234".
    QLocale plain;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

// An image's entry in a per-image table is kept only while it says
// something: an empty or default value is the same as none.
template <typename TTable, typename TValue>
void KeepUnlessDefault(TTable &table, const QString &fileName, const TValue &value)
{
    // Comparing with a value-initialised TValue means an empty exclusion list or default options
    // removes the entry. The tables then hold only real settings, and value() lookups still give
    // the default for an absent name.
    if (value == TValue())
        table.remove(fileName);
    else
        table.insert(fileName, value);
}

} // namespace

// m_suggest may be null; SuggestFunctions checks it before each use.
TCountingSession::TCountingSession(TSuggestModule *suggest, QObject *parent)
    : QObject(parent)
    , m_suggest(suggest)
{
}

const TSuggestFunctions *TCountingSession::SuggestFunctions()
{
    // Null when there is no module or the module has no functions to give; callers then fall back
    // to counting by hand.
    const TSuggestFunctions *functions = m_suggest ? m_suggest->Functions() : nullptr;
    if (!functions && !m_suggestMissingTold) {
        // Once: every image opened afterwards would only repeat it.
        m_suggestMissingTold = true;
        // The reason is the module's own error when a module exists, otherwise the fixed text for
        // a build without it.
        Say(TSessionMessageKind::Warning,
            QStringLiteral("Suggest, Show Boundaries and the search for scale bars and data strips are not available: "
                           "%1. Fields can still be counted by hand; place them off any burned-in annotation.")
                .arg(m_suggest ? m_suggest->Error() : QStringLiteral("this program was built without them")));
    }
    return functions;
}

std::uint64_t TCountingSession::FreshSeed() const
{
    // A NewSeed hook, when set, decides every fresh seed; otherwise 64 random bits come from Qt's
    // global generator.
    return NewSeed ? NewSeed() : QRandomGenerator::global()->generate64();
}

void TCountingSession::SetStatus(const QString &text)
{
    // A plain message drops any tie to figures, so a later RestateStatus cannot overwrite it with
    // a sentence about something else.
    m_statedFigures = nullptr;
    m_restate = nullptr;
    m_stated.clear();
    m_statusText = text;
    if (Status)
        Status(text);
}

void TCountingSession::SetStatus(const QString &text, std::function<QString()> figures,
                                 std::function<QString()> restate)
{
    // The plain overload runs first because it clears the hooks; the figures are captured
    // afterwards as the baseline that RestateStatus compares against.
    SetStatus(text);
    m_stated = figures();
    m_statedFigures = std::move(figures);
    m_restate = std::move(restate);
}

void TCountingSession::RestateStatus()
{
    // Does nothing unless a tied status exists and its figures have changed since they were
    // stated; the new figures become the next baseline.
    if (!m_statedFigures || m_statedFigures() == m_stated)
        return;
    m_stated = m_statedFigures();
    m_statusText = m_restate();
    if (Status)
        Status(m_statusText);
}

QString TCountingSession::FieldFigures() const
{
    // A comparison key, not display text: for example "12|1.5|-1" for total 12, 1.5 proposed and
    // no shown field. The middle part is empty while nothing is proposed.
    return Total(m_marks.Total()) + QLatin1Char('|')
           + (HasProposals() ? Total(ProposedTotal()) : QString()) + QLatin1Char('|')
           + QString::number(m_shownField);
}

QString TCountingSession::FieldSentence() const
{
    // The shown field wins over proposals, and proposals win over the plain total.
    if (m_shownField >= 0)
        return QStringLiteral("Field %1 is shown; its total is %2.")
            .arg(m_fields[m_shownField].Row)
            .arg(Total(MarksTotal(m_fields[m_shownField].Marks)));
    if (HasProposals())
        return QStringLiteral("%1 proposed; the field's total is %2.")
            .arg(Total(ProposedTotal()), Total(m_marks.Total()));
    return QStringLiteral("The field's total is %1.").arg(Total(m_marks.Total()));
}

void TCountingSession::SetFieldStatus(const QString &text)
{
    // Ties the status to the field's figures, so that removing proposals or showing a field later
    // restates the total.
    SetStatus(text, [this] { return FieldFigures(); }, [this] { return FieldSentence(); });
}

QString TCountingSession::PatternSizeText() const
{
    // Uses the current calibration, which is 0 when the image is uncalibrated or no image is open.
    return IsAreaPattern(m_kind) ? PatternAreaText(m_testLineMm, m_magnification, UmPerPixel(), QLocale())
                                 : PatternLengthText(m_testLineMm, m_magnification, UmPerPixel(), QLocale());
}

QString TCountingSession::PatternFigures() const
{
    // Key such as "<size>|1024x768|0": it changes with the measurement, with the image's
    // dimensions and with whether a pattern lies on the image.
    return PatternSizeText() + QLatin1Char('|')
           + QString::number(m_image.Size.width()) + QLatin1Char('x') + QString::number(m_image.Size.height())
           + QLatin1Char('|') + (m_hasPattern ? QLatin1Char('1') : QLatin1Char('0'));
}

QString TCountingSession::PatternSentence() const
{
    const QString length = PatternSizeText();
    // Area patterns are checked before line patterns. With no image open and no pattern placed,
    // the sentence is empty.
    if (IsAreaPattern(m_kind) && m_hasPattern)
        return QStringLiteral("The test area (%1) lies on the image.").arg(length);
    if (IsAreaPattern(m_kind) && HasImage())
        return QStringLiteral("The test area (%1) does not fit on this image of %2 \u00D7 %3 pixels. Use a "
                              "smaller test area or a larger magnification in New.")
            .arg(length)
            .arg(m_image.Size.width())
            .arg(m_image.Size.height());
    if (m_hasPattern)
        return QStringLiteral("The test pattern (%1) lies on the image.").arg(length);
    if (!HasImage())
        return QString();
    return QStringLiteral("The test pattern (%1) does not fit on this image of %2 \u00D7 %3 pixels. Use a "
                          "shorter test line or a larger magnification in New.")
        .arg(length)
        .arg(m_image.Size.width())
        .arg(m_image.Size.height());
}

void TCountingSession::Say(TSessionMessageKind kind, const QString &text)
{
    // Without a Tell hook, messages are dropped.
    if (Tell)
        Tell(kind, text);
}

bool TCountingSession::MayDropMarks(const QString &action)
{
    // Nothing is at stake when the field has no marks, so no question is asked.
    if (m_marks.Marks().isEmpty())
        return true;
    // An unset Ask hook counts as a refusal, so marks are kept rather than silently discarded.
    return Ask && Ask(QStringLiteral("The field being counted has marks that have not been entered with Next. %1 and "
                                     "discard them?")
                          .arg(action));
}

// ---------------------------------------------------------------------------
// State

double TCountingSession::UmPerPixel() const
{
    // Looked up by file name, so an image reopened under the same path finds its calibration
    // again; 0 means none.
    return HasImage() ? m_calibrations.value(m_image.FileName, 0) : 0;
}

double TCountingSession::PatternPixels() const
{
    return PatternSizePixels(m_kind, m_testLineMm, m_magnification, UmPerPixel());
}

int TCountingSession::OpenImageIndex() const
{
    // The index is into m_images, which lists only images that have fields; an open image with
    // none yet gives -1.
    if (!HasImage())
        return -1;
    for (int i = 0; i < m_images.size(); ++i)
        if (m_images[i].FileName == m_image.FileName)
            return i;
    return -1;
}

QVector<QRectF> TCountingSession::FieldBoundsOnOpenImage() const
{
    QVector<QRectF> bounds;
    const int image = OpenImageIndex();
    // Testing image >= 0 keeps fields out of the result while the open image has no entry in
    // m_images.
    for (const TField &field : m_fields)
        if (field.Image == image && image >= 0)
            bounds.append(PatternBounds(field.Pattern));
    return bounds;
}

QVector<QRectF> TCountingSession::AvoidOnOpenImage() const
{
    // Everything a newly placed field must keep clear of: counted fields, burned-in annotations
    // and the operator's exclusions.
    return FieldBoundsOnOpenImage() + m_annotations + Exclusions();
}

void TCountingSession::ShowField(int index)
{
    // Any index out of range means "back to counting" (-1).
    m_shownField = index >= 0 && index < m_fields.size() ? index : -1;
    // A field on another image cannot be drawn here, so it gets a plain message instead of a tied
    // status.
    if (m_shownField >= 0 && m_fields[m_shownField].Image != OpenImageIndex())
        SetStatus(QStringLiteral("The field of row %1 lies on \"%2\"; open that image to see it.")
                      .arg(m_fields[m_shownField].Row)
                      .arg(QFileInfo(m_images[m_fields[m_shownField].Image].FileName).fileName()));
    else
        RestateStatus();
}

double TCountingSession::ShownTotal() const
{
    // The shown field's stored marks, otherwise the live total of the field being counted.
    return m_shownField >= 0 ? MarksTotal(m_fields[m_shownField].Marks) : m_marks.Total();
}

QVector<TOverlayField> TCountingSession::Overlay(bool forPicture) const
{
    QVector<TOverlayField> overlay;
    const int image = OpenImageIndex();
    // Only the shown field is highlighted on screen; a saved picture highlights none of the
    // counted fields.
    for (int i = 0; i < m_fields.size(); ++i)
        if (image >= 0 && m_fields[i].Image == image)
            overlay.append({m_fields[i].Pattern, m_fields[i].Marks, m_fields[i].Row, !forPicture && i == m_shownField});
    // The current field is drawn as row 0. It is highlighted in a picture, or on screen while no
    // counted field is shown.
    if (m_hasPattern) {
        TOverlayField current{m_pattern, m_marks.Marks(), 0, forPicture || m_shownField < 0};
        // Proposals appear only on screen, split into hollow proposed marks and turned-off ones.
        if (!forPicture)
            for (int i = 0; i < m_proposals.size(); ++i)
                (m_proposalOff[i] ? current.TurnedOff : current.Proposed).append(m_proposals[i]);
        overlay.append(current);
    }
    return overlay;
}

// ---------------------------------------------------------------------------
// The measurement

void TCountingSession::SetMeasurement(double testLineMm, double magnification)
{
    // A new pattern reuses the current seed when one is placed, so its field is derived again from
    // the same seed at the new size.
    const bool changed = testLineMm != m_testLineMm || magnification != m_magnification;
    m_testLineMm = testLineMm;
    m_magnification = magnification;
    // A pattern with marks keeps its length: the marks were counted on it.
    if (changed && m_marks.Marks().isEmpty() && HasImage() && IsCalibration(UmPerPixel()))
        PlacePattern(m_hasPattern ? m_seed : FreshSeed(), true);
    RestateStatus();
}

void TCountingSession::ClearFields()
{
    // Only counted fields and their images go. Calibrations, exclusions and suggest options stay
    // in their per-file tables.
    m_missingImage = -1;
    m_fields.clear();
    m_images.clear();
    m_imageStates.clear();
    m_shownField = -1;
    m_marks.Reset();
    DropProposals();
    // Placed quietly: a fresh field for a restart needs no warning if it does not fit.
    if (HasImage() && IsCalibration(UmPerPixel()))
        PlacePattern(FreshSeed(), true);
    RestateStatus();
}

// ---------------------------------------------------------------------------
// Placing patterns

bool TCountingSession::PlacePattern(std::uint64_t seed, bool quietly, bool exactSeed)
{
    // Refusals that do not reach `forget` leave any pattern already placed, and its marks, as they
    // were.
    auto refuse = [this, quietly](const QString &text) {
        SetStatus(text);
        if (!quietly)
            Say(TSessionMessageKind::Warning, text);
        return false;
    };
    if (!HasImage())
        return refuse(QStringLiteral("Open an image first."));
    if (!IsCalibration(UmPerPixel()))
        return refuse(QStringLiteral("Calibrate the image first: type its micrometres per pixel, or measure its "
                                     "scale bar and type the bar's length."));
    const double pixels = PatternPixels();
    // Written as !(pixels > 0) so that NaN is refused along with zero and negative lengths.
    if (!(pixels > 0))
        return refuse(QStringLiteral("There is no test line to lay on the image: start a measurement with New."));
    // Only the failures where no field can be placed drop the pattern, its marks and its
    // proposals.
    const auto forget = [this] {
        m_hasPattern = false;
        m_marks.Reset();
        DropProposals();
    };
    TTestPattern pattern;
    std::uint64_t placedSeed = seed;
    TPlacement placed = TPlacement::DoesNotFit;
    if (exactSeed) {
        // A seed written down means its own field and no other: placed from
        // the seed alone, and refused rather than moved when it lands on a
        // field already counted.
        if (PatternFromSeed(m_kind, pixels, QSizeF(m_image.Size), seed, &pattern))
            placed = KeepsClear(PatternBounds(pattern), FieldBoundsOnOpenImage()) ? TPlacement::Placed
                                                                                  : TPlacement::NoRoom;
        // NoRoom here means the pattern was built but touches a counted field. When
        // PatternFromSeed fails, placed stays DoesNotFit and is handled below.
        if (placed == TPlacement::NoRoom)
            return refuse(QStringLiteral("The field of seed %1 overlaps or touches a field already counted on this "
                                         "image; it cannot be counted again.")
                              .arg(seed));
        if (placed == TPlacement::Placed && !KeepsClear(PatternBounds(pattern), m_annotations + Exclusions()))
            return refuse(QStringLiteral("The field of seed %1 lies on an annotation or an excluded area of this "
                                         "image; nothing there is counted.")
                              .arg(seed));
    } else {
        // PlaceField reports the seed it actually used in placedSeed, and that seed is the one
        // stored for the field.
        placed = PlaceField(m_kind, pixels, QSizeF(m_image.Size), seed, AvoidOnOpenImage(), &pattern, &placedSeed);
        if (placed == TPlacement::NoRoom) {
            forget();
            return refuse(NoRoomMessage() + QLatin1Char('.'));
        }
    }
    // Reached from either path when the pattern is too large for the image.
    if (placed == TPlacement::DoesNotFit) {
        forget();
        // The sentence names the length and the magnification: once either
        // changes it is said anew, whether the pattern then fits or not.
        const QString text = PatternSentence();
        // Tied to PatternFigures, so a later change of measurement, image or placement restates
        // it.
        SetStatus(text, [this] { return PatternFigures(); }, [this] { return PatternSentence(); });
        if (!quietly)
            Say(TSessionMessageKind::Warning, text);
        return false;
    }
    // Success starts a clean field: no marks, no proposals, and the counting field shown.
    m_pattern = pattern;
    m_seed = placedSeed;
    m_hasPattern = true;
    m_marks.Reset();
    DropProposals();
    m_shownField = -1;
    return true;
}

bool TCountingSession::PlaceWithSeed(std::uint64_t seed)
{
    // The question comes before placing, since placing resets the marks.
    if (!MayDropMarks(QStringLiteral("Place the pattern again")))
        return false;
    // Not quiet, and the exact seed is used: a refusal is both shown and told.
    return PlacePattern(seed, false, true);
}

bool TCountingSession::PlaceNew()
{
    if (!MayDropMarks(QStringLiteral("Place the pattern again")))
        return false;
    return PlacePattern(FreshSeed(), false);
}

bool TCountingSession::SetPatternKind(TPatternKind kind)
{
    // Choosing the current kind again asks nothing and changes nothing.
    if (kind == m_kind)
        return true;
    if (!MayDropMarks(QStringLiteral("Change the pattern")))
        return false;
    // The kind changes even when the new pattern then does not fit; the refusal is told.
    m_kind = kind;
    if (HasImage() && IsCalibration(UmPerPixel()))
        PlacePattern(m_hasPattern ? m_seed : FreshSeed(), false);
    return true;
}

// ---------------------------------------------------------------------------
// Calibration

TCalibrationSource TCountingSession::CalibrationSource() const
{
    // Unknown when no image is open or the image was never calibrated.
    return HasImage() ? m_calibrationSources.value(m_image.FileName, TCalibrationSource::Unknown)
                      : TCalibrationSource::Unknown;
}

bool TCountingSession::SetCalibration(double umPerPixel, TCalibrationSource source)
{
    if (!HasImage()) {
        Say(TSessionMessageKind::Information, QStringLiteral("Open an image before calibrating it."));
        return false;
    }
    if (!IsCalibration(umPerPixel)) {
        Say(TSessionMessageKind::Error, QStringLiteral("The calibration must be a positive number of micrometres per pixel."));
        return false;
    }
    const int image = OpenImageIndex();
    // Once a field is counted on the image, its calibration is fixed at the value stored with that
    // image.
    if (image >= 0 && m_images[image].UmPerPixel != umPerPixel) {
        Say(TSessionMessageKind::Error,
            QStringLiteral("Fields were counted on this image at %1; its calibration cannot change now.")
                .arg(CalibrationText(m_images[image].UmPerPixel)));
        return false;
    }
    // Reached with image >= 0 only when the value equals the stored one. The source is updated
    // only while no field is counted on the image.
    if (umPerPixel == UmPerPixel()) {
        // The same value confirmed another way is not a new calibration.
        if (image < 0)
            m_calibrationSources.insert(m_image.FileName, source);
        return true;
    }
    if (!MayDropMarks(QStringLiteral("Change the calibration")))
        return false;
    // Stored by file name, and the pattern is placed again at the new scale, keeping its seed when
    // one is placed. A refusal from PlacePattern replaces the "Calibrated" status.
    m_calibrations.insert(m_image.FileName, umPerPixel);
    m_calibrationSources.insert(m_image.FileName, source);
    SetStatus(QStringLiteral("Calibrated: %1.").arg(CalibrationText(umPerPixel)));
    PlacePattern(m_hasPattern ? m_seed : FreshSeed(), false);
    return true;
}

bool TCountingSession::AcceptOfferedCalibration()
{
    // m_offered is empty when the image was calibrated before loading or its file states nothing
    // usable.
    if (!IsCalibration(m_offered.UmPerPixel)) {
        Say(TSessionMessageKind::Information, QStringLiteral("The image's file states no pixel size to take."));
        return false;
    }
    return SetCalibration(m_offered.UmPerPixel, TCalibrationSource::File);
}

bool TCountingSession::CalibrateFromLine(const QLineF &line, double micrometres)
{
    const double um = UmPerPixelFromLine(line, micrometres);
    // A result of 0 is read as an unusable line or length.
    if (um == 0) {
        Say(TSessionMessageKind::Error, QStringLiteral("Drag a line along the scale bar first, then type the bar's "
                                                       "length as a positive number of micrometres."));
        return false;
    }
    return SetCalibration(um, TCalibrationSource::ScaleBar);
}

// ---------------------------------------------------------------------------
// Counting

bool TCountingSession::ClickAt(QPointF imagePos, double weight, double zoom)
{
    if (!HasImage())
        return false;
    // Refusals are checked in order: a shown field, no calibration, no pattern.
    if (m_shownField >= 0) {
        SetStatus(QStringLiteral("Field %1 is shown; select \"Counting\" in the list to count on.")
                      .arg(m_fields[m_shownField].Row));
        return false;
    }
    if (!IsCalibration(UmPerPixel())) {
        Say(TSessionMessageKind::Information,
            QStringLiteral("Calibrate the image before counting: type its micrometres per pixel, or measure its scale "
                           "bar and type the bar's length."));
        return false;
    }
    if (!m_hasPattern) {
        SetStatus(QStringLiteral("Nothing placed: there is no test pattern on the image."));
        return false;
    }
    // A click on a proposal only turns it off or on; no mark is placed.
    if (ToggleProposalAt(imagePos, zoom))
        return false;
    if (IsAreaPattern(m_pattern.Kind)) {
        // A grain is marked where it is, inside the area; nothing snaps.
        if (weight == 1.5) {
            SetStatus(QStringLiteral("Nothing placed: a test area counts grains, 1 inside or \u00BD cut by its "
                                     "outline; a triple point is no grain."));
            return false;
        }
        if (!AcceptsMark(m_pattern, imagePos, weight)) {
            SetStatus(QStringLiteral("Nothing placed: mark a grain inside the test area; a grain its outline cuts "
                                     "on its part inside."));
            return false;
        }
        // An area mark stays where it was clicked, unlike intercepts, which snap onto the line.
        m_marks.Add({imagePos, weight});
        SetFieldStatus(QStringLiteral("Grain %1 marked; the field's total is %2.")
                           .arg(Weighted(weight), Total(m_marks.Total())));
        return true;
    }
    const TSnap snap = NearestOnPattern(m_pattern, imagePos);
    // The snap distance is in image pixels, so it is scaled to screen pixels: 4 image pixels at
    // zoom 2.5 is 10 screen pixels, and that is compared with SnapPixels.
    const double screen = snap.Distance * zoom;
    if (screen > SnapPixels) {
        SetStatus(QStringLiteral("Nothing placed: the click was %1 screen pixels from the pattern; a mark needs %2 or "
                                 "fewer.")
                      .arg(std::lround(screen))
                      .arg(SnapPixels));
        return false;
    }
    // A weight outside the accepted mark weights counts as a whole crossing.
    if (!IsMarkWeight(weight))
        weight = 1;
    m_marks.Add({snap.Point, weight});
    SetFieldStatus(QStringLiteral("Mark %1 placed; the field's total is %2.").arg(Weighted(weight), Total(m_marks.Total())));
    return true;
}

bool TCountingSession::RemoveMarkAt(QPointF imagePos, double zoom)
{
    if (m_shownField >= 0)
        return false;
    // SnapPixels / zoom turns the screen reach into image pixels, so the reach on screen is the
    // same at every zoom.
    const int index = m_marks.MarkNear(imagePos, SnapPixels / zoom);
    if (index < 0) {
        SetStatus(QStringLiteral("No mark there to remove."));
        return false;
    }
    m_marks.RemoveAt(index);
    SetFieldStatus(QStringLiteral("Mark removed; the field's total is %1.").arg(Total(m_marks.Total())));
    return true;
}

bool TCountingSession::RemoveLastMark()
{
    // Marks of a shown field cannot be removed; RemoveLast fails on an empty field.
    if (m_shownField >= 0 || !m_marks.RemoveLast())
        return false;
    SetFieldStatus(QStringLiteral("Last mark removed; the field's total is %1.").arg(Total(m_marks.Total())));
    return true;
}

bool TCountingSession::Undo()
{
    // Undo and Redo act on the counting field, so it is shown again in place of any counted field.
    if (!m_marks.Undo())
        return false;
    m_shownField = -1;
    SetFieldStatus(QStringLiteral("Undone; the field's total is %1.").arg(Total(m_marks.Total())));
    return true;
}

bool TCountingSession::Redo()
{
    if (!m_marks.Redo())
        return false;
    m_shownField = -1;
    SetFieldStatus(QStringLiteral("Redone; the field's total is %1.").arg(Total(m_marks.Total())));
    return true;
}

bool TCountingSession::Next(const TCountSink &sink)
{
    // Next always returns to the counting field, even when nothing is entered.
    m_shownField = -1;
    if (!m_hasPattern) {
        Say(TSessionMessageKind::Information,
            QStringLiteral("There is no field to enter: open an image, calibrate it and count on its pattern."));
        return false;
    }
    // Proposals are never handed out unseen: the first Enter makes them
    // marks, which the operator sees counted before the next one enters.
    if (AcceptProposals())
        return false;
    const double total = m_marks.Total();
    // The sink gives the grid row that took the count. 0 means refused, and a negative value (or
    // no sink) leaves the row to this code.
    int row = sink ? sink(total) : -1;
    if (row == 0) {
        SetStatus(QStringLiteral("The count grid did not take the count; the field stays for counting on."));
        return false;
    }
    if (row < 0) {
        // The next row after the highest used one: with rows 1 and 3 counted, row 4. It is capped
        // at MaxFieldRow, so past that the cap row itself is used and replaces its field below.
        row = 1;
        for (const TField &field : m_fields)
            row = std::max(row, field.Row + 1);
        row = std::min(row, MaxFieldRow);
    }
    int image = OpenImageIndex();
    if (image < 0) {
        // An image joins m_images with its first field, carrying its calibration and source; its
        // size and modified time are kept for the later hash.
        m_images.append({m_image.FileName, QByteArray(), m_image.Size, UmPerPixel(), CalibrationSource()});
        m_imageStates.append({m_image.FileSize, m_image.Modified});
        image = static_cast<int>(m_images.size()) - 1;
    }
    TField field;
    field.Row = row;
    field.Image = image;
    field.Seed = m_seed;
    field.Pattern = m_pattern;
    field.Marks = m_marks.Marks();
    // A row counted again replaces the field that gave it before.
    const auto same = std::find_if(m_fields.begin(), m_fields.end(), [row](const TField &f) { return f.Row == row; });
    // Row numbers stay unique in m_fields.
    if (same != m_fields.end())
        *same = field;
    else
        m_fields.append(field);
    m_marks.Reset();
    m_hasPattern = false;
    const QString entered = QStringLiteral("Row %1 took %2.").arg(row).arg(Total(total));
    // The next field's pattern goes on this image, away from its fields; a
    // refusal is told and follows the row in the status.
    QString refused;
    // Status is swapped for a capture, so that a refusal from PlacePattern does not replace the
    // entered message; it is appended to it instead. Tell warnings still go out, since placing is
    // not quiet.
    const TStatusHook status = Status;
    Status = [&refused](const QString &text) { refused = text; };
    const bool placed = PlacePattern(FreshSeed(), false);
    // Restored before the final SetStatus, so that the combined text reaches the real hook.
    Status = status;
    SetStatus(placed ? entered : entered + QLatin1Char(' ') + refused);
    return true;
}

// ---------------------------------------------------------------------------
// Suggested crossings

double TCountingSession::ProposedTotal() const
{
    double total = 0;
    for (int i = 0; i < m_proposals.size(); ++i)
        if (!m_proposalOff[i])
            total += m_proposals[i].Weight;
    return total;
}

bool TCountingSession::Suggest(const TSuggestOptions &options, double zoom)
{
    if (m_shownField >= 0) {
        SetStatus(QStringLiteral("Field %1 is shown; select \"Counting\" in the list to suggest on the field being "
                                 "counted.")
                      .arg(m_fields[m_shownField].Row));
        return false;
    }
    if (!m_hasPattern) {
        SetStatus(QStringLiteral("Nothing to suggest on: open an image and calibrate it, so that a test pattern lies "
                                 "on it."));
        return false;
    }
    const TSuggestFunctions *functions = SuggestFunctions();
    if (!functions) {
        SetStatus(QStringLiteral("Nothing suggested: count the field by hand."));
        return false;
    }
    // A test area gets grain suggestions instead of boundary crossings.
    if (IsAreaPattern(m_pattern.Kind))
        return SuggestGrainsOnField(*functions, options, zoom);
    const QVector<TMark> found = functions->SuggestIntercepts(BoundaryMap(options), m_pattern);
    // Remembered so that ExclusionsChanged can run the same suggestion again.
    m_suggestedWith = options;
    m_suggestedZoom = zoom;
    // A crossing already marked by hand is not offered a second time.
    const double near = std::max(3.0, SnapPixels / 2 / zoom);
    m_proposals.clear();
    for (const TMark &mark : found)
        if (m_marks.MarkNear(mark.Pos, near) < 0)
            m_proposals.append(mark);
    // Every new proposal starts turned on.
    m_proposalOff = QVector<bool>(m_proposals.size(), false);
    m_suggested = true;
    // An empty result separates "nothing found" from "all found already marked".
    if (m_proposals.isEmpty())
        SetStatus(found.isEmpty() ? QStringLiteral("No boundary crossings found along the pattern.")
                                  : QStringLiteral("Every crossing found is marked already."));
    else
        SetFieldStatus(QStringLiteral("%1 proposed (hollow marks): Enter accepts them, a click turns one off or on, "
                                      "Esc drops them.")
                           .arg(Total(ProposedTotal())));
    // True only when something is proposed.
    return !m_proposals.isEmpty();
}

bool TCountingSession::SuggestGrainsOnField(const TSuggestFunctions &functions, const TSuggestOptions &options,
                                            double zoom)
{
    // A grain already marked by hand is not offered a second time.
    QVector<QPointF> marked;
    for (const TMark &mark : m_marks.Marks())
        marked.append(mark.Pos);
    // Marked positions go to SuggestGrains, which leaves out grains already marked. LeftOut holds
    // grains it skipped for touching an annotation or an excluded area.
    const TAreaSuggestion found = functions.SuggestGrains(BoundaryMap(options), m_pattern, marked);
    m_suggestedWith = options;
    m_suggestedZoom = zoom;
    m_proposals = found.Marks;
    m_proposalOff = QVector<bool>(m_proposals.size(), false);
    m_suggested = true;
    QString leftOut;
    if (!found.LeftOut.isEmpty()) {
        QStringList where;
        for (const QPointF &p : found.LeftOut)
            where.append(QStringLiteral("(%1, %2)").arg(std::lround(p.x())).arg(std::lround(p.y())));
        // Number, verb and pronoun follow the count: "1 grain ... is ... it" or "2 grains ... are
        // ... them".
        leftOut = QStringLiteral(" %1 touching an annotation or excluded area %2 left out, at %3: count %4 by hand.")
                      .arg(found.LeftOut.size() == 1 ? QStringLiteral("1 grain")
                                                     : QStringLiteral("%1 grains").arg(found.LeftOut.size()),
                           found.LeftOut.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                           where.join(QStringLiteral(", ")),
                           found.LeftOut.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    if (m_proposals.isEmpty())
        SetStatus((found.Marks.isEmpty() ? QStringLiteral("No grains found in the test area.")
                                         : QStringLiteral("Every grain found is marked already."))
                  + leftOut);
    else
        SetFieldStatus(QStringLiteral("%1 proposed (hollow marks): Enter accepts them, a click turns one off or on, "
                                      "Esc drops them.")
                           .arg(Total(ProposedTotal()))
                       + leftOut);
    return !m_proposals.isEmpty();
}

bool TCountingSession::AcceptProposals()
{
    // Without proposals this is a no-op, and Next goes on to hand the count over.
    if (m_proposals.isEmpty())
        return false;
    int accepted = 0;
    for (int i = 0; i < m_proposals.size(); ++i) {
        // Only proposals left on become marks; the rest are discarded with them.
        if (!m_proposalOff[i]) {
            m_marks.Add(m_proposals[i]);
            ++accepted;
        }
    }
    DropProposals();
    SetFieldStatus(QStringLiteral("%1 proposals accepted; the field's total is %2. Enter again hands it to the grid.")
                  .arg(accepted)
                  .arg(Total(m_marks.Total())));
    // True whenever proposals existed, even if all were off, so the Enter that accepts them never
    // also enters the field.
    return true;
}

void TCountingSession::DropProposals()
{
    m_proposals.clear();
    m_proposalOff.clear();
    m_suggested = false;
    // Restates because the proposed figure in the field key has just changed.
    RestateStatus();
}

bool TCountingSession::ToggleProposalAt(QPointF imagePos, double zoom)
{
    // Within a hollow mark's reach on screen, the nearest proposal.
    const double within = (MarkSize / 2 + 2) / zoom;
    int nearest = -1;
    double best = within;
    for (int i = 0; i < m_proposals.size(); ++i) {
        const double d = QLineF(imagePos, m_proposals[i].Pos).length();
        // With <= an equally near later proposal wins the tie.
        if (d <= best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < 0)
        return false;
    m_proposalOff[nearest] = !m_proposalOff[nearest];
    SetFieldStatus(QStringLiteral("Proposal %1 turned %2; %3 proposed.")
                  .arg(Weighted(m_proposals[nearest].Weight),
                       m_proposalOff[nearest] ? QStringLiteral("off") : QStringLiteral("on"),
                       Total(ProposedTotal())));
    return true;
}

TSuggestOptions TCountingSession::SuggestOptions() const
{
    // Default options when no image is open or none were set for it.
    return HasImage() ? m_suggestOptions.value(m_image.FileName) : TSuggestOptions();
}

bool TCountingSession::SetSuggestOptions(const TSuggestOptions &options)
{
    // The range test also refuses a NaN sensitivity.
    if (!HasImage() || !(options.Sensitivity >= 0 && options.Sensitivity <= 1))
        return false;
    // Default options remove the image's entry, keeping the table to real settings.
    KeepUnlessDefault(m_suggestOptions, m_image.FileName, options);
    return true;
}

// ---------------------------------------------------------------------------
// The boundary map and the excluded areas

const TBoundaryMap &TCountingSession::BoundaryMap(const TSuggestOptions &options)
{
    // Without the module the cache is emptied, so a later build of the map starts afresh.
    const TSuggestFunctions *functions = HasImage() ? SuggestFunctions() : nullptr;
    if (!functions) {
        m_map = TBoundaryMap();
        return m_map;
    }
    const TSuggestOptions &made = m_map.Options();
    // Only BrightBoundaries and Sensitivity decide a rebuild. The image is not part of the key:
    // LoadImage empties the cache instead.
    if (m_map.IsNull() || made.BrightBoundaries != options.BrightBoundaries
        || made.Sensitivity != options.Sensitivity) {
        // The picture on screen is what is read: for a 16-bit file that is
        // its 8-bit stretch, which keeps every boundary the operator sees.
        m_map = functions->MakeMap(m_image.Display, options);
        // A new map takes the current exclusions; later changes reach it through SetExclusions
        // with no rebuild.
        m_map.SetExclusions(Exclusions());
        // m_mapsMade counts builds; m_mapRevision also rises when exclusions or the image change,
        // marking drawings of the map as stale.
        ++m_mapsMade;
        ++m_mapRevision;
    }
    return m_map;
}

QImage TCountingSession::BoundaryPicture(const TSuggestOptions &options)
{
    const TBoundaryMap &map = BoundaryMap(options);
    if (map.IsNull())
        return QImage();
    // The map exists, so the functions were had.
    return m_suggest->Functions()->BlackAndWhite(map);
}

QVector<QRectF> TCountingSession::Exclusions() const
{
    // Per image, by file name; empty when no image is open.
    return HasImage() ? m_exclusions.value(m_image.FileName) : QVector<QRectF>();
}

bool TCountingSession::AddExclusion(const QRectF &rect)
{
    if (!HasImage())
        return false;
    // normalized() accepts a drag in any direction, and the rectangle is clipped to the image. A
    // drag from (-10, 5) to (2, 40) clips to 2 pixels wide and is refused below.
    const QRectF clipped = rect.normalized().intersected(QRectF(QPointF(0, 0), QSizeF(m_image.Size)));
    // A slip of the mouse is not an area.
    if (clipped.width() < 3 || clipped.height() < 3) {
        SetStatus(QStringLiteral("Nothing excluded: drag a rectangle at least 3 image pixels wide and high."));
        return false;
    }
    // operator[] creates the image's list on first use.
    QVector<QRectF> &rects = m_exclusions[m_image.FileName];
    // MaxExclusions is the most a fields file keeps per image.
    if (rects.size() >= MaxExclusions) {
        Say(TSessionMessageKind::Warning,
            QStringLiteral("This image has %1 excluded areas, as many as a fields file keeps; remove one first.")
                .arg(MaxExclusions));
        return false;
    }
    rects.append(clipped);
    // Updates the map and may move or suggest again before the status is set.
    ExclusionsChanged();
    SetStatus(QStringLiteral("Area excluded (%1 \u00D7 %2 pixels): nothing in it is suggested or counted on.")
                  .arg(std::lround(clipped.width()))
                  .arg(std::lround(clipped.height())));
    return true;
}

bool TCountingSession::RemoveExclusionAt(QPointF imagePos)
{
    if (!HasImage())
        return false;
    QVector<QRectF> &rects = m_exclusions[m_image.FileName];
    // Searched from the newest rectangle, so where several overlap the last one added goes first.
    for (qsizetype i = rects.size() - 1; i >= 0; --i) {
        if (rects[i].contains(imagePos)) {
            rects.removeAt(i);
            // An emptied list leaves the table, as KeepUnlessDefault would.
            if (rects.isEmpty())
                m_exclusions.remove(m_image.FileName);
            ExclusionsChanged();
            SetStatus(QStringLiteral("Excluded area removed."));
            return true;
        }
    }
    SetStatus(QStringLiteral("No excluded area there to remove."));
    return false;
}

void TCountingSession::ExclusionsChanged()
{
    // The map keeps its pixels; only its excluded rectangles change.
    if (!m_map.IsNull())
        m_map.SetExclusions(Exclusions());
    ++m_mapRevision;
    // A field not yet counted moves off an area just excluded; one with
    // marks stays, as its marks were counted there.
    if (m_hasPattern && m_shownField < 0 && m_marks.Marks().isEmpty()
        && !KeepsClear(PatternBounds(m_pattern), m_annotations + Exclusions())) {
        // Same seed, so PlaceField starts from the same field and moves it clear. Placing drops
        // the proposals, so there is nothing to suggest again.
        PlacePattern(m_seed, true);
        return;
    }
    // Proposals shown before the change are worked out again with the options and zoom they were
    // made with.
    if (m_suggested)
        Suggest(m_suggestedWith, m_suggestedZoom);
}

// ---------------------------------------------------------------------------
// The image and the fields file

bool TCountingSession::OpenImage(const QString &path)
{
    // Only this entry asks; LoadImage is also used after OpenFields and LocateImage have done
    // their own checks.
    if (!MayDropMarks(QStringLiteral("Open another image")))
        return false;
    return LoadImage(path);
}

bool TCountingSession::LoadImage(const QString &path)
{
    TMicrograph loaded;
    QString error;
    // A file that fails to load leaves the previous image and everything on it untouched.
    if (!LoadMicrograph(path, &loaded, &error)) {
        Say(TSessionMessageKind::Error, error);
        return false;
    }
    m_image = std::move(loaded);
    // An image calibrated before keeps its calibration; otherwise what its
    // file states is offered, never taken unasked.
    m_offered = m_calibrations.contains(m_image.FileName) ? TFileCalibration() : ReadFileCalibrationOf(m_image.FileName);
    // The cached map belongs to the previous image.
    m_map = TBoundaryMap();
    ++m_mapRevision;
    // Without the module nothing is known of the image's annotations; the
    // operator has been told so.
    const TSuggestFunctions *functions = SuggestFunctions();
    // Annotations are found once per load, on the displayed 8-bit picture, the same one the map is
    // made from.
    m_annotations = functions ? functions->FindAnnotations(m_image.Display) : QVector<QRectF>();
    m_marks.Reset();
    DropProposals();
    m_hasPattern = false;
    m_shownField = -1;
    // Anything still counted belongs to the previous image, so the counting state starts clean.
    SetStatus(QStringLiteral("%1: %2 \u00D7 %3 pixels%4.")
                  .arg(QFileInfo(m_image.FileName).fileName())
                  .arg(m_image.Size.width())
                  .arg(m_image.Size.height())
                  .arg(m_image.SixteenBit ? QStringLiteral(", 16 bits shown stretched") : QString()));
    // The offer is appended to the load status rather than replacing it.
    if (IsCalibration(m_offered.UmPerPixel))
        SetStatus(m_statusText + QStringLiteral(" The file states %1; Enter in the \u00B5m/px box takes it.")
                                     .arg(CalibrationText(m_offered.UmPerPixel)));
    else if (!m_offered.Problem.isEmpty())
        Say(TSessionMessageKind::Warning, QStringLiteral("The pixel size in \"%1\" is not offered as its "
                                                         "calibration: %2.")
                                              .arg(QFileInfo(m_image.FileName).fileName(), m_offered.Problem));
    // A pattern goes on only when the image is calibrated and the measurement has a positive true
    // length.
    if (IsCalibration(UmPerPixel()) && TrueLengthUm(m_testLineMm, m_magnification) > 0)
        PlacePattern(FreshSeed(), false);
    return true;
}

bool TCountingSession::FieldsFile(QByteArray *bytes)
{
    if (m_fields.isEmpty()) {
        Say(TSessionMessageKind::Information, QStringLiteral("There are no fields to save yet: a field is kept when "
                                                             "its count is entered with Next."));
        return false;
    }
    QString error;
    // Hashing comes first: a file changed since counting stops the save before anything is
    // written.
    if (!HashFieldImages(&error)) {
        Say(TSessionMessageKind::Error, QStringLiteral("Cannot save the fields: ") + error);
        return false;
    }
    QVector<TFieldImage> images = m_images;
    for (TFieldImage &image : images) {
        // Exclusions and suggest options are kept in their own tables and copied into the image
        // records only for writing.
        image.Exclusions = m_exclusions.value(image.FileName);
        image.SuggestOptions = m_suggestOptions.value(image.FileName);
    }
    *bytes = WriteFieldsFile({images, m_fields});
    return true;
}

bool TCountingSession::HashFieldImages(QString *error)
{
    // Each image is hashed once, when its fields are first saved or
    // reported; a file changed since it was counted on is refused.
    bool all = true;
    for (int i = 0; i < m_images.size(); ++i) {
        // Images hashed already are skipped, so each file is read once.
        if (!m_images[i].Sha256.isEmpty())
            continue;
        TMicrograph counted;
        counted.FileName = m_images[i].FileName;
        // The size and time recorded when the first field was counted are passed, so that
        // MicrographSha256 can refuse a file changed since.
        counted.FileSize = m_imageStates[i].FileSize;
        counted.Modified = m_imageStates[i].Modified;
        QByteArray hex;
        QString problem;
        if (!MicrographSha256(counted, &hex, &problem)) {
            // Only the first problem is reported. The loop goes on, so that every other image
            // still gets its hash stored.
            if (all)
                *error = problem;
            all = false;
            continue;
        }
        m_images[i].Sha256 = hex;
    }
    return all;
}

bool TCountingSession::OpenFields(const QString &path)
{
    TFieldsFile read;
    QString error;
    if (!LoadFieldsFile(path, &read, &error)) {
        Say(TSessionMessageKind::Error, error);
        return false;
    }
    // An image found beside the fields file or where it was must be the one
    // the fields were counted on.
    QVector<TImageState> states(read.Images.size());
    for (int i = 0; i < read.Images.size(); ++i) {
        TFieldImage &image = read.Images[i];
        QString found = image.FileName;
        // Tried first at its recorded path, then beside the fields file under the same file name.
        if (!QFileInfo(found).isFile())
            found = QFileInfo(path).dir().filePath(QFileInfo(image.FileName).fileName());
        // An image not found is skipped; its state stays default-constructed, with an invalid
        // modified time.
        if (!QFileInfo(found).isFile())
            continue;
        QByteArray hex;
        QString hashError;
        if (!FileSha256(found, &hex, &hashError)) {
            Say(TSessionMessageKind::Error, hashError);
            return false;
        }
        if (hex != image.Sha256) {
            Say(TSessionMessageKind::Error,
                QStringLiteral("Cannot open the fields file \"%1\": the image \"%2\" is not the one its fields were "
                               "counted on (its SHA-256 differs).")
                    .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(found)));
            return false;
        }
        // A found image is recorded under its absolute path and its present size and time.
        image.FileName = QFileInfo(found).absoluteFilePath();
        states[i] = {QFileInfo(found).size(), QFileInfo(found).lastModified()};
    }
    // Every check that can refuse the file runs before the question about marks, so a bad file
    // never costs the operator's marks.
    const QString mismatch = FieldsMismatch(read);
    if (!mismatch.isEmpty()) {
        Say(TSessionMessageKind::Error,
            QStringLiteral("Cannot open the fields file \"%1\": %2.").arg(QFileInfo(path).fileName(), mismatch));
        return false;
    }
    if (!MayDropMarks(QStringLiteral("Open the fields")))
        return false;
    m_images = read.Images;
    m_imageStates = states;
    m_fields = read.Fields;
    // Calibrations from the file are added to those already known. Exclusions and options replace
    // each image's entries, and a default value removes them.
    for (const TFieldImage &image : m_images) {
        if (IsCalibration(image.UmPerPixel)) {
            m_calibrations.insert(image.FileName, image.UmPerPixel);
            m_calibrationSources.insert(image.FileName, image.CalibrationSource);
        }
        KeepUnlessDefault(m_exclusions, image.FileName, image.Exclusions);
        KeepUnlessDefault(m_suggestOptions, image.FileName, image.SuggestOptions);
    }
    // A cached map keeps its pixels but takes the exclusions read for the open image.
    if (!m_map.IsNull())
        m_map.SetExclusions(Exclusions());
    ++m_mapRevision;
    m_shownField = -1;
    m_marks.Reset();
    DropProposals();
    m_hasPattern = false;
    m_missingImage = -1;
    // The fields come back on their image: the last field's, so that
    // counting goes on where it stopped.
    const int last = m_fields.isEmpty() ? -1 : m_fields.last().Image;
    // A valid modified time marks an image found above. An image that is already open is not
    // loaded again.
    if (last >= 0 && states[last].Modified.isValid()) {
        if (m_image.FileName != m_images[last].FileName)
            LoadImage(m_images[last].FileName);
    } else if (last >= 0) {
        // The last field's image was not found; MissingImage and LocateImage let the operator
        // point to it.
        m_missingImage = last;
    }
    // LoadImage may have placed a pattern already; one is placed here only when none is on the
    // image, for example when the image was open already.
    if (HasImage() && IsCalibration(UmPerPixel()) && TrueLengthUm(m_testLineMm, m_magnification) > 0
        && !m_hasPattern)
        PlacePattern(FreshSeed(), true);
    const QString name = QFileInfo(path).fileName();
    SetStatus(m_fields.size() == 1
                  ? QStringLiteral("Opened 1 field from \"%1\".").arg(name)
                  : QStringLiteral("Opened %1 fields from \"%2\".").arg(m_fields.size()).arg(name));
    return true;
}

QString TCountingSession::FieldsMismatch(const TFieldsFile &read) const
{
    // Every stored field is compared with the current measurement's true length or area.
    const double lineUm = TrueLengthUm(m_testLineMm, m_magnification);
    const double areaUm2 = TrueAreaUm2(m_testLineMm, m_magnification);
    for (const TField &field : read.Fields) {
        // All line kinds pass against each other; an area field must match the current kind
        // exactly.
        if (IsAreaPattern(field.Pattern.Kind) != IsAreaPattern(m_kind) || (IsAreaPattern(m_kind) && field.Pattern.Kind != m_kind))
            return QStringLiteral("the pattern of row %1 is a %2, but the measurement counts on a %3")
                .arg(field.Row)
                .arg(PatternKindName(field.Pattern.Kind),
                     IsAreaPattern(m_kind) ? PatternKindName(m_kind) : QStringLiteral("test line"));
        if (IsAreaPattern(m_kind)) {
            const double um = read.Images[field.Image].UmPerPixel;
            const double area = PatternArea(field.Pattern) * um * um;
            // Relative tolerance of 1e-6, absolute below 1: for 500 µm² that is 0.0005 µm².
            if (!(std::fabs(area - areaUm2) <= 1e-6 * std::max(1.0, areaUm2)))
                return QStringLiteral("the test area of row %1 is %2 \u00B5m\u00B2 at its calibration, but the "
                                      "measurement's is %3 \u00B5m\u00B2 on the specimen")
                    .arg(field.Row)
                    .arg(QLocale().toString(area, 'f', 0), QLocale().toString(areaUm2, 'f', 0));
        }
        // A hand-edited calibration would make the stored patterns mean
        // other lengths than the ones the counts were made on.
        const double um = PatternLength(field.Pattern) * read.Images[field.Image].UmPerPixel;
        // Checked for line patterns only, with the same tolerance; at 200 µm a difference above
        // 0.0002 µm refuses the file.
        if (!IsAreaPattern(m_kind) && !(std::fabs(um - lineUm) <= 1e-6 * std::max(1.0, lineUm)))
            return QStringLiteral("the pattern of row %1 is %2 \u00B5m long at its calibration, but the "
                                  "measurement's test line is %3 \u00B5m on the specimen")
                .arg(field.Row)
                .arg(QLocale().toString(um, 'f', 1), QLocale().toString(lineUm, 'f', 1));
        // Without a RowCount hook the grid is not compared.
        if (!RowCount)
            continue;
        double count = 0;
        const double total = MarksTotal(field.Marks);
        if (!RowCount(field.Row, &count))
            return QStringLiteral("its field of row %1 counts %2, but row %1 of the count grid is empty")
                .arg(field.Row)
                .arg(Total(total));
        // Compared exactly: marks totals and grid values are sums of halves.
        if (count != total)
            return QStringLiteral("its field of row %1 counts %2, but row %1 of the count grid holds %3")
                .arg(field.Row)
                .arg(Total(total), Total(count));
    }
    return QString();
}

QString TCountingSession::MissingImage() const
{
    // Empty unless OpenFields could not find the last field's image.
    return m_missingImage >= 0 ? m_images[m_missingImage].FileName : QString();
}

bool TCountingSession::LocateImage(const QString &path)
{
    if (m_missingImage < 0)
        return false;
    QByteArray hex;
    QString error;
    if (!FileSha256(path, &hex, &error)) {
        Say(TSessionMessageKind::Error, error);
        return false;
    }
    TFieldImage &image = m_images[m_missingImage];
    // Only the file with the recorded hash is accepted, whatever its name.
    if (hex != image.Sha256) {
        Say(TSessionMessageKind::Error, QStringLiteral("The image \"%1\" is not the one the fields were counted on "
                                                       "(its SHA-256 differs).")
                                            .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const QString found = QFileInfo(path).absoluteFilePath();
    // The calibration counted with is stored under the new name, and the image record keeps it.
    m_calibrations.insert(found, image.UmPerPixel);
    m_calibrationSources.insert(found, image.CalibrationSource);
    // What the fields file kept under the name the image had goes with it.
    if (found != image.FileName) {
        // Any entry already under the new name gives way to what was kept under the old one.
        m_exclusions.remove(found);
        m_suggestOptions.remove(found);
        if (m_exclusions.contains(image.FileName))
            m_exclusions.insert(found, m_exclusions.take(image.FileName));
        if (m_suggestOptions.contains(image.FileName))
            m_suggestOptions.insert(found, m_suggestOptions.take(image.FileName));
    }
    image.FileName = found;
    // The present size and time are recorded for the file at its new name.
    m_imageStates[m_missingImage] = {QFileInfo(found).size(), QFileInfo(found).lastModified()};
    m_missingImage = -1;
    // Loaded without asking: OpenFields has already asked about the marks.
    return LoadImage(found);
}
