// The Micrograph window on the offscreen platform: opening images (and
// keeping the one shown when a file is refused), calibrating by typing and
// by a line along the scale bar, counting by clicks computed from the
// pattern's geometry, undo and redo, Next handing out the total, the fields
// file and the picture, and a soak of random work in which every count
// handed out equals its field's marks.

#include "core/numfmt.h"
#include "dialogs/micrographform.h"
#include "dialogs/micrographview.h"
#include "imaging/micrograph.h"
#include "imaging/suggest.h"
#include "imaging/suggestarea.h"
#include "imaging/suggestmodule.h"
#include "tests/imagingfixture.h"
#include "tests/synth/synth.h"
#include "tests/uihooks.h"

#include <QCheckBox>
#include <QSlider>
#include <QStatusBar>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace imagingfixture;

namespace {

// A point on the pattern a little way along its first line or outer circle.
QPointF OnPattern(const TTestPattern &p, double t)
{
    if (!p.Lines.isEmpty())
        return p.Lines.first().pointAt(t);
    const TPatternCircle &c = p.Circles.last();
    return c.Centre + c.Radius * QPointF(std::cos(2 * 3.14159265358979 * t), std::sin(2 * 3.14159265358979 * t));
}

// What Suggest proposes on a field: its crossings of the whole image's map.
QVector<TMark> Proposed(const QImage &image, const TTestPattern &pattern, const TSuggestOptions &options = {})
{
    return SuggestIntercepts(TBoundaryMap(image, options), pattern);
}

} // namespace

class TestMicrographForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusedFileKeepsTheImage();
    void opensSixteenBitTiffAndDroppedFiles();
    void countingNeedsCalibration();
    void calibrateByTyping();
    void calibrateByScaleBarLine();
    void patternThatDoesNotFit();
    void clickWeights_data();
    void clickWeights();
    void farClickPlacesNothing();
    void removeUndoRedo();
    void statusStatesTheFiguresAsTheyAre_data();
    void statusStatesTheFiguresAsTheyAre();
    void nextHandsOutTheTotal();
    void gridRowAndRefusal();
    void typedSeedReproducesAField();
    void fieldsFileThroughTheWindow();
    void savePicture();
    void zoomAroundTheCursor();
    void pyramidLevel_data();
    void pyramidLevel();
    void greyShowsAsItsColourCopy_data();
    void greyShowsAsItsColourCopy();
    void keptPictureShowsWhatARepaintWould_data();
    void keptPictureShowsWhatARepaintWould();
    void keptTilesAreBounded();
    void soak();
    void suggestAcceptToggleDrop();
    void suggestChoices();
    void suggestChoicesComeBackWithTheFields();
    void showBoundariesDrawsTheMapSuggestReads();
    void excludeAreaByDragging();
    void testAreaForPlanimetric();

private:
    QString writeImage(const QString &name, const QImage &image, const char *format = "png");
    void openCalibrated(double umPerPixel = 0.5);
    QPoint screenPoint(QPointF image) const;
    void clickImage(QPointF image, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Opens a synthetic micrograph, calibrated so that the pattern crosses
    // a good number of its grains.
    void openSynthetic(bool brightBoundaries);
    // Shows the open image at 1x with its top-left corner at the view's.
    void showAtTopLeft();

    QTemporaryDir m_dir;
    std::unique_ptr<TUiHooks> m_hooks;
    TSuggestModule m_suggest{LinkedSuggestFunctions()};
    std::unique_ptr<TCountingSession> m_session;
    std::unique_ptr<TMicrographForm> m_form;
    QString m_imagePath;
};

void TestMicrographForm::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
    m_imagePath = writeImage(QStringLiteral("steel.png"), Ramp(1200, 900, QImage::Format_RGB32));
    QVERIFY(!m_imagePath.isEmpty());
}

void TestMicrographForm::init()
{
    m_hooks = std::make_unique<TUiHooks>();
    m_session = std::make_unique<TCountingSession>(&m_suggest);
    // Fixed placements: a run repeats the last one's fields exactly.
    m_session->NewSeed = [seed = std::uint64_t(20261216)]() mutable { return seed++; };
    m_form = std::make_unique<TMicrographForm>(*m_session);
    m_form->resize(1000, 700);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->SetMeasurement(100, 1000); // 100 µm on the specimen
}

void TestMicrographForm::cleanup()
{
    m_form.reset();
    m_session.reset();
    m_hooks.reset();
}

QString TestMicrographForm::writeImage(const QString &name, const QImage &image, const char *format)
{
    const QString path = m_dir.filePath(name);
    return image.save(path, format) ? path : QString();
}

void TestMicrographForm::openCalibrated(double umPerPixel)
{
    QVERIFY(m_form->OpenImage(m_imagePath));
    QVERIFY(m_form->SetCalibration(umPerPixel));
    QVERIFY(m_form->Session().HasPattern());
}

QPoint TestMicrographForm::screenPoint(QPointF image) const
{
    return m_form->View->ToView(image).toPoint();
}

void TestMicrographForm::clickImage(QPointF image, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(m_form->View, Qt::LeftButton, modifiers, screenPoint(image));
}

