// What the micrograph core reads and writes: images of every kind we open
// and a table of files we must refuse, the 16-bit contrast stretch, the
// file's SHA-256, the fields file's round trip and its refusals, and the
// full-resolution picture.

#include "imaging/fields.h"
#include "imaging/micrograph.h"
#include "imaging/overlay.h"
#include "tests/imagingfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace imagingfixture;

namespace {

// Builds a valid fields file covering two calibrated images and one uncalibrated image (0 µm/px),
// one image with exclusions, all three pattern kinds, rows not in order, and the largest 64-bit
// seed. The refusal rows edit this file one entry at a time.
TFieldsFile SampleFields()
{
    TFieldsFile f;
    // The hashes are 64 lower-case characters, the form the reader accepts. The refusal rows vary
    // their length and case.
    f.Images.append({QStringLiteral("/data/a.tif"), QByteArray(64, 'a'), QSize(2000, 1500), 0.25});
    f.Images.append({QStringLiteral("/data/b \u00B5.png"), QByteArray(64, '0'), QSize(800, 600), 0.125});
    f.Images.append({QStringLiteral("/data/c.png"), QByteArray(64, 'f'), QSize(640, 480), 0});
    // Areas excluded by hand, one touching the image's far corner.
    f.Images[0].Exclusions = {QRectF(10.5, 20, 300, 40.25), QRectF(1900, 1400, 100, 100)};
    TField one;
    one.Row = 1;
    one.Image = 0;
    one.Seed = 18446744073709551615ull;
    PatternFromSeed(TPatternKind::Circles, 1000, QSizeF(2000, 1500), one.Seed, &one.Pattern);
    for (double w : {1.0, 0.5, 1.5, 1.0})
        one.Marks.append({NearestOnPattern(one.Pattern, QPointF(100 * w, 700)).Point, w});
    TField two;
    two.Row = 3;
    two.Image = 0;
    two.Seed = 7;
    PatternFromSeed(TPatternKind::Lines, 900, QSizeF(2000, 1500), two.Seed, &two.Pattern);
    two.Marks.append({NearestOnPattern(two.Pattern, QPointF(0, 0)).Point, 0.5});
    TField three;
    three.Row = 2;
    three.Image = 1;
    three.Seed = 0;
    PatternFromSeed(TPatternKind::Line, 700, QSizeF(800, 600), three.Seed, &three.Pattern);
    f.Fields = {one, two, three};
    return f;
}

QByteArray Mutated(const std::function<void(QJsonObject &)> &change)
{
    // Writes the sample, parses it back as a JSON object, applies one change and serialises it
    // again. Each bad file therefore differs from a valid one only by that change.
    QJsonObject root = QJsonDocument::fromJson(WriteFieldsFile(SampleFields())).object();
    change(root);
    return QJsonDocument(root).toJson();
}

// Changes one entry of field `index`.
std::function<void(QJsonObject &)> InField(int index, const QString &key, const QJsonValue &value)
{
    return [=](QJsonObject &root) {
        QJsonArray fields = root.value(QStringLiteral("fields")).toArray();
        QJsonObject field = fields[index].toObject();
        // An undefined value removes the key rather than storing it, which the "no count" row
        // relies on.
        if (value.isUndefined())
            field.remove(key);
        else
            field.insert(key, value);
        fields[index] = field;
        root.insert(QStringLiteral("fields"), fields);
    };
}

std::function<void(QJsonObject &)> InImage(int index, const QString &key, const QJsonValue &value)
{
    return [=](QJsonObject &root) {
        QJsonArray images = root.value(QStringLiteral("images")).toArray();
        QJsonObject image = images[index].toObject();
        image.insert(key, value);
        images[index] = image;
        root.insert(QStringLiteral("images"), images);
    };
}

// Compares every member, including exclusions and suggestion options, with exact double equality,
// so a round trip must reproduce each number exactly. Circles are compared by centre and radius
// one by one.
bool SameFields(const TFieldsFile &a, const TFieldsFile &b)
{
    if (a.Images.size() != b.Images.size() || a.Fields.size() != b.Fields.size())
        return false;
    for (int i = 0; i < a.Images.size(); ++i) {
        const TFieldImage &x = a.Images[i];
        const TFieldImage &y = b.Images[i];
        if (x.FileName != y.FileName || x.Sha256 != y.Sha256 || x.Size != y.Size || x.UmPerPixel != y.UmPerPixel
            || x.Exclusions != y.Exclusions || x.SuggestOptions != y.SuggestOptions)
            return false;
    }
    for (int i = 0; i < a.Fields.size(); ++i) {
        const TField &x = a.Fields[i];
        const TField &y = b.Fields[i];
        if (x.Row != y.Row || x.Image != y.Image || x.Seed != y.Seed || x.Pattern.Kind != y.Pattern.Kind
            || x.Pattern.Lines != y.Pattern.Lines || x.Marks.size() != y.Marks.size()
            || x.Pattern.Circles.size() != y.Pattern.Circles.size())
            return false;
        for (int c = 0; c < x.Pattern.Circles.size(); ++c)
            if (x.Pattern.Circles[c].Centre != y.Pattern.Circles[c].Centre
                || x.Pattern.Circles[c].Radius != y.Pattern.Circles[c].Radius)
                return false;
        for (int m = 0; m < x.Marks.size(); ++m)
            if (x.Marks[m].Pos != y.Marks[m].Pos || x.Marks[m].Weight != y.Marks[m].Weight)
                return false;
    }
    return true;
}

} // namespace

class TestImagingFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsImages_data();
    void readsImages();
    void refusesBadImages_data();
    void refusesBadImages();
    void stretchesSixteenBits();
    void halvesImages();
    void hashesTheFile();
    void fieldsRoundTrip();
    void suggestOptionsRoundTrip_data();
    void suggestOptionsRoundTrip();
    void refusesBadFieldsFiles_data();
    void refusesBadFieldsFiles();
    void refusesLargeFieldsFileUnread();
    void refusesPipeUnopened();
    void readsHandWrittenFieldsFile();
    void picture();
    void strokesLookAsQtDrawsThem_data();
    void strokesLookAsQtDrawsThem();
    void spritesFollowTheScale();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // One temporary directory is shared by every test, so file names must not clash between tests
    // that need both files.
    QTemporaryDir m_dir;
};

void TestImagingFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Returns an empty path if the file could not be opened or fully written. Callers check for that
// before loading.
QString TestImagingFiles::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestImagingFiles::readsImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sixteen");
    QTest::addColumn<QImage::Format>("display");
    const QImage rgb = Ramp(64, 48, QImage::Format_RGB32);
    const QImage grey = rgb.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("PNG grey") << "grey.png" << Encoded(grey, "png") << QSize(64, 48) << false << QImage::Format_Grayscale8;
    QTest::newRow("PNG colour") << "colour.png" << Encoded(rgb, "png") << QSize(64, 48) << false << QImage::Format_RGB32;
    // Sixteen-bit inputs are shown as 8-bit images, grey as Grayscale8 and colour as RGB32, with
    // SixteenBit recording the source depth.
    QTest::newRow("PNG 16-bit grey") << "grey16.png" << Encoded(grey.convertToFormat(QImage::Format_Grayscale16), "png")
                                     << QSize(64, 48) << true << QImage::Format_Grayscale8;
    QTest::newRow("JPEG colour") << "colour.jpg" << Encoded(rgb, "jpeg", 90) << QSize(64, 48) << false << QImage::Format_RGB32;
    QTest::newRow("BMP") << "colour.bmp" << Encoded(rgb, "bmp") << QSize(64, 48) << false << QImage::Format_RGB32;
    QTest::newRow("TIFF 8-bit grey") << "grey.tif" << Tiff({{30, 20, 8, 1, Grey8(30, 20, 77)}}) << QSize(30, 20) << false
                                     << QImage::Format_Grayscale8;
    QTest::newRow("TIFF 16-bit grey") << "grey16.tif" << Encoded(grey.convertToFormat(QImage::Format_Grayscale16), "tiff")
                                      << QSize(64, 48) << true << QImage::Format_Grayscale8;
    QTest::newRow("TIFF 16-bit colour") << "rgb16.tif" << Encoded(rgb.convertToFormat(QImage::Format_RGBX64), "tiff")
                                        << QSize(64, 48) << true << QImage::Format_RGB32;
    QTest::newRow("TIFF colour") << "colour.tif" << Encoded(rgb, "tiff") << QSize(64, 48) << false << QImage::Format_RGB32;
    QTest::newRow("TIFF, first of two pages")
        << "pages.tif" << Tiff({{30, 20, 8, 1, Grey8(30, 20, 77)}, {50, 40, 8, 1, Grey8(50, 40, 200)}}) << QSize(30, 20)
        << false << QImage::Format_Grayscale8;
    // The file is read by its content, so a PNG with a .jpg name still loads.
    QTest::newRow("PNG named .jpg") << "misnamed.jpg" << Encoded(grey, "png") << QSize(64, 48) << false
                                    << QImage::Format_Grayscale8;
}

void TestImagingFiles::readsImages()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(bool, sixteen);
    QFETCH(QImage::Format, display);
    const QString path = write(name, bytes);
    QVERIFY(!path.isEmpty());
    TMicrograph image;
    QString error;
    QVERIFY2(LoadMicrograph(path, &image, &error), qPrintable(error));
    QCOMPARE(image.Size, size);
    QCOMPARE(image.Display.size(), size);
    QCOMPARE(image.Display.format(), display);
    QCOMPARE(image.SixteenBit, sixteen);
    QCOMPARE(image.FileName, QFileInfo(path).absoluteFilePath());
    // The pages differ in size and grey level (77 against 200), so both Size and this pixel
    // confirm that the first page was read.
    if (name == QLatin1String("pages.tif"))
        QCOMPARE(qGray(image.Display.pixel(5, 5)), 77);
}

void TestImagingFiles::refusesBadImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray png = Encoded(Ramp(200, 150, QImage::Format_RGB32), "png");
    const QByteArray tiff = Tiff({{300, 200, 8, 1, Grey8(300, 200, 90)}});
    // Each reason is matched as a substring of the error, and the error must also quote the file
    // name.
    QTest::newRow("text") << "notes.png" << QByteArray("grain boundaries, not an image\n") << "not an image";
    QTest::newRow("empty") << "empty.tif" << QByteArray() << "the file is empty";
    QTest::newRow("PNG cut short") << "cut.png" << png.left(png.size() / 2) << "could not be decoded";
    const QByteArray jpeg = Encoded(Ramp(200, 150, QImage::Format_RGB32), "jpeg", 90);
    QTest::newRow("JPEG cut short") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "the file is cut short";
    QTest::newRow("TIFF cut short") << "cut.tif" << tiff.left(3000) << "could not be decoded";
    QTest::newRow("TIFF, unknown compression") << "packed.tif" << Tiff({{30, 20, 8, 7777, Grey8(30, 20, 1)}})
                                               << "could not be decoded";
    // Qt's BMP reader has a limit of its own at 16384 x 16384.
    QTest::newRow("BMP claims 20000 x 20000") << "huge.bmp" << BmpHeader(20000, 20000) << "could not be decoded";
    // 100000 × 3000 = 3 × 10⁸ and 70000 × 70000 = 4.9 × 10⁹, both over 268435456 = 2²⁸, so they
    // are refused by size before decoding.
    QTest::newRow("PNG claims 100000 x 3000") << "huge.png" << PngHeader(100000, 3000) << "more than the 268435456";
    QTest::newRow("TIFF claims 70000 x 70000") << "huge.tif" << Tiff({{70000, 70000, 8, 1, Grey8(4, 4, 1)}})
                                               << "more than the 268435456";
    // Within the pixel limit but not within the decoder's memory limit.
    QTest::newRow("TIFF 16-bit colour, 16000 x 16000")
        << "big64.tif" << Tiff({{16000, 16000, 16, 1, QByteArray(64, '\0')}}) << "could not be decoded";
}

