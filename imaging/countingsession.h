#pragma once
// A counting session on micrographs, without a window: the images opened and
// their calibrations, the field being counted (its pattern, seed, marks and
// the proposed crossings) and the fields kept so far, each with the grid row
// that took its count.
//
// Its owner creates it and hands it to whoever works on it: the Micrograph
// window shows it and turns clicks and keys into its commands; the report
// commands save and restore its fields; tests drive it directly. It holds no
// widget and no process-wide state, and it never opens a message box itself.
// It answers through three hooks its owner sets:
//   - Status: the sentence for the status line after a command;
//   - Tell: a message the operator must notice (the window shows a box);
//   - Ask: a yes/no question, asked only before marks not yet entered would
//     be thrown away. Without an Ask hook the answer is no: nothing counted
//     is ever dropped unasked.
//
// Image coordinates throughout (see imaging/pattern.h). Commands that depend
// on how large the image is seen (snapping a click, finding a mark) take the
// zoom: screen pixels per image pixel.

#include "imaging/boundarymap.h"
#include "imaging/fields.h"
#include "imaging/filecalibration.h"
#include "imaging/micrograph.h"
#include "imaging/overlay.h"
#include "imaging/suggestoptions.h"

#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>

enum class TSessionMessageKind { Information, Warning, Error };

class TSuggestModule;
struct TSuggestFunctions;

class TCountingSession : public QObject
{
public:
    // The boundary map, the suggestions and the search for annotations come
    // from `suggest`, which belongs to the caller and must outlive the
    // session; it is first asked for them when an image is opened. Without
    // them (null, or a module that cannot be loaded) the operator is told
    // once and counts by hand.
    explicit TCountingSession(TSuggestModule *suggest, QObject *parent = nullptr);

    using TStatusHook = std::function<void(const QString &text)>;
    using TTellHook = std::function<void(TSessionMessageKind kind, const QString &text)>;
    using TAskHook = std::function<bool(const QString &question)>;
    // A fresh placement seed; the default draws from the system's generator.
    using TSeedSource = std::function<std::uint64_t()>;
    // Hands a field's total to the count grid and answers the row that took
    // it, 0 when the grid refused it, or a negative number when there is no
    // grid to tell (the field then takes the row after the last kept one).
    using TCountSink = std::function<int(double count)>;

    // The count the grid holds in a row (1 to 100); false when the row is
    // empty. Fields files are checked against it when set.
    using TRowCount = std::function<bool(int row, double *count)>;

    TStatusHook Status;
    TTellHook Tell;
    TAskHook Ask;
    TSeedSource NewSeed;
    TRowCount RowCount;

    // A click farther than this many screen pixels from the pattern places
    // nothing.
    static constexpr double SnapPixels = 12;

    // ---- The status line

    // The last sentence the session said. One that states a figure of the
    // session (the field's total, the proposed total, the pattern's length
    // and magnification) is said anew by RestateStatus once that figure has
    // changed by any other way, so the line never goes on stating an old
    // figure: "the field's total is 2.5" does not outlive an undo.
    QString StatusText() const { return m_statusText; }
    // Says the sentence anew when its figure changed; the session's commands
    // that change a figure without a sentence of their own call it, and a
    // window may call it after every command.
    void RestateStatus();

    // ---- The measurement

    // The test line in mm on the image and the magnification (for the test
    // areas of the planimetric method, SetPatternKind first: the size is then
    // the test area in mm² on the image). A changed size places the field
    // being counted again if it has no marks yet.
    void SetMeasurement(double testLineMm, double magnification);
    double TestLineMm() const { return m_testLineMm; }
    double Magnification() const { return m_magnification; }
    // Forgets every kept field and the current field's marks (New); the image
    // and its calibration stay, and a fresh pattern is laid.
    void ClearFields();

    // ---- The image and its calibration

    // Reads the image (asking first when marks would be lost); a refused
    // file is told and leaves everything as it was.
    bool OpenImage(const QString &path);
    bool HasImage() const { return !m_image.Display.isNull(); }
    const TMicrograph &Image() const { return m_image; }
    // The open image's calibration in µm per pixel, 0 when it has none.
    double UmPerPixel() const;
    // Calibrates the open image; refused (and told) when it is not a
    // positive number or when fields were already counted on this image at
    // another calibration.
    bool SetCalibration(double umPerPixel, TCalibrationSource source = TCalibrationSource::Typed);
    // Where the open image's calibration came from.
    TCalibrationSource CalibrationSource() const;
    // The pixel size the open image's file states, offered while the image
    // has no calibration yet (UmPerPixel 0 when there is none); the operator
    // takes it with AcceptOfferedCalibration or types another.
    const TFileCalibration &OfferedCalibration() const { return m_offered; }
    bool AcceptOfferedCalibration();
    // From a line along the scale bar (image pixels) and the bar's length.
    bool CalibrateFromLine(const QLineF &line, double micrometres);
    // The pattern's length in image pixels for this image, 0 when unknown.
    double PatternPixels() const;

    // ---- The field being counted