void TestMicrographForm::refusedFileKeepsTheImage()
{
    QVERIFY(m_form->OpenImage(m_imagePath));
    const QString bad = m_dir.filePath(QStringLiteral("notes.tif"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    QVERIFY(!m_form->OpenImage(bad));
    QCOMPARE(m_hooks->Messages.size(), 1);
    QVERIFY(m_hooks->Messages.first().Text.contains(QStringLiteral("\"notes.tif\"")));
    QCOMPARE(m_hooks->Messages.first().Kind, TMsgKind::Error);
    QCOMPARE(m_form->Session().Image().FileName, QFileInfo(m_imagePath).absoluteFilePath());
    QCOMPARE(m_form->View->ImageSize(), QSize(1200, 900));
}

void TestMicrographForm::opensSixteenBitTiffAndDroppedFiles()
{
    QImage deep(300, 200, QImage::Format_Grayscale16);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            reinterpret_cast<quint16 *>(deep.scanLine(y))[x] = static_cast<quint16>(20000 + 10 * x);
    const QString path = writeImage(QStringLiteral("deep.tif"), deep, "tiff");
    QVERIFY(!path.isEmpty());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_form->View, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_form->View, &drop);
    QVERIFY2(m_form->Session().HasImage(), qPrintable(m_hooks->Messages.value(0).Text));
    QVERIFY(m_form->Session().Image().SixteenBit);
    QCOMPARE(m_form->View->ImageSize(), QSize(300, 200));
    // Stretched: the darkest column is black and the brightest white.
    QCOMPARE(qGray(m_form->Session().Image().Display.pixel(0, 100)), 0);
    QCOMPARE(qGray(m_form->Session().Image().Display.pixel(299, 100)), 255);
}

void TestMicrographForm::countingNeedsCalibration()
{
    QVERIFY(m_form->OpenImage(m_imagePath));
    QVERIFY(!m_form->Session().HasPattern());
    clickImage(QPointF(600, 450));
    QCOMPARE(m_hooks->Messages.size(), 1);
    QVERIFY(m_hooks->Messages.first().Text.startsWith(QStringLiteral("Calibrate the image before counting")));
    QCOMPARE(m_form->Session().CurrentTotal(), 0.0);
}

void TestMicrographForm::calibrateByTyping()
{
    QVERIFY(m_form->OpenImage(m_imagePath));
    m_form->UmPerPixelEdit->setFocus();
    m_form->UmPerPixelEdit->clear();
    QTest::keyClicks(m_form->UmPerPixelEdit, QStringLiteral("0.5"));
    QTest::keyClick(m_form->UmPerPixelEdit, Qt::Key_Return);
    QCOMPARE(m_form->Session().UmPerPixel(), 0.5);
    QVERIFY(m_form->Session().HasPattern());
    QVERIFY(std::fabs(PatternLength(m_form->Session().CurrentPattern()) - 200) < 1e-9);
    QCOMPARE(m_form->PatternLabel->text(), QStringLiteral("Test pattern: 100 mm at \u00D71000 = 100.0 \u00B5m = 200 px"));
    QVERIFY(m_form->CalibrationLabel->text().contains(QStringLiteral("0.5 \u00B5m/px")));
    // The calibration stays with the file: another image and back.
    const QString other = writeImage(QStringLiteral("other.png"), Ramp(400, 300, QImage::Format_RGB32));
    QVERIFY(m_form->OpenImage(other));
    QCOMPARE(m_form->Session().UmPerPixel(), 0.0);
    QVERIFY(m_form->OpenImage(m_imagePath));
    QCOMPARE(m_form->Session().UmPerPixel(), 0.5);
    // Nonsense is refused and changes nothing.
    m_form->UmPerPixelEdit->setFocus();
    m_form->UmPerPixelEdit->clear();
    QTest::keyClicks(m_form->UmPerPixelEdit, QStringLiteral("-3"));
    QTest::keyClick(m_form->UmPerPixelEdit, Qt::Key_Return);
    QCOMPARE(m_hooks->Messages.size(), 1);
    QCOMPARE(m_form->Session().UmPerPixel(), 0.5);
}

void TestMicrographForm::calibrateByScaleBarLine()
{
    QVERIFY(m_form->OpenImage(m_imagePath));
    m_form->MeasureBarBtn->click();
    QVERIFY(m_form->MeasureBarBtn->isChecked());
    const QPoint a = screenPoint(QPointF(100, 800));
    const QPoint b = screenPoint(QPointF(500, 800));
    QTest::mousePress(m_form->View, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(m_form->View, (a + b) / 2);
    QTest::mouseMove(m_form->View, b);
    QTest::mouseRelease(m_form->View, Qt::LeftButton, Qt::NoModifier, b);
    const QLineF line = m_form->View->MeasureLine();
    QVERIFY(line.length() > 300);
    QTRY_VERIFY(m_form->BarLengthEdit->hasFocus());
    QTest::keyClicks(m_form->BarLengthEdit, QStringLiteral("100"));
    QTest::keyClick(m_form->BarLengthEdit, Qt::Key_Return);
    QVERIFY2(m_hooks->Messages.isEmpty(), qPrintable(m_hooks->Messages.value(0).Text));
    QCOMPARE(m_form->Session().UmPerPixel(), 100 / line.length());
    QVERIFY(!m_form->MeasureBarBtn->isChecked());
    QVERIFY(m_form->Session().HasPattern());
}

void TestMicrographForm::patternThatDoesNotFit()
{
    openCalibrated(0.5);
    m_form->SetMeasurement(100, 10); // 10 mm on the specimen: 20000 px
    QVERIFY(!m_form->Session().HasPattern());
    m_form->NewPlacementBtn->click();
    QCOMPARE(m_hooks->Messages.size(), 1);
    QVERIFY2(m_hooks->Messages.first().Text.contains(
                 QStringLiteral("Use a shorter test line or a larger magnification in New")),
             qPrintable(m_hooks->Messages.first().Text));
    // A length that fits places a pattern again.
    m_form->SetMeasurement(100, 1000);
    QVERIFY(m_form->Session().HasPattern());
}

void TestMicrographForm::clickWeights_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("weight");
    for (TPatternKind kind : {TPatternKind::Line, TPatternKind::Lines, TPatternKind::Circles}) {
        const QByteArray name = PatternKindName(kind).toLatin1();
        QTest::addRow("%s, click", name.constData()) << int(kind) << int(Qt::NoModifier) << 1.0;
        QTest::addRow("%s, Shift+click", name.constData()) << int(kind) << int(Qt::ShiftModifier) << 0.5;
        QTest::addRow("%s, Ctrl+click", name.constData()) << int(kind) << int(Qt::ControlModifier) << 1.5;
    }
}

void TestMicrographForm::clickWeights()
{
    QFETCH(int, kind);
    QFETCH(int, modifiers);
    QFETCH(double, weight);
    openCalibrated(0.5);
    m_form->SetPatternKind(static_cast<TPatternKind>(kind));
    QCOMPARE(m_form->Session().CurrentPattern().Kind, static_cast<TPatternKind>(kind));
    const QPointF target = OnPattern(m_form->Session().CurrentPattern(), 0.3);
    // A few pixels beside the pattern still hits it.
    clickImage(target + QPointF(3, 2) / m_form->View->Zoom(), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_form->Session().Marks().Marks().size(), 1);
    const TMark mark = m_form->Session().Marks().Marks().first();
    QCOMPARE(mark.Weight, weight);
    QVERIFY(NearestOnPattern(m_form->Session().CurrentPattern(), mark.Pos).Distance < 1e-9);
    QCOMPARE(m_form->Session().CurrentTotal(), weight);
    QCOMPARE(m_form->TotalLabel->text(), FormatGeneral(weight));
}

void TestMicrographForm::farClickPlacesNothing()
{
    openCalibrated(0.5);
    m_form->SetPatternKind(TPatternKind::Circles);
    // The common centre lies r from the nearest circle: far at any zoom
    // that shows r as more than 12 screen pixels.
    const TTestPattern &p = m_form->Session().CurrentPattern();
    m_form->View->SetZoom(8, m_form->View->ToView(p.Circles[0].Centre));
    QVERIFY(p.Circles[0].Radius * m_form->View->Zoom() > 20);
    clickImage(p.Circles[0].Centre);
    QCOMPARE(m_form->Session().Marks().Marks().size(), 0);
    QVERIFY2(m_form->StatusText().startsWith(QStringLiteral("Nothing placed: the click was")),
             qPrintable(m_form->StatusText()));
    QVERIFY(m_hooks->Messages.isEmpty());
}

void TestMicrographForm::removeUndoRedo()
{
    openCalibrated(0.5);
    const TTestPattern p = m_form->Session().CurrentPattern();
    clickImage(OnPattern(p, 0.1));
    clickImage(OnPattern(p, 0.4), Qt::ShiftModifier);
    clickImage(OnPattern(p, 0.7), Qt::ControlModifier);
    QCOMPARE(m_form->Session().CurrentTotal(), 3.0);
    // Right-click on the middle mark removes it.
    QTest::mouseClick(m_form->View, Qt::RightButton, Qt::NoModifier, screenPoint(m_form->Session().Marks().Marks()[1].Pos));
    QCOMPARE(m_form->Session().CurrentTotal(), 2.5);
    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_Backspace);
    QCOMPARE(m_form->Session().CurrentTotal(), 1.0);
    QTest::keyClick(m_form->View, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_form->Session().CurrentTotal(), 2.5);
    QTest::keyClick(m_form->View, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_form->Session().CurrentTotal(), 3.0);
    QCOMPARE(m_form->Session().Marks().Marks()[1].Weight, 0.5); // back in its place
    QTest::keyClick(m_form->View, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_form->Session().CurrentTotal(), 2.5);
    m_form->UndoBtn->click();
    QCOMPARE(m_form->Session().CurrentTotal(), 3.0);
    QVERIFY(m_form->RedoBtn->isEnabled());
}