void TestImagingFiles::refusesBadImages()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = write(name, bytes);
    QVERIFY(!path.isEmpty());
    TMicrograph image;
    // FileName is preset so the test can show that a failed load leaves the output unchanged.
    image.FileName = QStringLiteral("kept");
    QString error;
    QVERIFY(!LoadMicrograph(path, &image, &error));
    QVERIFY2(error.contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(image.FileName, QStringLiteral("kept"));
    QVERIFY(image.Display.isNull());
}

void TestImagingFiles::stretchesSixteenBits()
{
    // 1000 x 100 samples: a ramp from 10000 to 10999 with a few outliers at
    // both ends that the stretch must clip, not follow.
    QImage image(1000, 100, QImage::Format_Grayscale16);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = static_cast<quint16>(10000 + x);
    }
    // One 0 and one 65535 among 100000 samples are each 0.001 %, well inside the 0.1 % clipped at
    // each end.
    reinterpret_cast<quint16 *>(image.scanLine(0))[0] = 0;
    reinterpret_cast<quint16 *>(image.scanLine(99))[999] = 65535;
    const QImage shown = DisplayImage(image);
    QCOMPARE(shown.format(), QImage::Format_Grayscale8);
    const uchar *row = shown.constScanLine(50);
    // Row 50 is the plain ramp 10000 to 10999, so its ends map to 0 and 255, and its middle,
    // 10500, maps to about 128.
    QCOMPARE(int(row[0]), 0);     // the lowest 0.1 %
    QCOMPARE(int(row[999]), 255); // and the highest
    QVERIFY(row[1] <= 1 && row[998] >= 254);
    QVERIFY(std::abs(int(row[500]) - 128) <= 2);
    for (int x = 1; x < 1000; ++x)
        QVERIFY(row[x] >= row[x - 1]);
    // The stretch works in the buffer it is handed; a caller's own image
    // stays as it was.
    QCOMPARE(reinterpret_cast<const quint16 *>(image.constScanLine(50))[500], quint16(10500));

    // A flat image does not divide by zero.
    QImage flat(10, 10, QImage::Format_Grayscale16);
    // Filling with Qt::gray gives every sample the same value, so the low and high ends of the
    // stretch coincide.
    flat.fill(Qt::gray);
    QVERIFY(!DisplayImage(flat).isNull());

    QVector<std::uint64_t> histogram(65536, 0);
    histogram[100] = 1;
    histogram[200] = 998;
    histogram[300] = 1;
    // Of 1000 samples, one lies at 100, 998 at 200 and one at 300. Clipping one sample at each end
    // leaves only 200. High comes back as 201, one level above Low, so the range is not empty.
    const TStretch s = HistogramStretch(histogram);
    QCOMPARE(s.Low, 200);
    QCOMPARE(s.High, 201);
}

