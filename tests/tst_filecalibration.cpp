// The pixel size a micrograph's file states: the microscope's text tags and
// the TIFF resolution, each in the forms read, and the files that state none
// or one that must not be taken.

#include "imaging/filecalibration.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestFileCalibration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpus_data();
    void corpus();
    void lengths_data();
    void lengths();
    void realMicrograph();
};

void TestFileCalibration::corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("um");       // 0: nothing offered
    QTest::addColumn<QString>("source");  // a part of the source named
    QTest::addColumn<QString>("problem"); // a part of the problem named

    // The image's own pixel size, not the one before it.
    QTest::newRow("text lines") << "sem-lines.tif" << 0.1116 << "Image Pixel Size = 111.6 nm" << "";
    QTest::newRow("text lines with a Latin-1 µ") << "sem-lines-latin1.tif" << 2.5 << "Pixel Size = 2.5 \u00b5m" << "";
    QTest::newRow("text lines with a size of 0") << "sem-lines-no-size.tif" << 0.0 << "" << "no pixel size";
    // Its resolution says 72 dpi; the microscope's tag wins.
    QTest::newRow("INI text") << "sem-ini.tif" << 0.1 << "PixelWidth=1e-07 m" << "";
    QTest::newRow("INI text, pixels not square") << "sem-ini-not-square.tif" << 0.0 << "" << "not square";
    QTest::newRow("pixels per centimetre") << "resolution-cm.tif" << 0.5 << "20000 pixels per centimetre" << "";
    QTest::newRow("pixels per inch, big-endian") << "resolution-inch-big-endian.tif" << 1.0
                                                 << "25400 pixels per inch" << "";
    QTest::newRow("72 dpi is a screen's") << "resolution-72-dpi.tif" << 0.0 << "" << "";
    QTest::newRow("no resolution unit") << "resolution-no-unit.tif" << 0.0 << "" << "";
    QTest::newRow("resolution unit none") << "resolution-unit-none.tif" << 0.0 << "" << "";
    QTest::newRow("resolution, pixels not square") << "resolution-not-square.tif" << 0.0 << "" << "not square";
    QTest::newRow("a denominator of 0") << "resolution-zero-denominator.tif" << 0.0 << "" << "";
    QTest::newRow("cut short") << "truncated.tif" << 0.0 << "" << "";
    QTest::newRow("a tag past the file's end") << "offset-past-end.tif" << 0.0 << "" << "";
    QTest::newRow("not a TIFF") << "not-a-tiff.png" << 0.0 << "" << "";
}

void TestFileCalibration::corpus()
{
    QFETCH(QString, file);
    QFETCH(double, um);
    QFETCH(QString, source);
    QFETCH(QString, problem);
    const TFileCalibration read = ReadFileCalibrationOf(QDir(QStringLiteral(VORB_CALIBRATION_CORPUS)).filePath(file));
    // Exactly the number the file states, without the units' rounding.
    QVERIFY2(read.UmPerPixel == um, qPrintable(QString::number(read.UmPerPixel, 'g', 17)));
    QVERIFY2(read.Source.contains(source), qPrintable(read.Source));
    QCOMPARE(read.Source.isEmpty(), um == 0);
    QVERIFY2(read.Problem.contains(problem), qPrintable(read.Problem));
    QCOMPARE(read.Problem.isEmpty(), problem.isEmpty());
}

void TestFileCalibration::lengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("um"); // 0: refused

    QTest::newRow("nm") << "111.6 nm" << 0.1116;
    QTest::newRow("pm") << "500 pm" << 0.0005;
    QTest::newRow("um") << "1.5 um" << 1.5;
    QTest::newRow("micro sign") << "1.5 \u00b5m" << 1.5;
    QTest::newRow("Greek mu") << "1.5 \u03bcm" << 1.5;
    QTest::newRow("mm") << "0.002 mm" << 2.0;
    QTest::newRow("spaces around") << "  12  nm " << 0.012;
    QTest::newRow("no unit") << "12" << 0.0;
    QTest::newRow("another unit") << "12 in" << 0.0;
    QTest::newRow("a decimal comma") << "1,5 nm" << 0.0;
    QTest::newRow("negative") << "-3 nm" << 0.0;
    QTest::newRow("infinite") << "inf nm" << 0.0;
}

void TestFileCalibration::lengths()
{
    QFETCH(QString, text);
    QFETCH(double, um);
    double read = 0;
    QCOMPARE(MicroscopeLength(text, &read), um > 0);
    if (um > 0)
        QVERIFY2(qAbs(read - um) <= 1e-12 * um, qPrintable(QString::number(read, 'g', 17)));
}

// The SEM micrograph the program is tried on states its pixel size in its
// text tag.
void TestFileCalibration::realMicrograph()
{
    const QString path = QStringLiteral(VORB_REAL_DATA) + QStringLiteral("/ti-6al-4v-sem-1024x768.tif");
    if (!QFile::exists(path))
        QSKIP("the real micrograph is not on this machine");
    const TFileCalibration read = ReadFileCalibrationOf(path);
    QVERIFY(read.UmPerPixel == 0.1116);
    QCOMPARE(read.Source, QStringLiteral("the microscope's text tag: Image Pixel Size = 111.6 nm"));
}

QTEST_GUILESS_MAIN(TestFileCalibration)
#include "tst_filecalibration.moc"