void TestMicrographForm::statusStatesTheFiguresAsTheyAre_data()
{
    // What the operator does after three marks (total 3) or after a test
    // line too long for the image (at x10), and what the status line must
    // then say, and no longer say.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("saysNoMore");

    QTest::newRow("Ctrl+Z") << "undo" << "the field's total is 1.5." << "total is 3.";
    QTest::newRow("Ctrl+Z twice, Ctrl+Shift+Z") << "undo undo redo" << "the field's total is 1.5." << "total is 3.";
    QTest::newRow("New") << "new" << "The field's total is 0." << "total is 3.";
    QTest::newRow("a fitting magnification")
        << "mag1000" << "The test pattern (100 mm at \u00D71000 = 100.0 \u00B5m = 200 px) lies on the image."
        << "\u00D710 ";
    QTest::newRow("another magnification too small")
        << "mag20" << "The test pattern (100 mm at \u00D720 = 5000.0 \u00B5m = 10000 px) does not fit" << "\u00D710 ";
}

void TestMicrographForm::statusStatesTheFiguresAsTheyAre()
{
    QFETCH(QString, action);
    QFETCH(QString, says);
    QFETCH(QString, saysNoMore);

    openCalibrated(0.5);
    if (action.startsWith(QLatin1String("mag"))) {
        m_form->SetMeasurement(100, 10);
        QVERIFY(m_form->StatusText().contains(QStringLiteral("\u00D710 ")));
        m_form->SetMeasurement(100, action.mid(3).toDouble());
    } else {
        const TTestPattern p = m_form->Session().CurrentPattern();
        clickImage(OnPattern(p, 0.1));
        clickImage(OnPattern(p, 0.4), Qt::ShiftModifier);
        clickImage(OnPattern(p, 0.7), Qt::ControlModifier);
        QVERIFY(m_form->StatusText().endsWith(QStringLiteral("total is 3.")));
        m_form->View->setFocus();
        for (const QString &step : action.split(QLatin1Char(' '))) {
            if (step == QLatin1String("undo"))
                QTest::keyClick(m_form->View, Qt::Key_Z, Qt::ControlModifier);
            else if (step == QLatin1String("redo"))
                QTest::keyClick(m_form->View, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else
                m_form->ClearFields();
        }
    }
    QVERIFY2(m_form->StatusText().contains(says), qPrintable(m_form->StatusText()));
    QVERIFY2(!m_form->StatusText().contains(saysNoMore), qPrintable(m_form->StatusText()));
    QCOMPARE(m_form->StatusBar->currentMessage(), m_form->StatusText());
}

void TestMicrographForm::nextHandsOutTheTotal()
{
    openCalibrated(0.5);
    QVector<double> handedOut;
    m_form->SetCountSink([&](double c) { handedOut.append(c); return -1; });
    const TTestPattern first = m_form->Session().CurrentPattern();
    const std::uint64_t seed = m_form->Session().Seed();
    clickImage(OnPattern(first, 0.2));
    clickImage(OnPattern(first, 0.6), Qt::ShiftModifier);
    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_Return);
    QCOMPARE(handedOut, QVector<double>{1.5});
    QCOMPARE(m_form->Session().Fields().size(), 1);
    const TField &kept = m_form->Session().Fields().first();
    QCOMPARE(kept.Row, 1);
    QCOMPARE(kept.Seed, seed);
    QCOMPARE(MarksTotal(kept.Marks), 1.5);
    QCOMPARE(kept.Pattern.Circles.first().Centre, first.Circles.first().Centre);
    // The next field starts empty, away from the first.
    QVERIFY(m_form->Session().HasPattern());
    QCOMPARE(m_form->Session().CurrentTotal(), 0.0);
    QVERIFY(!PatternBounds(m_form->Session().CurrentPattern()).intersects(PatternBounds(first)));
    QCOMPARE(m_form->FieldList->count(), 2);
    QVERIFY(m_form->FieldList->item(0)->text().startsWith(QStringLiteral("Row 1: 1.5")));
    // Selecting the kept field shows its total; counting waits.
    m_form->FieldList->setCurrentRow(0);
    QCOMPARE(m_form->TotalLabel->text(), QStringLiteral("1.5"));
    clickImage(OnPattern(m_form->Session().CurrentPattern(), 0.5));
    QCOMPARE(m_form->Session().CurrentTotal(), 0.0);
    // A field of no marks goes to the grid too; the grid's check refuses it.
    m_form->NextBtn->click();
    QCOMPARE(handedOut, (QVector<double>{1.5, 0.0}));
    // New clears the fields with the grid.
    m_form->ClearFields();
    QVERIFY(m_form->Session().Fields().isEmpty());
    QCOMPARE(m_form->FieldList->count(), 1);
    QVERIFY(m_form->Session().HasPattern());
}

void TestMicrographForm::gridRowAndRefusal()
{
    openCalibrated(0.5);
    int answer = 7;
    m_form->SetCountSink([&](double) { return answer; });
    clickImage(OnPattern(m_form->Session().CurrentPattern(), 0.2));
    m_form->NextBtn->click();
    QCOMPARE(m_form->Session().Fields().size(), 1);
    QCOMPARE(m_form->Session().Fields().first().Row, 7);
    // A refused count keeps the field and its marks.
    answer = 0;
    clickImage(OnPattern(m_form->Session().CurrentPattern(), 0.2));
    const TTestPattern pattern = m_form->Session().CurrentPattern();
    m_form->NextBtn->click();
    QCOMPARE(m_form->Session().Fields().size(), 1);
    QCOMPARE(m_form->Session().CurrentTotal(), 1.0);
    QCOMPARE(PatternBounds(m_form->Session().CurrentPattern()), PatternBounds(pattern));
}

void TestMicrographForm::typedSeedReproducesAField()
{
    openCalibrated(0.5);
    m_form->SetPatternKind(TPatternKind::Line);
    clickImage(OnPattern(m_form->Session().CurrentPattern(), 0.5));
    m_form->NextBtn->click();
    const TField first = m_form->Session().Fields().first();
    // On the same image with no fields before it, its seed lays the same line.
    m_form->ClearFields();
    m_form->SeedEdit->setFocus();
    m_form->SeedEdit->selectAll();
    QTest::keyClicks(m_form->SeedEdit, QString::number(first.Seed));
    QTest::keyClick(m_form->SeedEdit, Qt::Key_Return);
    QVERIFY2(m_hooks->Messages.isEmpty(), qPrintable(m_hooks->Messages.value(0).Text));
    QCOMPARE(m_form->Session().Seed(), first.Seed);
    QCOMPARE(m_form->Session().CurrentPattern().Lines, first.Pattern.Lines);
    // A seed that is not a number is refused.
    m_form->SeedEdit->setFocus();
    m_form->SeedEdit->selectAll();
    QTest::keyClicks(m_form->SeedEdit, QStringLiteral("12ab"));
    QTest::keyClick(m_form->SeedEdit, Qt::Key_Return);
    QCOMPARE(m_hooks->Messages.size(), 1);
    QCOMPARE(m_form->Session().Seed(), first.Seed);
}