void TestImagingFiles::halvesImages()
{
    QImage grey(5, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            grey.scanLine(y)[x] = static_cast<uchar>(40 * x + 10 * y);
    const QImage half = HalfImage(grey);
    QCOMPARE(half.size(), QSize(3, 2));
    // Each output pixel is the rounded mean of a 2 × 2 block: (0 + 40 + 10 + 50 + 2) / 4 = 25.
    QCOMPARE(int(half.constScanLine(0)[0]), (0 + 40 + 10 + 50 + 2) / 4);
    // A 5 × 3 image halves to 3 × 2. Output (2, 1) covers only source (4, 2), so it is 40 × 4 + 10
    // × 2 = 180.
    QCOMPARE(int(half.constScanLine(1)[2]), 180); // the odd corner averages with itself
    QImage colour(4, 4, QImage::Format_RGB32);
    colour.fill(qRgb(10, 100, 200));
    const QImage halfColour = HalfImage(colour);
    QCOMPARE(halfColour.size(), QSize(2, 2));
    QCOMPARE(halfColour.pixel(1, 1), qRgb(10, 100, 200));
}

void TestImagingFiles::hashesTheFile()
{
    // The content is three plain bytes, not a real PNG; FileSha256 hashes whatever the file holds.
    // The expected value is the lower-case hex digest of those bytes.
    const QString path = write(QStringLiteral("abc.png"), QByteArray("abc"));
    QByteArray hex;
    QString error;
    QVERIFY(FileSha256(path, &hex, &error));
    QCOMPARE(hex, QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    const QString imagePath = write(QStringLiteral("hashed.png"), Encoded(Ramp(20, 20, QImage::Format_RGB32), "png"));
    TMicrograph image;
    QVERIFY(LoadMicrograph(imagePath, &image, &error));
    // MicrographSha256 hashes the file behind a loaded image. Rewriting it with a ramp one pixel
    // wider must make that call fail with a "has changed" error.
    QVERIFY(MicrographSha256(image, &hex, &error));
    QCOMPARE(hex.size(), 64);
    // Another picture under the same name is not the one on screen.
    write(QStringLiteral("hashed.png"), Encoded(Ramp(21, 20, QImage::Format_RGB32), "png"));
    QVERIFY(!MicrographSha256(image, &hex, &error));
    QVERIFY2(error.contains(QStringLiteral("\"hashed.png\" has changed")), qPrintable(error));
}

void TestImagingFiles::fieldsRoundTrip()
{
    const TFieldsFile written = SampleFields();
    const QByteArray bytes = WriteFieldsFile(written);
    TFieldsFile read;
    QString reason;
    QVERIFY2(ReadFieldsFile(bytes, &read, &reason), qPrintable(reason));
    QVERIFY(SameFields(written, read));
    // Images without excluded areas are written as before there were any,
    // and images whose suggestion options were never touched as before the
    // options were kept: to the byte.
    QCOMPARE(bytes.count("\"exclusions\""), 1);
    QFile before(QStringLiteral(VORB_FIELDS_CORPUS "/as-written"));
    QVERIFY(before.open(QIODevice::ReadOnly));
    QCOMPARE(bytes, before.readAll());
    QCOMPARE(read.Images[0].Exclusions.size(), 2);
    // The largest 64-bit seed must survive unchanged. The refusal rows show that seeds are written
    // as decimal text, not as JSON numbers.
    QCOMPARE(read.Fields[0].Seed, 18446744073709551615ull);
    QCOMPARE(MarksTotal(read.Fields[0].Marks), 4.0);
    // And through a file.
    const QString path = write(QStringLiteral("fields.json"), bytes);
    TFieldsFile loaded;
    QString error;
    QVERIFY2(LoadFieldsFile(path, &loaded, &error), qPrintable(error));
    QVERIFY(SameFields(written, loaded));
}

void TestImagingFiles::suggestOptionsRoundTrip_data()
{
    QTest::addColumn<bool>("bright");
    QTest::addColumn<double>("sensitivity");
    QTest::newRow("the defaults") << false << 0.5;
    QTest::newRow("bright boundaries") << true << 0.5;
    QTest::newRow("a keener sensitivity") << false << 0.73;
    QTest::newRow("bright at the least sensitivity") << true << 0.0;
    QTest::newRow("bright at the most sensitivity") << true << 1.0;
}

void TestImagingFiles::suggestOptionsRoundTrip()
{
    QFETCH(bool, bright);
    QFETCH(double, sensitivity);
    TFieldsFile written = SampleFields();
    written.Images[1].SuggestOptions.BrightBoundaries = bright;
    written.Images[1].SuggestOptions.Sensitivity = sensitivity;
    const QByteArray bytes = WriteFieldsFile(written);
    TFieldsFile read;
    QString reason;
    QVERIFY2(ReadFieldsFile(bytes, &read, &reason), qPrintable(reason));
    QVERIFY(SameFields(written, read));
    QCOMPARE(read.Images[1].SuggestOptions.BrightBoundaries, bright);
    QCOMPARE(read.Images[1].SuggestOptions.Sensitivity, sensitivity);
    // Only the image whose options differ from the defaults says so.
    const bool defaults = written.Images[1].SuggestOptions == TSuggestOptions();
    // The options are written only when they differ from the defaults, false and 0.5, as the first
    // data row shows.
    QCOMPARE(bytes.count("\"suggestOptions\""), defaults ? 0 : 1);
    QCOMPARE(read.Images[0].SuggestOptions, TSuggestOptions());
    QCOMPARE(read.Images[2].SuggestOptions, TSuggestOptions());
}

void TestImagingFiles::refusesBadFieldsFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = WriteFieldsFile(SampleFields());
    QTest::newRow("empty") << QByteArray() << "not a fields file";
    QTest::newRow("cut short") << good.left(good.size() / 2) << "not a fields file";
    QTest::newRow("a list") << QByteArray("[1, 2, 3]") << "not a fields file";
    QTest::newRow("another program's JSON") << QByteArray(R"({"format": "something else", "version": 1})")
                                            << "not a fields file";
    // Each row's reason is a substring of the reader's message, which names the offending field or
    // image counting from 1.
    QTest::newRow("a later version") << Mutated([](QJsonObject &r) { r.insert(QStringLiteral("version"), 2); })
                                     << "another format";
    QTest::newRow("unknown entry") << Mutated([](QJsonObject &r) { r.insert(QStringLiteral("extra"), 1); })
                                   << "unknown entry \"extra\"";
    QTest::newRow("no fields") << Mutated([](QJsonObject &r) { r.remove(QStringLiteral("fields")); }) << "has no \"fields\"";
    // Rows must be whole numbers from 1 to 100, and no two fields may share one. Field 2 is moved
    // onto field 1's row to test that.
    QTest::newRow("row 0") << Mutated(InField(0, QStringLiteral("row"), 0)) << "field 1's row is not a whole number from 1 to 100";
    QTest::newRow("row 101") << Mutated(InField(0, QStringLiteral("row"), 101)) << "from 1 to 100";
    QTest::newRow("row 1.5") << Mutated(InField(0, QStringLiteral("row"), 1.5)) << "from 1 to 100";
    QTest::newRow("row as text") << Mutated(InField(0, QStringLiteral("row"), QStringLiteral("1"))) << "field 1's row is not a number";
    QTest::newRow("two fields on one row") << Mutated(InField(1, QStringLiteral("row"), 1)) << "two fields give their count to row 1";
    // The sample has images 0 to 2, so 3 names no image. Image 2 has no calibration, and fields on
    // it are refused.
    QTest::newRow("no such image") << Mutated(InField(0, QStringLiteral("image"), 3)) << "field 1's image";
    QTest::newRow("uncalibrated image") << Mutated(InField(0, QStringLiteral("image"), 2)) << "not calibrated";
    QTest::newRow("unknown pattern") << Mutated(InField(0, QStringLiteral("pattern"), QStringLiteral("spiral")))
                                     << "not line, lines, circles, test circle or test rectangle";
    // Field 0 holds circles, so naming it "lines" leaves geometry that does not match its pattern.
    QTest::newRow("pattern and geometry disagree") << Mutated(InField(0, QStringLiteral("pattern"), QStringLiteral("lines")))
                                                   << "not four lines";
    // Seeds are read as decimal text only: a minus sign, 2⁶⁴ and a JSON number are each refused.
    QTest::newRow("negative seed") << Mutated(InField(0, QStringLiteral("seed"), QStringLiteral("-1"))) << "seed";
    QTest::newRow("seed past 64 bits") << Mutated(InField(0, QStringLiteral("seed"), QStringLiteral("18446744073709551616")))
                                       << "seed";
    QTest::newRow("seed as a number") << Mutated(InField(0, QStringLiteral("seed"), 5)) << "seed";
    // Radii of 10, 20 and 40 break the 1 : 2 : 3 rule. The next row keeps 10, 20 and 30, but at x
    // = 10 the outer ring reaches x = -20.
    QTest::newRow("circles not r, 2r, 3r")
        << Mutated(InField(0, QStringLiteral("circles"), QJsonArray{QJsonArray{1000, 750, 10}, QJsonArray{1000, 750, 20}, QJsonArray{1000, 750, 40}}))
        << "radii r, 2r and 3r";
    QTest::newRow("circles outside the image")
        << Mutated(InField(0, QStringLiteral("circles"), QJsonArray{QJsonArray{10, 750, 10}, QJsonArray{10, 750, 20}, QJsonArray{10, 750, 30}}))
        << "does not lie inside its image";
    // The last diagonal ends at x = 11 instead of 10, so the four lines no longer share one
    // square.
    QTest::newRow("four lines not one square")
        << Mutated(InField(1, QStringLiteral("lines"), QJsonArray{QJsonArray{0, 5, 10, 5}, QJsonArray{5, 0, 5, 10},
                                                                  QJsonArray{0, 0, 10, 10}, QJsonArray{0, 10, 11, 0}}))
        << "one square";
    QTest::newRow("a line with three numbers")
        << Mutated(InField(2, QStringLiteral("lines"), QJsonArray{QJsonArray{0, 5, 10}})) << "does not have 4 numbers";
    // A mark is [x, y, weight]. Weight 2 is outside 1/2, 1 and 1 1/2, and (1, 1) lies off field
    // 1's square.
    QTest::newRow("weight 2") << Mutated(InField(1, QStringLiteral("marks"), QJsonArray{QJsonArray{0, 0, 2}}))
                              << "weight is not 1/2, 1 or 1 1/2";
    QTest::newRow("mark off the pattern") << Mutated(InField(1, QStringLiteral("marks"), QJsonArray{QJsonArray{1, 1, 1}}))
                                          << "mark off its pattern";
    // The stored count must equal the marks' total, and it must be present.
    QTest::newRow("count not the marks' total") << Mutated(InField(0, QStringLiteral("count"), 5)) << "not the total of its marks";
    QTest::newRow("no count") << Mutated(InField(0, QStringLiteral("count"), QJsonValue::Undefined)) << "has no \"count\"";
    QTest::newRow("short hash") << Mutated(InImage(0, QStringLiteral("sha256"), QStringLiteral("abc"))) << "SHA-256";
    QTest::newRow("upper-case hash") << Mutated(InImage(0, QStringLiteral("sha256"), QString(64, QLatin1Char('A'))))
                                     << "SHA-256";
    QTest::newRow("negative calibration") << Mutated(InImage(0, QStringLiteral("umPerPixel"), -0.25)) << "calibration";
    QTest::newRow("a calibration source never written")
        << Mutated(InImage(0, QStringLiteral("calibrationSource"), QStringLiteral("guessed")))
        << "image 1's calibration source is not one this program writes";
    // 200000 × 1500 = 3 × 10⁸ pixels, over the same 2²⁸ limit applied to images.
    QTest::newRow("image past 2^28 pixels") << Mutated(InImage(0, QStringLiteral("width"), 200000)) << "larger than any image";
    QTest::newRow("no file name") << Mutated(InImage(0, QStringLiteral("file"), QString())) << "no usable file name";
    QTest::newRow("exclusions not a list") << Mutated(InImage(0, QStringLiteral("exclusions"), 5))
                                           << "image 1's exclusion list is not a list";
    QTest::newRow("exclusion with three numbers")
        << Mutated(InImage(0, QStringLiteral("exclusions"), QJsonArray{QJsonArray{0, 0, 10}})) << "does not have 4 numbers";
    QTest::newRow("exclusion as text")
        << Mutated(InImage(1, QStringLiteral("exclusions"), QJsonArray{QJsonArray{0, 0, 10, QStringLiteral("10")}}))
        << "image 2's exclusion 1 is not a number";
    // An exclusion needs a positive width and height.
    QTest::newRow("exclusion without area")
        << Mutated(InImage(0, QStringLiteral("exclusions"), QJsonArray{QJsonArray{0, 0, 10, 10}, QJsonArray{5, 5, 0, 10}}))
        << "image 1's exclusion 2 has no area";
    QTest::newRow("exclusion turned inside out")
        << Mutated(InImage(0, QStringLiteral("exclusions"), QJsonArray{QJsonArray{50, 50, -10, 10}})) << "has no area";
    // Image 1 is 800 × 600, so an exclusion at x = 700 with width 101 ends at 801, past the edge.
    // The next row starts at x = -5.
    QTest::newRow("exclusion past the image")
        << Mutated(InImage(1, QStringLiteral("exclusions"), QJsonArray{QJsonArray{700, 500, 101, 10}}))
        << "image 2's exclusion 1 does not lie inside the image";
    QTest::newRow("exclusion before the image")
        << Mutated(InImage(1, QStringLiteral("exclusions"), QJsonArray{QJsonArray{-5, 0, 10, 10}}))
        << "does not lie inside the image";
    QTest::newRow("too many exclusions")
        << Mutated(InImage(0, QStringLiteral("exclusions"), [] {
               QJsonArray a;
               // Writes one more entry than MaxExclusions allows, so the message gives the limit,
               // 200.
               for (int i = 0; i <= MaxExclusions; ++i)
                   a.append(QJsonArray{0, 0, 10, 10});
               return a;
           }()))
        << "more than 200 entries";
    // Builds a suggestOptions record for image 1 and leaves out any argument passed as undefined,
    // so the missing-key rows can be written.
    const auto options = [](const QJsonValue &bright, const QJsonValue &sensitivity) {
        QJsonObject o;
        if (!bright.isUndefined())
            o.insert(QStringLiteral("brightBoundaries"), bright);
        if (!sensitivity.isUndefined())
            o.insert(QStringLiteral("sensitivity"), sensitivity);
        return InImage(1, QStringLiteral("suggestOptions"), o);
    };
    QTest::newRow("bright boundaries \"yes\"") << Mutated(options(QStringLiteral("yes"), 0.5))
                                               << "image 2's choice of bright boundaries is not true or false";
    QTest::newRow("bright boundaries 1") << Mutated(options(1, 0.5)) << "bright boundaries is not true or false";
    QTest::newRow("sensitivity -0.1") << Mutated(options(true, -0.1)) << "image 2's sensitivity is not from 0 to 1";
    QTest::newRow("sensitivity 1.5") << Mutated(options(true, 1.5)) << "image 2's sensitivity is not from 0 to 1";
    QTest::newRow("sensitivity \"NaN\"") << Mutated(options(true, QStringLiteral("NaN")))
                                         << "image 2's sensitivity is not a number";
    QTest::newRow("sensitivity \"0.7\"") << Mutated(options(true, QStringLiteral("0.7"))) << "sensitivity is not a number";
    QTest::newRow("sensitivity null") << Mutated(options(true, QJsonValue::Null)) << "sensitivity is not a number";
    QTest::newRow("no sensitivity") << Mutated(options(true, QJsonValue::Undefined))
                                    << "image 2's \"suggestOptions\" has no \"sensitivity\"";
    QTest::newRow("no bright boundaries") << Mutated(options(QJsonValue::Undefined, 0.5)) << "has no \"brightBoundaries\"";
    QTest::newRow("suggestion options not a record") << Mutated(InImage(0, QStringLiteral("suggestOptions"), true))
                                                     << "image 1's \"suggestOptions\" is not a record";
    QTest::newRow("an unknown suggestion option")
        << Mutated(InImage(0, QStringLiteral("suggestOptions"),
                           QJsonObject{{QStringLiteral("brightBoundaries"), true}, {QStringLiteral("sensitivity"), 0.5},
                                       {QStringLiteral("radius"), 3}}))
        << "image 1's \"suggestOptions\" has an unknown entry \"radius\"";
    // JSON has no NaN or infinity, and a number too large for a double
    // makes the whole file unreadable rather than an infinite sensitivity.
    QTest::newRow("sensitivity 1e999")
        << Mutated(options(true, 0.123456789)).replace("0.123456789", "1e999") << "not a fields file";
    QTest::newRow("too many marks")
        << Mutated(InField(1, QStringLiteral("marks"), [] {
               QJsonArray a;
               // The entries are bare zeros rather than marks, so the expected message shows the
               // list's length is refused before its entries are examined.
               for (int i = 0; i <= MaxFieldMarks; ++i)
                   a.append(0);
               return a;
           }()))
        << "more than 100000 entries";
}

void TestImagingFiles::refusesBadFieldsFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // Field 2 is dropped so the preset differs from SampleFields. The final check then shows that
    // a failed read leaves the output exactly as it was.
    TFieldsFile fields = SampleFields();
    fields.Fields.removeLast();
    const TFieldsFile before = fields;
    QString got;
    QVERIFY(!ReadFieldsFile(bytes, &fields, &got));
    QVERIFY2(got.contains(reason), qPrintable(got));
    QVERIFY(SameFields(fields, before));
}

