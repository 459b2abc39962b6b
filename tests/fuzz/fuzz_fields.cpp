// The fields file reader over arbitrary bytes: it ends, a refusal leaves the
// caller's fields untouched and gives a reason, and whatever it accepts is
// consistent (rows unique and in range, patterns inside calibrated images,
// marks of a known weight on their pattern or inside their test area, each
// image's sensitivity from 0 to 1) and writes back to the same file.

#include "imaging/fields.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QByteArray>
#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TFieldsFile fields;
    fields.Images.append({QStringLiteral("sentinel"), QByteArray(64, 'a'), QSize(1, 1), 1});
    QString reason;
    if (!ReadFieldsFile(bytes, &fields, &reason)) {
        FUZZ_CHECK(!reason.isEmpty(), "a refusal gives its reason");
        FUZZ_CHECK(fields.Images.size() == 1 && fields.Images[0].FileName == QLatin1String("sentinel")
                       && fields.Fields.isEmpty(),
                   "a refusal changes nothing");
        return 0;
    }
    for (const TFieldImage &image : fields.Images)
        FUZZ_CHECK(image.SuggestOptions.Sensitivity >= 0 && image.SuggestOptions.Sensitivity <= 1,
                   "an image's sensitivity is from 0 to 1");
    QSet<int> rows;
    for (const TField &field : fields.Fields) {
        FUZZ_CHECK(field.Row >= 1 && field.Row <= MaxFieldRow && !rows.contains(field.Row), "rows unique, 1 to 100");
        rows.insert(field.Row);
        FUZZ_CHECK(field.Image >= 0 && field.Image < fields.Images.size(), "the field's image exists");
        const TFieldImage &image = fields.Images[field.Image];
        FUZZ_CHECK(IsCalibration(image.UmPerPixel), "a counted image is calibrated");
        const QRectF bounds = PatternBounds(field.Pattern);
        FUZZ_CHECK(bounds.left() >= -0.01 && bounds.top() >= -0.01 && bounds.right() <= image.Size.width() + 0.01
                       && bounds.bottom() <= image.Size.height() + 0.01,
                   "the pattern lies inside its image");
        FUZZ_CHECK(PatternLength(field.Pattern) > 0, "the pattern has a length");
        for (const TMark &mark : field.Marks) {
            FUZZ_CHECK(IsMarkWeight(mark.Weight), "a mark has a known weight");
            if (IsAreaPattern(field.Pattern.Kind))
                FUZZ_CHECK(AcceptsMark(field.Pattern, mark.Pos, mark.Weight), "a grain's mark lies inside its area");
            else
                FUZZ_CHECK(NearestOnPattern(field.Pattern, mark.Pos).Distance <= 0.01, "a mark lies on its pattern");
        }
    }
    const QByteArray again = WriteFieldsFile(fields);
    TFieldsFile reread;
    FUZZ_CHECK(ReadFieldsFile(again, &reread, &reason), "what was read writes back readably");
    FUZZ_CHECK(WriteFieldsFile(reread) == again, "and reads back to the same file");
    return 0;
}