void TestMicrographForm::fieldsFileThroughTheWindow()
{
    openCalibrated(0.25);
    for (int field = 0; field < 3; ++field) {
        for (int i = 0; i <= field; ++i)
            clickImage(OnPattern(m_form->Session().CurrentPattern(), 0.1 + 0.2 * i), i == 1 ? Qt::ShiftModifier : Qt::NoModifier);
        m_form->NextBtn->click();
    }
    const QVector<TField> counted = m_form->Session().Fields();
    const QString path = m_dir.filePath(QStringLiteral("fields.json"));
    QVERIFY(m_form->SaveFields(path));
    QVERIFY(m_hooks->Messages.isEmpty());

    m_form->ClearFields();
    QVERIFY(m_form->OpenFields(path));
    QCOMPARE(m_form->Session().Fields().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_form->Session().Fields()[i].Row, counted[i].Row);
        QCOMPARE(m_form->Session().Fields()[i].Seed, counted[i].Seed);
        QCOMPARE(MarksTotal(m_form->Session().Fields()[i].Marks), MarksTotal(counted[i].Marks));
    }
    QCOMPARE(m_form->Session().FieldImages().first().UmPerPixel, 0.25);

    // The image changed since: the file is refused and nothing changes.
    m_form->ClearFields();
    const QString copy = m_dir.filePath(QStringLiteral("moved.json"));
    QFile::copy(path, copy);
    QVERIFY(Ramp(1200, 900, QImage::Format_RGB32).mirrored().save(m_imagePath, "png"));
    QVERIFY(!m_form->OpenFields(copy));
    QCOMPARE(m_hooks->Messages.size(), 1);
    QVERIFY2(m_hooks->Messages.first().Text.contains(QStringLiteral("SHA-256 differs")),
             qPrintable(m_hooks->Messages.first().Text));
    QVERIFY(m_form->Session().Fields().isEmpty());
    QVERIFY(Ramp(1200, 900, QImage::Format_RGB32).save(m_imagePath, "png"));

    // A damaged file names itself.
    QFile damaged(m_dir.filePath(QStringLiteral("damaged.json")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": \"vorb-micrograph-fields\", \"version\": 1");
    damaged.close();
    QVERIFY(!m_form->OpenFields(damaged.fileName()));
    QVERIFY(m_hooks->Messages.last().Text.contains(QStringLiteral("\"damaged.json\"")));
}

void TestMicrographForm::savePicture()
{
    openCalibrated(0.5);
    clickImage(OnPattern(m_form->Session().CurrentPattern(), 0.3));
    m_form->NextBtn->click();
    const QString path = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(m_form->SavePicture(path));
    const QImage saved(path);
    QCOMPARE(saved.size(), QSize(1200, 900));
    const TMark mark = m_form->Session().Fields().first().Marks.first();
    QCOMPARE(saved.pixelColor(mark.Pos.toPoint()), MarkColour(1));
}

void TestMicrographForm::zoomAroundTheCursor()
{
    QVERIFY(m_form->OpenImage(m_imagePath));
    TMicrographView *view = m_form->View;
    const QPoint cursor(170, 130);
    const QPointF under = view->ToImage(cursor);
    const double firstZoom = view->Zoom();
    for (int notch = 0; notch < 40; ++notch) {
        QWheelEvent wheel(QPointF(cursor), QPointF(view->mapToGlobal(cursor)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
        // The picture falls on whole pixels: before and after, the point
        // shown under the cursor is within half a pixel of the one fixed
        // there, and no step may add to that.
        const QPointF now = view->ToImage(cursor);
        const double halfPixels = 0.5 / view->Zoom() + 0.5 / firstZoom;
        QVERIFY2(std::abs(now.x() - under.x()) <= halfPixels && std::abs(now.y() - under.y()) <= halfPixels,
                 qPrintable(QStringLiteral("notch %1").arg(notch)));
    }
    QCOMPARE(view->Zoom(), TMicrographView::MaxZoom);
    view->setFocus();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(view, Qt::Key_Minus);
    QCOMPARE(view->Zoom(), TMicrographView::MinZoom);
    QTest::keyClick(view, Qt::Key_1);
    QCOMPARE(view->Zoom(), 1.0);
    // Arrows pan by whole screen steps, and 0 fits the image again.
    const QPointF origin = view->Origin();
    QTest::keyClick(view, Qt::Key_Right);
    QVERIFY(view->Origin().x() > origin.x());
    QTest::keyClick(view, Qt::Key_0);
    QVERIFY(std::fabs(std::min(view->width() / 1200.0, view->height() / 900.0) - view->Zoom()) < 1e-12);
    // Space and a left drag pan instead of counting.
    const QPointF before = view->Origin();
    QTest::keyPress(view, Qt::Key_Space);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseMove(view, QPoint(340, 320));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(340, 320));
    QTest::keyRelease(view, Qt::Key_Space);
    QVERIFY(QLineF(view->Origin(), before - QPointF(40, 20) / view->Zoom()).length() < 1e-9);
}

void TestMicrographForm::pyramidLevel_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("level");
    QTest::newRow("16x") << 16.0 << 6 << 0;
    QTest::newRow("1x") << 1.0 << 6 << 0;
    QTest::newRow("0.75x, nearer full size") << 0.75 << 6 << 0;
    QTest::newRow("0.7x, nearer a half") << 0.7 << 6 << 1;
    QTest::newRow("0.25x") << 0.25 << 6 << 2;
    QTest::newRow("1/16x") << 1.0 / 16 << 6 << 4;
    QTest::newRow("1/16x, few levels") << 1.0 / 16 << 3 << 2;
    QTest::newRow("one level") << 0.1 << 1 << 0;
}

void TestMicrographForm::pyramidLevel()
{
    QFETCH(double, zoom);
    QFETCH(int, levels);
    QFETCH(int, level);
    QCOMPARE(TMicrographView::LevelFor(zoom, levels), level);
}

namespace {

void ShowAt(TMicrographView &view, double zoom, QPointF topLeft)
{
    view.SetZoom(zoom, QPointF(0, 0));
    view.PanBy(-view.ToView(topLeft));
}

} // namespace

// An 8-bit grey picture is made 32-bit a tile at a time as it is shown;
// it must look as the same picture already made 32-bit, which the view
// draws straight from its pixels.
void TestMicrographForm::greyShowsAsItsColourCopy_data()
{
    QTest::addColumn<double>("zoom"); // 0: the whole image
    QTest::addColumn<QPointF>("topLeft");
    QTest::newRow("whole image") << 0.0 << QPointF();
    QTest::newRow("0.37x, a halved level") << 0.37 << QPointF(31, 17);
    QTest::newRow("1x, from an odd pixel") << 1.0 << QPointF(163, 97);
    QTest::newRow("3x") << 3.0 << QPointF(410, 333);
}

void TestMicrographForm::greyShowsAsItsColourCopy()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, topLeft);
    const QImage grey = Ramp(803, 611, QImage::Format_Grayscale8);
    TMicrographView fromGrey;
    TMicrographView fromColour;
    fromGrey.SetImage(grey);
    fromColour.SetImage(grey.convertToFormat(QImage::Format_RGB32));
    for (TMicrographView *view : {&fromGrey, &fromColour}) {
        view->resize(400, 300);
        if (zoom > 0)
            ShowAt(*view, zoom, topLeft);
    }
    const QImage shown = fromGrey.grab().toImage();
    QVERIFY(shown == fromColour.grab().toImage());
    // Not one flat grey: the picture's ramp is there.
    QVERIFY(shown.pixel(40, 150) != shown.pixel(360, 150));
}

namespace {

// A field with marks of every weight at these points along its pattern.
TOverlayField ViewField(TPatternKind kind, QPointF centre, int row, bool current)
{
    TOverlayField field{MakePattern(kind, 700, centre), {}, row, current, {}, {}};
    const double weights[] = {1, 0.5, 1.5, 1};
    for (int i = 0; i < 4; ++i)
        field.Marks.append({OnPattern(field.Pattern, 0.1 + 0.2 * i), weights[i]});
    return field;
}

} // namespace