void TestImagingFiles::refusesLargeFieldsFileUnread()
{
    QByteArray big = WriteFieldsFile(SampleFields());
    // Padding by MaxFieldsFileBytes spaces makes the file exceed the limit whatever the JSON's own
    // size. The error must come from the size check, naming the file.
    big.append(QByteArray(MaxFieldsFileBytes, ' '));
    const QString path = write(QStringLiteral("big.json"), big);
    TFieldsFile fields;
    QString error;
    QVERIFY(!LoadFieldsFile(path, &fields, &error));
    QVERIFY2(error.contains(QStringLiteral("\"big.json\": it is larger")), qPrintable(error));
    // A missing file also fails, and its error quotes the file's name.
    QVERIFY(!LoadFieldsFile(m_dir.filePath(QStringLiteral("missing.json")), &fields, &error));
    QVERIFY2(error.contains(QStringLiteral("\"missing.json\"")), qPrintable(error));
}

// Opening a pipe waits for a writer, which would hang the window; the
// reader is given 5 s, then a writer is opened and closed to set it free.
void TestImagingFiles::refusesPipeUnopened()
{
    const QString path = m_dir.filePath(QStringLiteral("fields.fifo"));
    const QByteArray name = QFile::encodeName(path);
    // A FIFO in the temporary directory is something a plain open would block on until a writer
    // appears.
    QCOMPARE(mkfifo(name.constData(), 0600), 0);
    std::atomic<bool> done{false};
    bool loaded = true;
    QString error;
    TFieldsFile fields;
    // The load runs on its own thread, so a blocking open cannot hang the test itself.
    std::thread reader([&] {
        loaded = LoadFieldsFile(path, &fields, &error);
        done = true;
    });
    QDeadlineTimer deadline(5000);
    while (!done && !deadline.hasExpired())
        QThread::msleep(10);
    const bool waited = !done;
    // A non-blocking write-only open of a FIFO fails while no reader has it open, so the loop
    // keeps retrying every 10 ms until the reader's open has been released.
    while (!done) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        QThread::msleep(10);
    }
    reader.join();
    // The test fails if the reader had to be released by a writer rather than returning on its
    // own.
    QVERIFY2(!waited, "opening the pipe waited for a writer");
    QVERIFY(!loaded);
    QVERIFY2(error.contains(QStringLiteral("\"fields.fifo\": it is not a regular file")), qPrintable(error));
}