    TPatternKind PatternKind() const { return m_kind; }
    // Lays the current field again in this kind, keeping its seed; false
    // when the operator kept the marks instead.
    bool SetPatternKind(TPatternKind kind);
    // Places the current field's pattern from this seed alone, whatever
    // other fields exist (asking first when marks would be lost); refused
    // and told when it does not fit or overlaps or touches a kept field on
    // this image.
    bool PlaceWithSeed(std::uint64_t seed);
    // A new placement with a fresh seed, clear of the kept fields; told
    // when the image holds no more fields of this pattern.
    bool PlaceNew();
    bool HasPattern() const { return m_hasPattern; }
    const TTestPattern &CurrentPattern() const { return m_pattern; }
    std::uint64_t Seed() const { return m_seed; }

    // A click at an image point with its weight (1, 0.5 or 1.5): a
    // proposal within reach turns off or on, otherwise a mark snaps onto the
    // pattern. True when it placed a mark.
    bool ClickAt(QPointF imagePos, double weight, double zoom);
    bool RemoveMarkAt(QPointF imagePos, double zoom);
    bool RemoveLastMark();
    bool Undo();
    bool Redo();
    const TMarkEditor &Marks() const { return m_marks; }
    double CurrentTotal() const { return m_marks.Total(); }

    // Next: the field's total goes out through the sink, and the field is
    // kept under the row the sink answers; the next field is laid away from
    // the others. Proposals still shown are accepted first instead (the
    // operator sees them counted before they go out). False when nothing was
    // handed out or the grid refused it (the field then stays for counting
    // on).
    bool Next(const TCountSink &sink);

    // ---- Suggested crossings

    // Proposals for the field being counted from the image along its
    // pattern, leaving out any that lie on a mark already placed. False,
    // with the reason in the status, when there is no field to read.
    bool Suggest(const TSuggestOptions &options, double zoom);
    // The proposals still on become marks; the proposals go. False when
    // there were none.
    bool AcceptProposals();
    void DropProposals();
    // A proposal within reach of imagePos turns off or on again.
    bool ToggleProposalAt(QPointF imagePos, double zoom);
    bool HasProposals() const { return !m_proposals.isEmpty(); }
    // Suggest ran on this field and its answer still stands, even if it
    // found nothing: a changed choice then asks again.
    bool Suggested() const { return m_suggested; }
    const QVector<TMark> &Proposals() const { return m_proposals; }
    bool ProposalOn(int index) const { return !m_proposalOff.value(index, true); }
    // The weights of the proposals that are on.
    double ProposedTotal() const;

    // The open image's choices for Suggest and its map, kept per image like
    // its calibration and saved with its fields: an SEM image opened again
    // is read for bright boundaries without the operator asking. An image
    // never set has the defaults; without an image they cannot be set, and
    // neither can a sensitivity outside 0..1.
    TSuggestOptions SuggestOptions() const;
    bool SetSuggestOptions(const TSuggestOptions &options);

    // ---- The boundary map and the excluded areas

    // The open image's boundary map for these choices, which Suggest reads
    // and Show Boundaries draws. It costs a second or two on a large image,
    // so it is made on first need and made again only when the image or a
    // choice changes; a changed exclusion needs no new map. A null map when
    // no image is open.
    const TBoundaryMap &BoundaryMap(const TSuggestOptions &options);
    // The same map as white boundaries on black, the image's size, for a
    // view to draw; null when there is none.
    QImage BoundaryPicture(const TSuggestOptions &options);
    // How many maps this session has made, so that a test can see one map
    // serve many fields.
    int BoundaryMapsMade() const { return m_mapsMade; }
    // Counts every change to what the map shows (a new map, a changed
    // exclusion): a view that keeps a picture of the map redraws it when
    // this differs from the one it drew.
    int BoundaryMapRevision() const { return m_mapRevision; }

    // Annotations burned into the open image (scale bars, their labels, a
    // data strip), found when it opens; and the rectangles the operator
    // excluded on it. Neither is read by Suggest, and no field is placed on
    // them. Image pixels.
    const QVector<QRectF> &Annotations() const { return m_annotations; }
    QVector<QRectF> Exclusions() const;
    // Excludes a rectangle of the open image (clipped to it); refused when
    // it is smaller than a few pixels. The field being counted, when it
    // has no marks and now lies on an excluded area, is placed again.
    bool AddExclusion(const QRectF &rect);
    // Removes the operator's excluded rectangle under imagePos (the last
    // drawn, where several overlap).
    bool RemoveExclusionAt(QPointF imagePos);

    // ---- Kept fields

    const QVector<TField> &Fields() const { return m_fields; }
    const QVector<TFieldImage> &FieldImages() const { return m_images; }
    // Index of the open image among the field images, -1 if it has none.
    int OpenImageIndex() const;
    // A kept field to look at (index into Fields()), or -1 for the field
    // being counted. Counting waits while a kept field is shown.
    void ShowField(int index);
    int ShownField() const { return m_shownField; }
    // The total on show: the kept field's, or the one being counted.
    double ShownTotal() const;