// The view keeps a picture of what lies under the field being counted; after
// every change it must show what a view that draws everything afresh shows.
void TestMicrographForm::keptPictureShowsWhatARepaintWould_data()
{
    QTest::addColumn<double>("zoom"); // 0: the whole image
    QTest::addColumn<QPointF>("topLeft");
    QTest::newRow("whole image") << 0.0 << QPointF();
    // The four lines about (520, 405) lie just below the view, their row
    // number in it.
    QTest::newRow("1x, fields cut by the edges") << 1.0 << QPointF(140, 30);
    QTest::newRow("4x, inside the field being counted") << 4.0 << QPointF(330, 210);
}

void TestMicrographForm::keptPictureShowsWhatARepaintWould()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, topLeft);
    const QImage image = Ramp(800, 600, QImage::Format_RGB32);
    TMicrographView kept;
    TMicrographView fresh;
    fresh.SetKeepsBackdrop(false);
    QVector<TOverlayField> fields{ViewField(TPatternKind::Circles, QPointF(150, 140), 1, false),
                                  ViewField(TPatternKind::Lines, QPointF(520, 405), 2, false),
                                  ViewField(TPatternKind::Circles, QPointF(640, 120), 3, false),
                                  ViewField(TPatternKind::Circles, QPointF(380, 250), 0, true)};
    fields.last().Proposed = {{OnPattern(fields.last().Pattern, 0.05), 1}, {OnPattern(fields.last().Pattern, 0.85), 1}};
    for (TMicrographView *view : {&kept, &fresh}) {
        view->resize(400, 300);
        view->SetImage(image);
        view->SetFields(fields);
        if (zoom > 0)
            ShowAt(*view, zoom, topLeft);
    }
    const auto same = [&](const char *step) {
        const QImage a = kept.grab().toImage();
        const QImage b = fresh.grab().toImage();
        QVERIFY2(a == b, step);
    };
    // A field wholly outside the view is left out; nothing it would draw in
    // the view may be.
    const auto drawsEveryField = [&](const char *step) {
        fresh.SetFields({});
        QImage whole = fresh.grab().toImage();
        fresh.SetFields(fields);
        const QImage drawn = fresh.grab().toImage();
        QVERIFY2(drawn != whole, step);
        QPainter painter(&whole);
        painter.translate(-fresh.Origin() * fresh.Zoom());
        painter.scale(fresh.Zoom(), fresh.Zoom());
        TMarkSprites sprites;
        DrawFields(painter, fields, 1 / fresh.Zoom(), TFieldParts::Whole, &sprites);
        painter.end();
        QVERIFY2(drawn == whole, step);
    };
    drawsEveryField("first paint");
    same("first paint");

    // A click, a proposal turned off, the field laid again, and Next: the
    // field being counted becomes a kept one and a new one is laid.
    fields.last().Marks.append({OnPattern(fields.last().Pattern, 0.95), 1});
    kept.SetFields(fields);
    fresh.SetFields(fields);
    same("a mark added");
    fields.last().TurnedOff.append(fields.last().Proposed.takeFirst());
    kept.SetFields(fields);
    fresh.SetFields(fields);
    same("a proposal turned off");
    // Laid again elsewhere (another pattern kind, a typed seed).
    const TOverlayField counting = fields.last();
    fields.last() = ViewField(TPatternKind::Circles, QPointF(395, 262), 0, true);
    kept.SetFields(fields);
    fresh.SetFields(fields);
    same("the field laid again");
    fields.last() = counting;
    kept.SetFields(fields);
    fresh.SetFields(fields);
    fields.last().Current = false;
    fields.last().Row = 4;
    fields.last().Proposed.clear();
    fields.last().TurnedOff.clear();
    fields.append(ViewField(TPatternKind::Line, QPointF(300, 480), 0, true));
    kept.SetFields(fields);
    fresh.SetFields(fields);
    same("next field");

    // Whatever else the picture holds.
    for (TMicrographView *view : {&kept, &fresh})
        view->SetExcludedAreas({QRectF(330, 40, 120, 90), QRectF(170, 190, 430, 330)}, {});
    same("an area excluded");
    for (TMicrographView *view : {&kept, &fresh})
        view->PanBy(QPointF(37, -23));
    same("a pan");
    for (TMicrographView *view : {&kept, &fresh})
        view->ZoomBy(1.25, QPointF(100, 80));
    same("a zoom step");
    for (TMicrographView *view : {&kept, &fresh})
        view->resize(420, 280);
    same("a resize");

    drawsEveryField("the end");
}

void TestMicrographForm::keptTilesAreBounded()
{
    // At 16x the image is thousands of tiles; a tour of it shows more than
    // the view may keep.
    const QImage image = Ramp(800, 600, QImage::Format_RGB32);
    const QVector<TOverlayField> fields{ViewField(TPatternKind::Circles, QPointF(400, 300), 1, false)};
    TMicrographView kept;
    TMicrographView fresh;
    fresh.SetKeepsBackdrop(false);
    for (TMicrographView *view : {&kept, &fresh}) {
        view->resize(400, 300);
        view->SetImage(image);
        view->SetFields(fields);
    }
    int most = 0;
    // A view's width and height apart, about 450 tiles in all.
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 14; ++x) {
            ShowAt(kept, 16, QPointF(100 + 25 * x, 100 + 19 * y));
            kept.grab();
            most = std::max(most, kept.KeptTiles());
        }
    }
    QVERIFY(most > TMicrographView::MaxTiles / 2);
    QVERIFY2(most <= TMicrographView::MaxTiles, qPrintable(QString::number(most)));
    // Back where the tour began, whatever was let go is painted again.
    for (TMicrographView *view : {&kept, &fresh})
        ShowAt(*view, 16, QPointF(100, 100));
    QVERIFY(kept.grab().toImage() == fresh.grab().toImage());
}