void TestImagingFiles::readsHandWrittenFieldsFile()
{
    // Written by hand, not by WriteFieldsFile, so the reader is held to the
    // format and not only to our writer; the fuzzer starts from it.
    TFieldsFile fields;
    QString error;
    // VORB_FIELDS_CORPUS is a path macro naming the corpus directory that the fuzzer also starts
    // from.
    QVERIFY2(LoadFieldsFile(QStringLiteral(VORB_FIELDS_CORPUS "/valid"), &fields, &error), qPrintable(error));
    QCOMPARE(fields.Images.size(), 2);
    QCOMPARE(fields.Images[0].FileName, QStringLiteral("/data/steel 12.tif"));
    QCOMPARE(fields.Images[0].UmPerPixel, 0.25);
    QCOMPARE(fields.Fields.size(), 3);
    QCOMPARE(fields.Fields[0].Seed, 18446744073709551615ull);
    QCOMPARE(fields.Fields[2].Row, 5);
    QCOMPARE(fields.Fields[2].Pattern.Kind, TPatternKind::Lines);
    QCOMPARE(MarksTotal(fields.Fields[0].Marks), 3.0);
    QCOMPARE(MarksTotal(fields.Fields[2].Marks), 2.0);
    // A file that does not name the suggestion options has the defaults.
    for (const TFieldImage &image : fields.Images)
        QCOMPARE(image.SuggestOptions, TSuggestOptions());

    // The options as a hand writes them, in any order; options equal to the
    // defaults are read and left out when written again.
    QVERIFY2(LoadFieldsFile(QStringLiteral(VORB_FIELDS_CORPUS "/suggest-options"), &fields, &error), qPrintable(error));
    QCOMPARE(fields.Images.size(), 2);
    QVERIFY(fields.Images[0].SuggestOptions.BrightBoundaries);
    QCOMPARE(fields.Images[0].SuggestOptions.Sensitivity, 0.65);
    QCOMPARE(fields.Images[1].SuggestOptions, TSuggestOptions());
    // After rewriting, only image 0 keeps a suggestOptions entry, because image 1's options equal
    // the defaults.
    QCOMPARE(WriteFieldsFile(fields).count("\"suggestOptions\""), 1);
}