    // What to draw on the open image: its kept fields and the field being
    // counted. On screen the shown field stands out and proposals are drawn;
    // for a picture only the field being counted stands out.
    QVector<TOverlayField> Overlay(bool forPicture) const;

    // ---- The fields file

    // The fields as the fields file keeps them, each image hashed the first
    // time; false (told) when there are none or an image changed since it
    // was counted on.
    bool FieldsFile(QByteArray *bytes);
    // Reads a fields file and takes its fields, after checking each image
    // found where it was or beside the file against its hash (asking first
    // when marks would be lost), and opens the image of its last field when
    // found. Refused (told, naming the file and the first problem, nothing
    // changed) when an image differs from its hash, when a field's pattern
    // is not the measurement's test line at the file's calibration, or when
    // a field's count is not the one the grid holds in its row.
    bool OpenFields(const QString &path);
    // Hashes each field image not hashed yet (the reports name the hash).
    // False, with the first problem in *error, when an image changed since it
    // was counted on; the others are hashed all the same.
    bool HashFieldImages(QString *error);
    // The file name of the last field's image when OpenFields did not find
    // it, empty otherwise: the window asks the operator for it.
    QString MissingImage() const;
    // The missing image found elsewhere: opened when its SHA-256 is the
    // one the fields were counted on, refused (told) otherwise.
    bool LocateImage(const QString &path);

private:
    struct TImageState
    {
        qint64 FileSize = 0;
        QDateTime Modified;
    };

    std::uint64_t FreshSeed() const;
    // A sentence that states no figure of the session.
    void SetStatus(const QString &text);
    // A sentence stating the figures `figures` reads now; `restate` makes
    // the sentence to say once they have changed.
    void SetStatus(const QString &text, std::function<QString()> figures, std::function<QString()> restate);
    // The field's totals, counted and proposed, and the sentence that
    // states them; the pattern's length on this image, and the sentence
    // that says whether it lies on it.
    QString FieldFigures() const;
    QString FieldSentence() const;
    void SetFieldStatus(const QString &text);
    QString PatternFigures() const;
    // The test line's length, or the test area's size, as the status says it.
    QString PatternSizeText() const;
    // Suggest on a test area: the grains inside it.
    bool SuggestGrainsOnField(const TSuggestFunctions &functions, const TSuggestOptions &options, double zoom);
    // The module's functions, or null after telling the operator once.
    const TSuggestFunctions *SuggestFunctions();
    QString PatternSentence() const;
    void Say(TSessionMessageKind kind, const QString &text);
    // True when there are no marks to lose or the operator agrees to lose
    // them for `action`.
    bool MayDropMarks(const QString &action);
    // A new field from this seed on, clear of the kept fields; with
    // exactSeed the field of this seed alone, refused when it is not clear.
    bool PlacePattern(std::uint64_t seed, bool quietly, bool exactSeed = false);
    QVector<QRectF> FieldBoundsOnOpenImage() const;
    // What a new field keeps clear of: the kept fields, the annotations and
    // the excluded rectangles.
    QVector<QRectF> AvoidOnOpenImage() const;
    void ExclusionsChanged();
    // The first reason the fields do not belong to this measurement, empty
    // when they do.
    QString FieldsMismatch(const TFieldsFile &read) const;
    // Loads an image after its marks were settled (no question asked).
    bool LoadImage(const QString &path);

    QString m_statusText;
    std::function<QString()> m_statedFigures;
    QString m_stated;
    std::function<QString()> m_restate;

    double m_testLineMm = 0;
    double m_magnification = 0;
    TMicrograph m_image;
    // Calibrations of every image opened in this session, by absolute path.
    QHash<QString, double> m_calibrations;
    QHash<QString, TCalibrationSource> m_calibrationSources;
    TFileCalibration m_offered;
    TPatternKind m_kind = TPatternKind::Circles;
    bool m_hasPattern = false;
    TTestPattern m_pattern;
    std::uint64_t m_seed = 0;
    TMarkEditor m_marks;
    QVector<TFieldImage> m_images;
    QVector<TImageState> m_imageStates;
    QVector<TField> m_fields;
    int m_shownField = -1;
    QVector<TMark> m_proposals;
    QVector<bool> m_proposalOff;
    bool m_suggested = false;
    // The choices and zoom the shown proposals were made with, to make them
    // again when an exclusion changes.
    TSuggestOptions m_suggestedWith;
    double m_suggestedZoom = 1;
    TSuggestModule *m_suggest;
    bool m_suggestMissingTold = false;
    TBoundaryMap m_map;
    int m_mapsMade = 0;
    int m_mapRevision = 0;
    QVector<QRectF> m_annotations;
    // Rectangles excluded by hand, by the image's absolute path, like the
    // calibrations: they belong to the image, not to a measurement.
    QHash<QString, QVector<QRectF>> m_exclusions;
    // The choices for Suggest, by the image's absolute path; an image with
    // the defaults has no entry.
    QHash<QString, TSuggestOptions> m_suggestOptions;
    // The field image OpenFields could not find, or -1.
    int m_missingImage = -1;
};