void TestMicrographForm::soak()
{
    openCalibrated(0.5);
    QRandomGenerator random(20261216);
    QVector<double> handedOut;
    m_form->SetCountSink([&](double c) { handedOut.append(c); return -1; });
    const TPatternKind kinds[] = {TPatternKind::Line, TPatternKind::Lines, TPatternKind::Circles};
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
    QTest::mouseMove(m_form->View, QPoint(300, 300));
    for (int step = 0; step < 600; ++step) {
        const int action = random.bounded(100);
        TMicrographView *view = m_form->View;
        const QPoint somewhere(random.bounded(view->width()), random.bounded(view->height()));
        if (action < 45 && m_form->Session().HasPattern()) {
            const QPointF on = OnPattern(m_form->Session().CurrentPattern(), random.generateDouble());
            const QPoint at = screenPoint(on);
            if (view->rect().contains(at))
                QTest::mouseClick(view, Qt::LeftButton, modifiers[random.bounded(3)], at);
        } else if (action < 55) {
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, somewhere);
        } else if (action < 62) {
            QWheelEvent wheel(QPointF(somewhere), QPointF(view->mapToGlobal(somewhere)), QPoint(),
                              QPoint(0, random.bounded(2) ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &wheel);
        } else if (action < 67) {
            view->setFocus();
            const int keys[] = {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_0, Qt::Key_1, Qt::Key_Left, Qt::Key_Down};
            QTest::keyClick(view, static_cast<Qt::Key>(keys[random.bounded(6)]));
        } else if (action < 72) {
            QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, somewhere);
        } else if (action < 77) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Z, random.bounded(2) ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        } else if (action < 80) {
            QTest::keyClick(view, Qt::Key_Backspace);
        } else if (action < 82) {
            // Marks not yet entered make it ask first; either answer must
            // keep the counts and the marks in step.
            m_hooks->Answers = {random.bounded(2) ? TMsgResult::Yes : TMsgResult::No};
            m_form->SetPatternKind(kinds[random.bounded(3)]);
            m_hooks->Answers.clear();
        } else if (action < 90) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Return);
        } else if (action < 92) {
            m_hooks->Answers = {random.bounded(2) ? TMsgResult::Yes : TMsgResult::No};
            m_form->NewPlacementBtn->click();
            m_hooks->Answers.clear();
        } else {
            QTest::mousePress(view, Qt::MiddleButton, Qt::NoModifier, somewhere);
            QTest::mouseMove(view, somewhere + QPoint(random.bounded(81) - 40, random.bounded(81) - 40));
            QTest::mouseRelease(view, Qt::MiddleButton, Qt::NoModifier, somewhere);
        }
        QVERIFY(view->Zoom() >= TMicrographView::MinZoom && view->Zoom() <= TMicrographView::MaxZoom);
        QCOMPARE(m_form->TotalLabel->text().isEmpty(), false);
    }
    // Every count handed out is its field's marks, field after field.
    QVERIFY(handedOut.size() >= 20);
    QCOMPARE(m_form->Session().Fields().size(), std::min<int>(handedOut.size(), MaxFieldRow));
    for (int i = 0; i < m_form->Session().Fields().size(); ++i) {
        QCOMPARE(m_form->Session().Fields()[i].Row, i + 1);
        QCOMPARE(MarksTotal(m_form->Session().Fields()[i].Marks), handedOut[i]);
        for (const TMark &mark : m_form->Session().Fields()[i].Marks)
            QVERIFY(NearestOnPattern(m_form->Session().Fields()[i].Pattern, mark.Pos).Distance < 1e-9);
    }
    for (const TRecordedMessage &m : m_hooks->Messages)
        QVERIFY2(m.Kind == TMsgKind::Confirm, qPrintable(m.Text));
}

void TestMicrographForm::openSynthetic(bool brightBoundaries)
{
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 30;
    params.BrightBoundaries = brightBoundaries;
    params.Seed = 5;
    const QString path = writeImage(brightBoundaries ? QStringLiteral("sem.png") : QStringLiteral("etched.png"),
                                    TSynthMicrograph(params).Image());
    QVERIFY(!path.isEmpty());
    QVERIFY(m_form->OpenImage(path));
    // 100 µm on the specimen: 500 pixels of pattern.
    QVERIFY(m_form->SetCalibration(0.2));
    QVERIFY(m_form->Session().HasPattern());
}

void TestMicrographForm::suggestAcceptToggleDrop()
{
    openSynthetic(false);
    QVector<double> handedOut;
    m_form->SetCountSink([&](double c) { handedOut.append(c); return -1; });
    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_S);
    const QVector<TMark> found = Proposed(m_form->Session().Image().Display, m_form->Session().CurrentPattern());
    QVERIFY(found.size() >= 4);
    QCOMPARE(m_form->Session().Proposals().size(), found.size());
    for (int i = 0; i < found.size(); ++i)
        QCOMPARE(m_form->Session().Proposals()[i].Pos, found[i].Pos);
    const double proposed = MarksTotal(found);
    QCOMPARE(m_form->Session().ProposedTotal(), proposed);
    // Shown beside the counted total, which proposals do not change.
    QCOMPARE(m_form->TotalLabel->text(), QStringLiteral("0"));
    QCOMPARE(m_form->ProposedLabel->text(), QStringLiteral("+ %1 proposed").arg(FormatGeneral(proposed)));

    // A click on a proposal turns it off and on; it places no mark.
    const TMark first = found.first();
    clickImage(first.Pos);
    QVERIFY(!m_form->Session().ProposalOn(0));
    QCOMPARE(m_form->Session().ProposedTotal(), proposed - first.Weight);
    QCOMPARE(m_form->Session().CurrentTotal(), 0.0);
    clickImage(first.Pos);
    QVERIFY(m_form->Session().ProposalOn(0));
    QCOMPARE(m_form->Session().ProposedTotal(), proposed);
    clickImage(first.Pos);
    QVERIFY(!m_form->Session().ProposalOn(0));

    // A click on the pattern away from every proposal adds a mark as ever.
    QPointF free;
    for (int i = 0; i < 1000 && free.isNull(); ++i) {
        const QPointF p = OnPattern(m_form->Session().CurrentPattern(), i / 1000.0);
        bool clear = true;
        for (const TMark &mark : found)
            clear = clear && QLineF(p, mark.Pos).length() * m_form->View->Zoom() > TMicrographForm::SnapPixels;
        if (clear)
            free = p;
    }
    QVERIFY(!free.isNull());
    clickImage(free);
    QCOMPARE(m_form->Session().CurrentTotal(), 1.0);
    QCOMPARE(m_form->Session().Proposals().size(), found.size());

    // Enter accepts the proposals that are on; only the next Enter hands
    // the field out.
    QTest::keyClick(m_form->View, Qt::Key_Return);
    QVERIFY(handedOut.isEmpty());
    QVERIFY(!m_form->Session().HasProposals());
    QCOMPARE(m_form->ProposedLabel->text(), QString());
    const double total = 1 + proposed - first.Weight;
    QCOMPARE(m_form->Session().CurrentTotal(), total);
    QCOMPARE(m_form->Session().Marks().Marks().size(), found.size());
    // Suggesting again offers nothing already marked: only the one turned off.
    QTest::keyClick(m_form->View, Qt::Key_S);
    QCOMPARE(m_form->Session().Proposals().size(), 1);
    QCOMPARE(m_form->Session().Proposals().first().Pos, first.Pos);
    // Esc drops the proposals and keeps the marks.
    QTest::keyClick(m_form->View, Qt::Key_Escape);
    QVERIFY(!m_form->Session().HasProposals());
    QCOMPARE(m_form->Session().CurrentTotal(), total);
    QTest::keyClick(m_form->View, Qt::Key_Return);
    QCOMPARE(handedOut, QVector<double>{total});

    // The next field starts without proposals; a new placement drops them.
    QVERIFY(!m_form->Session().HasProposals());
    QVERIFY(m_form->Suggest());
    m_form->NewPlacementBtn->click();
    QVERIFY(!m_form->Session().HasProposals());
}

void TestMicrographForm::suggestChoices()
{
    openSynthetic(true);
    const QImage &display = m_form->Session().Image().Display;
    TSuggestOptions bright;
    bright.BrightBoundaries = true;
    const QVector<TMark> right = Proposed(display, m_form->Session().CurrentPattern(), bright);
    QVERIFY(right.size() >= 4);
    QVERIFY(m_form->SuggestBtn->isEnabled());
    // Dark boundaries looked for on bright ones find little or nothing; the
    // choice then suggests again at once.
    QTest::mouseClick(m_form->SuggestBtn, Qt::LeftButton);
    QCOMPARE(m_form->Session().Proposals().size(), Proposed(display, m_form->Session().CurrentPattern()).size());
    m_form->BrightBoundariesCheck->setChecked(true);
    QCOMPARE(m_form->Session().Proposals().size(), right.size());
    QCOMPARE(m_form->Session().ProposedTotal(), MarksTotal(right));
    TSuggestOptions keen = bright;
    keen.Sensitivity = 0.9;
    m_form->SensitivitySlider->setValue(90);
    QCOMPARE(m_form->SuggestOptions().Sensitivity, 0.9);
    QCOMPARE(m_form->Session().ProposedTotal(), MarksTotal(Proposed(display, m_form->Session().CurrentPattern(), keen)));
    // Without proposals shown a choice only waits for the next Suggest.
    QTest::keyClick(m_form->View, Qt::Key_Escape);
    m_form->SensitivitySlider->setValue(50);
    QVERIFY(!m_form->Session().HasProposals());
}