void TestImagingFiles::picture()
{
    QImage grey(600, 400, QImage::Format_Grayscale8);
    grey.fill(128);
    TOverlayField field;
    field.Pattern = MakePattern(TPatternKind::Line, 400, QPointF(300, 200));
    field.Marks = {{QPointF(150, 200), 1}, {QPointF(300, 200), 0.5}, {QPointF(450, 200), 1.5}};
    field.Row = 7;
    field.Current = true;
    // The last argument is the calibration in µm per pixel. A zero, as below, leaves out the scale
    // bar.
    const QImage picture = RenderPicture(grey, {field}, 0.5);
    QCOMPARE(picture.size(), grey.size());
    // Each mark is filled with its weight's colour, the line with the
    // pattern's, and the image is left alone away from them.
    QCOMPARE(picture.pixelColor(150, 200), MarkColour(1));
    QCOMPARE(picture.pixelColor(300, 199), MarkColour(0.5));
    QCOMPARE(picture.pixelColor(450, 200), MarkColour(1.5));
    // (220, 200) lies on the line between marks, so it shows the pattern's colour for the current
    // field.
    QCOMPARE(picture.pixelColor(220, 200), PatternColour(true));
    QCOMPARE(picture.pixelColor(300, 100), QColor(128, 128, 128));
    QVERIFY(MarkColour(1) != MarkColour(0.5) && MarkColour(0.5) != MarkColour(1.5) && MarkColour(1) != MarkColour(1.5));
    // The scale bar sits in the bottom-left corner: white, over darkened
    // image.
    QCOMPARE(picture.pixelColor(14, 400 - 14), QColor(Qt::white));
    // The bottom-right corner is far from the line, the marks and the bar, so it keeps the image's
    // grey.
    QVERIFY(qGray(picture.pixel(590, 390)) == 128);
    // Without a calibration there is no scale bar.
    const QImage bare = RenderPicture(grey, {}, 0);
    QCOMPARE(bare.pixelColor(14, 400 - 14), QColor(128, 128, 128));
}