void TestMicrographForm::suggestChoicesComeBackWithTheFields()
{
    // Nothing to choose for before an image is open.
    QVERIFY(!m_form->BrightBoundariesCheck->isEnabled());
    QVERIFY(!m_form->SensitivitySlider->isEnabled());
    openSynthetic(true);
    const QString sem = m_form->Session().Image().FileName;
    QVERIFY(m_form->BrightBoundariesCheck->isEnabled());
    QTest::mouseClick(m_form->BrightBoundariesCheck, Qt::LeftButton);
    QVERIFY(m_form->BrightBoundariesCheck->isChecked());
    m_form->SensitivitySlider->setValue(70);
    TSuggestOptions chosen;
    chosen.BrightBoundaries = true;
    chosen.Sensitivity = 0.7;
    QCOMPARE(m_form->SuggestOptions(), chosen);
    m_form->SetCountSink([](double) { return -1; });
    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_S);
    QVERIFY(m_form->Session().HasProposals());
    QTest::keyClick(m_form->View, Qt::Key_Return);
    QTest::keyClick(m_form->View, Qt::Key_Return);
    QCOMPARE(m_form->Session().Fields().size(), 1);
    const QString path = m_dir.filePath(QStringLiteral("sem.fields.json"));
    QVERIFY(m_form->SaveFields(path));

    // Another image shows its own choices, the defaults; the SEM image
    // shows its own again.
    openSynthetic(false);
    QVERIFY(!m_form->BrightBoundariesCheck->isChecked());
    QCOMPARE(m_form->SensitivitySlider->value(), 50);
    QVERIFY(m_form->OpenImage(sem));
    QVERIFY(m_form->BrightBoundariesCheck->isChecked());
    QCOMPARE(m_form->SensitivitySlider->value(), 70);

    // Quit and start again: the fields bring the image with its choices,
    // and Suggest reads its bright boundaries at once.
    cleanup();
    init();
    QVERIFY(!m_form->BrightBoundariesCheck->isChecked());
    QVERIFY(m_form->OpenFields(path));
    QCOMPARE(m_form->Session().Image().FileName, sem);
    QVERIFY(m_form->BrightBoundariesCheck->isChecked());
    QVERIFY(m_form->BrightBoundariesCheck->isEnabled());
    QCOMPARE(m_form->SensitivitySlider->value(), 70);
    QCOMPARE(m_form->SuggestOptions(), chosen);
    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_S);
    const QVector<TMark> bright
        = Proposed(m_form->Session().Image().Display, m_form->Session().CurrentPattern(), chosen);
    QVERIFY(bright.size() >= 4);
    QCOMPARE(m_form->Session().Proposals().size(), bright.size());
    QCOMPARE(m_form->Session().ProposedTotal(), MarksTotal(bright));
    QVERIFY(m_hooks->Messages.isEmpty());

    // A file with a choice this program never writes is refused by name,
    // and the box and the slider stay as they are.
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    QVERIFY(bytes.contains("\"brightBoundaries\": true"));
    bytes.replace("\"brightBoundaries\": true", "\"brightBoundaries\": \"yes\"");
    QFile bad(m_dir.filePath(QStringLiteral("yes.fields.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(bytes);
    bad.close();
    QVERIFY(!m_form->OpenFields(bad.fileName()));
    QCOMPARE(m_hooks->Messages.size(), 1);
    QVERIFY2(m_hooks->Messages.first().Text.contains(
                 QStringLiteral("\"yes.fields.json\": image 1's choice of bright boundaries is not true or false")),
             qPrintable(m_hooks->Messages.first().Text));
    QVERIFY(m_form->BrightBoundariesCheck->isChecked());
    QCOMPARE(m_form->SensitivitySlider->value(), 70);
    QCOMPARE(m_form->Session().Proposals().size(), bright.size());
}

void TestMicrographForm::showAtTopLeft()
{
    m_form->View->SetZoom(1, QPointF(0, 0));
    m_form->View->PanBy(-m_form->View->ToView(QPointF(0, 0)));
    QCOMPARE(m_form->View->ToView(QPointF(0, 0)), QPointF(0, 0));
    QCOMPARE(m_form->View->Zoom(), 1.0);
}

void TestMicrographForm::showBoundariesDrawsTheMapSuggestReads()
{
    // Not calibrated: no pattern is drawn over the boundaries, which are
    // shown all the same.
    TSynthParams params;
    params.Width = 360;
    params.Height = 260;
    params.MeanGrainDiameter = 30;
    params.BoundaryContrastMin = 0.2;
    params.Seed = 8;
    const QString path = writeImage(QStringLiteral("boundaries.png"), TSynthMicrograph(params).Image());
    QVERIFY(m_form->OpenImage(path));
    QVERIFY(!m_form->Session().HasPattern());
    showAtTopLeft();
    const QImage off = m_form->View->grab().toImage();
    QCOMPARE(m_form->Session().BoundaryMapsMade(), 0);

    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_B);
    QVERIFY(m_form->ShowBoundariesBtn->isChecked());
    QVERIFY(m_form->View->ShowsBoundaries());
    QCOMPARE(m_form->Session().BoundaryMapsMade(), 1);
    const QImage on = m_form->View->grab().toImage();
    QCOMPARE(on.size(), off.size());
    QVERIFY(on.width() >= params.Width && on.height() >= params.Height);
    // Exactly the map's pixels are tinted, and nothing beyond the image.
    const TBoundaryMap &map = m_form->Session().BoundaryMap(m_form->SuggestOptions());
    int onMap = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x) {
            const bool tinted = on.pixel(x, y) != off.pixel(x, y);
            QVERIFY2(tinted == map.At(x, y), qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            onMap += tinted ? 1 : 0;
        }
    QVERIFY(onMap > params.Width * params.Height / 50);
    // Showing the same map again, at another zoom and back, makes no new
    // map.
    m_form->View->ZoomBy(0.25, QPointF(0, 0));
    m_form->Refresh();
    showAtTopLeft();
    QCOMPARE(m_form->Session().BoundaryMapsMade(), 1);
    QCOMPARE(m_form->View->grab().toImage(), on);

    // A new sensitivity shows its own map at once.
    m_form->SensitivitySlider->setValue(90);
    QCOMPARE(m_form->Session().BoundaryMapsMade(), 2);
    const QImage more = m_form->View->grab().toImage();
    const TBoundaryMap &sensitive = m_form->Session().BoundaryMap(m_form->SuggestOptions());
    int moreOnMap = 0;
    for (int y = 0; y < params.Height; ++y)
        for (int x = 0; x < params.Width; ++x) {
            QCOMPARE(more.pixel(x, y) != off.pixel(x, y), sensitive.At(x, y));
            moreOnMap += sensitive.At(x, y) ? 1 : 0;
        }
    QVERIFY(moreOnMap > onMap);

    // B again hides them.
    QTest::keyClick(m_form->View, Qt::Key_B);
    QVERIFY(!m_form->ShowBoundariesBtn->isChecked());
    QVERIFY(!m_form->View->ShowsBoundaries());
    QCOMPARE(m_form->View->grab().toImage(), off);
    QVERIFY(m_hooks->Messages.isEmpty());
}

void TestMicrographForm::excludeAreaByDragging()
{
    openSynthetic(false);
    showAtTopLeft();
    QTest::keyClick(m_form->View, Qt::Key_B);
    const QImage before = m_form->View->grab().toImage();
    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_X);
    QVERIFY(m_form->ExcludeAreaBtn->isChecked());
    // Away from the pattern, so the field stays where it is.
    const QRectF bounds = PatternBounds(m_form->Session().CurrentPattern());
    QRectF area(10, 10, 120, 80);
    if (!KeepsClear(bounds, {area}))
        area.moveTo(640 - 130, 480 - 90);
    QVERIFY(KeepsClear(bounds, {area}));
    const TTestPattern pattern = m_form->Session().CurrentPattern();
    QTest::mousePress(m_form->View, Qt::LeftButton, {}, area.topLeft().toPoint());
    QTest::mouseMove(m_form->View, area.center().toPoint());
    QTest::mouseMove(m_form->View, area.bottomRight().toPoint());
    QTest::mouseRelease(m_form->View, Qt::LeftButton, {}, area.bottomRight().toPoint());
    QCOMPARE(m_form->Session().Exclusions(), QVector<QRectF>{area});
    QCOMPARE(m_form->Session().CurrentPattern().Lines, pattern.Lines);
    QCOMPARE(m_form->Session().Fields().size(), 0);
    QCOMPARE(m_form->Session().BoundaryMapsMade(), 1);
    // The area is hatched and its boundaries are no longer drawn; the rest
    // is as it was.
    const QImage excluded = m_form->View->grab().toImage();
    const TBoundaryMap &map = m_form->Session().BoundaryMap(m_form->SuggestOptions());
    int changed = 0;
    for (int y = 0; y < excluded.height(); ++y)
        for (int x = 0; x < excluded.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            if (area.contains(centre)) {
                QVERIFY(!map.At(x, y));
                changed += excluded.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
            } else if (!area.adjusted(-2, -2, 2, 2).contains(centre)) {
                QVERIFY2(excluded.pixel(x, y) == before.pixel(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    QVERIFY(changed > 0);

    // A click while excluding places no mark; a right-click removes the
    // area, not a mark.
    clickImage(OnPattern(pattern, 0.3));
    QCOMPARE(m_form->Session().CurrentTotal(), 0.0);
    QTest::mouseClick(m_form->View, Qt::RightButton, {}, area.center().toPoint());
    QVERIFY(m_form->Session().Exclusions().isEmpty());
    QCOMPARE(m_form->View->grab().toImage(), before);

    // Off again, clicks count as ever; measuring the scale bar ends
    // excluding.
    QTest::keyClick(m_form->View, Qt::Key_X);
    QVERIFY(!m_form->ExcludeAreaBtn->isChecked());
    clickImage(OnPattern(pattern, 0.3));
    QCOMPARE(m_form->Session().CurrentTotal(), 1.0);
    m_form->ExcludeAreaBtn->setChecked(true);
    m_form->MeasureBarBtn->setChecked(true);
    QVERIFY(!m_form->ExcludeAreaBtn->isChecked());
    QVERIFY(!m_form->View->Excluding());

    // Saved with the fields and back with them.
    m_form->ExcludeAreaBtn->setChecked(true);
    QVERIFY(m_form->ExcludeArea(area));
    m_form->NextBtn->click();
    const QString fields = m_dir.filePath(QStringLiteral("excluded.json"));
    QVERIFY(m_form->SaveFields(fields));
    QTest::mouseClick(m_form->View, Qt::RightButton, {}, area.center().toPoint());
    QVERIFY(m_form->Session().Exclusions().isEmpty());
    m_form->ClearFields();
    QVERIFY(m_form->OpenFields(fields));
    QCOMPARE(m_form->Session().Exclusions(), QVector<QRectF>{area});
    QVERIFY(m_hooks->Messages.isEmpty());
}

// A planimetric measurement offers its test area alone, says what a click
// counts on it, marks grains where they are clicked and proposes grains;
// back on intercepts the test lines return.
void TestMicrographForm::testAreaForPlanimetric()
{
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 30;
    params.Seed = 5;
    const QString path = writeImage(QStringLiteral("grains.png"), TSynthMicrograph(params).Image());
    QVERIFY(!path.isEmpty());
    m_form->SetTestArea(2000, 100, TPatternKind::TestRectangle);
    QVERIFY(m_form->OpenImage(path));
    // 2000 mm² at x100: 200000 µm², 50000 pixels at 2 µm a pixel.
    QVERIFY(m_form->SetCalibration(2));
    const TTestPattern area = m_form->Session().CurrentPattern();
    QCOMPARE(area.Kind, TPatternKind::TestRectangle);
    QVERIFY(std::abs(PatternArea(area) - 50000) < 1e-6);
    QCOMPARE(m_form->PatternCombo->count(), 1);
    QCOMPARE(m_form->PatternCombo->currentText(), QStringLiteral("test rectangle"));
    QVERIFY(m_form->LegendLabel->text().contains(QStringLiteral("the four corner grains are not marked")));
    QVERIFY(m_form->PatternLabel->text().startsWith(QStringLiteral("Test area: 2000 mm\u00B2 at \u00D7100")));

    const QPointF c = PatternCentre(area);
    clickImage(c, Qt::ShiftModifier);
    clickImage(c + QPointF(40, 20));
    QCOMPARE(m_form->Session().CurrentTotal(), 1.5);
    // Outside the area, and a triple point's weight, mark nothing.
    clickImage(c + QPointF(0, 150));
    clickImage(c + QPointF(-40, 20), Qt::ControlModifier);
    QCOMPARE(m_form->Session().CurrentTotal(), 1.5);
    QCOMPARE(m_form->TotalLabel->text(), QStringLiteral("1.5"));

    m_form->View->setFocus();
    QTest::keyClick(m_form->View, Qt::Key_S);
    QVector<QPointF> marked;
    for (const TMark &m : m_form->Session().Marks().Marks())
        marked.append(m.Pos);
    const TAreaSuggestion found =
        SuggestGrains(TBoundaryMap(m_form->Session().Image().Display, TSuggestOptions()), area, marked);
    QVERIFY(found.Marks.size() > 20);
    QCOMPARE(m_form->Session().Proposals().size(), found.Marks.size());
    QCOMPARE(m_form->ProposedLabel->text(),
             QStringLiteral("+ %1 proposed").arg(FormatGeneral(MarksTotal(found.Marks))));

    // The marks and proposals go with the test area when the method
    // changes, unasked: only New changes it, and New drops them anyway.
    m_form->SetMeasurement(100, 1000);
    QCOMPARE(m_form->Session().CurrentTotal(), 0.0);
    QVERIFY(!m_form->Session().HasProposals());
    QVERIFY2(m_hooks->Messages.isEmpty(), qPrintable(m_hooks->Messages.value(0).Text));
    QCOMPARE(m_form->PatternCombo->count(), 3);
    QCOMPARE(m_form->Session().PatternKind(), TPatternKind::Circles);
    QVERIFY(m_form->LegendLabel->text().contains(QStringLiteral("a boundary crossing")));
}

QTEST_MAIN(TestMicrographForm)
#include "tst_micrographform.moc"