// Into an image, patterns are drawn by their pixels' coverage; on any other
// device, or under a clip, Qt's stroker draws them. The two must agree but
// for the antialiasing of their edges.
void TestImagingFiles::strokesLookAsQtDrawsThem_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("current");
    QTest::newRow("circles, kept, reduced") << int(TPatternKind::Circles) << 0.0 << 0.25 << false;
    QTest::newRow("circles, being counted, 3x") << int(TPatternKind::Circles) << 0.0 << 3.0 << true;
    QTest::newRow("circles, kept, 1x, cut by the edges") << int(TPatternKind::Circles) << 0.0 << 1.0 << false;
    QTest::newRow("lines at 30 degrees, kept, 1x") << int(TPatternKind::Lines) << 30.0 << 1.0 << false;
    QTest::newRow("line across, being counted") << int(TPatternKind::Line) << 0.0 << 1.0 << true;
    QTest::newRow("line down, kept, 2x") << int(TPatternKind::Line) << 90.0 << 2.0 << false;
}

void TestImagingFiles::strokesLookAsQtDrawsThem()
{
    QFETCH(int, kind);
    QFETCH(double, angle);
    QFETCH(double, zoom);
    QFETCH(bool, current);
    const QColor grey(0x90, 0x90, 0x90);
    const QSize size(400, 300);
    // The pattern is centred at (200, 150) / zoom, so after the painter's scale it lands mid-image
    // at every zoom.
    const TOverlayField field{MakePattern(static_cast<TPatternKind>(kind), 800, QPointF(200, 150) / zoom, angle),
                              {}, 0, current, {}, {}};
    const auto draw = [&](bool clipped) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(grey);
        QPainter painter(&image);
        // The clip sends drawing through Qt's stroker, while the unclipped drawing uses the
        // coverage path. The same field is drawn both ways.
        if (clipped)
            painter.setClipRect(image.rect());
        painter.scale(zoom, zoom);
        // 1 / zoom is the size of one device pixel in pattern units, so strokes keep the same
        // width on screen.
        DrawFields(painter, {field}, 1 / zoom);
        return image;
    };
    const QImage ours = draw(false);
    const QImage qts = draw(true);
    int touched = 0;
    int apart = 0;
    double ourInk = 0;
    double qtInk = 0;
    // The distance is the largest difference in any colour channel.
    const auto distance = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = qts.pixel(x, y);
            ourInk += distance(a, grey.rgb());
            qtInk += distance(b, grey.rgb());
            // A pixel counts as touched if either drawing moved it more than 8 levels from the
            // grey. It counts as apart if the two drawings differ there by more than 64.
            if (distance(a, grey.rgb()) > 8 || distance(b, grey.rgb()) > 8)
                ++touched;
            if (distance(a, b) > 64)
                ++apart;
        }
    }
    // At least 500 pixels must be touched, so an empty drawing cannot pass. At most 1 % of them
    // may be apart, and the total ink must agree within 3 %.
    QVERIFY2(touched > 500, qPrintable(QString::number(touched)));
    QVERIFY2(apart <= touched / 100, qPrintable(QStringLiteral("%1 of %2 pixels apart").arg(apart).arg(touched)));
    QVERIFY2(std::abs(ourInk - qtInk) <= 0.03 * qtInk, qPrintable(QStringLiteral("ink %1 against %2").arg(ourInk).arg(qtInk)));
}

// Sprites drawn at a few scales are kept for each: a mark or number drawn
// at a scale seen before, after more scales than are kept, must look as one
// drawn by sprites that have seen no other.
void TestImagingFiles::spritesFollowTheScale()
{
    // Marks of all three weights and one proposed mark are snapped onto the rings, so every kind
    // of sprite is drawn.
    TOverlayField field{MakePattern(TPatternKind::Circles, 300, QPointF(60, 60)), {}, 7, false, {}, {}};
    const auto on = [&field](QPointF near) { return NearestOnPattern(field.Pattern, near).Point; };
    field.Marks = {{on(QPointF(60, 10)), 1}, {on(QPointF(110, 60)), 0.5}, {on(QPointF(60, 110)), 1.5}};
    field.Proposed = {{on(QPointF(15, 55)), 1}};
    const auto draw = [&](TMarkSprites &sprites, double devicePixel) {
        QImage image(160, 140, QImage::Format_RGB32);
        image.fill(QColor(0x90, 0x90, 0x90));
        QPainter painter(&image);
        // The fractional offset puts the sprites off the pixel grid, where differences from a
        // mismatched sprite would show.
        painter.translate(12.3, 7.6);
        DrawFields(painter, {field}, devicePixel, TFieldParts::MarksAndNumbers, &sprites);
        return image;
    };
    TMarkSprites kept;
    // Each twice, so that the second draws from kept sprites.
    const double devicePixels[] = {1, 1.5, 0.75, 1.25, 2, 0.6, 1, 0.75, 2, 1.5};
    for (const double devicePixel : devicePixels) {
        draw(kept, devicePixel);
        const QImage again = draw(kept, devicePixel);
        TMarkSprites fresh;
        // A drawing from a cache that has seen other scales must equal, pixel for pixel, one from
        // an empty cache.
        QVERIFY2(again == draw(fresh, devicePixel), qPrintable(QString::number(devicePixel)));
    }
    TMarkSprites one;
    TMarkSprites other;
    // Scales of 1 and 2 must give different pictures, so the equality checks above are not
    // vacuous.
    QVERIFY(draw(one, 1) != draw(other, 2));
}

// Creates an application object with GUI support for the tests that paint with QPainter.
QTEST_MAIN(TestImagingFiles)
#include "tst_imagingfiles.moc"
