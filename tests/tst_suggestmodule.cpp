// The boundary map and the suggestions as the desktop program has them: from
// the module it opens on first use. The module must give what the linked
// functions give, the program must start without it, and a missing or broken
// module must leave manual counting working after one clear message.

#include "imaging/countingsession.h"
#include "imaging/suggest.h"
#include "imaging/suggestmodule.h"
#include "tests/synth/synth.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TTold
{
    TSessionMessageKind Kind;
    QString Text;
};

} // namespace

class TestSuggestModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void moduleGivesTheLinkedResults();
    void unusableModuleLeavesCountingByHand_data();
    void unusableModuleLeavesCountingByHand();
    void moduleHoldsNoRecord();
    void startUpLoadsNoImageFilters();
    void programSetsUpNoStandardStreams();

private:
    QTemporaryDir m_dir;
    QString m_imagePath;
    std::unique_ptr<TSynthMicrograph> m_synth;
};

void TestSuggestModule::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
    TSynthParams params;
    params.Width = 640;
    params.Height = 480;
    params.MeanGrainDiameter = 40;
    params.Seed = 11;
    params.ScaleBar = true;
    m_synth = std::make_unique<TSynthMicrograph>(params);
    m_imagePath = m_dir.filePath(QStringLiteral("synthetic.png"));
    QVERIFY(m_synth->Image().save(m_imagePath, "png"));
}

// The module is the same code as the linked functions; what it hands back
// crosses from one copy of the libraries to the other and must arrive
// whole.
void TestSuggestModule::moduleGivesTheLinkedResults()
{
    TSuggestModule module(QStringLiteral(VORB_SUGGEST_MODULE));
    const TSuggestFunctions *functions = module.Functions();
    QVERIFY2(functions, qPrintable(module.Error()));
    QVERIFY(functions != &LinkedSuggestFunctions());
    const TSuggestFunctions &linked = LinkedSuggestFunctions();

    const QImage &image = m_synth->Image();
    QVERIFY(!m_synth->Annotations().isEmpty());
    const QVector<QRectF> annotations = functions->FindAnnotations(image);
    QVERIFY(!annotations.isEmpty());
    QCOMPARE(annotations, linked.FindAnnotations(image));

    const TBoundaryMap map = functions->MakeMap(image, TSuggestOptions());
    const TBoundaryMap mapHere = linked.MakeMap(image, TSuggestOptions());
    QVERIFY(!map.IsNull());
    QCOMPARE(map.Size(), image.size());
    QCOMPARE(functions->BlackAndWhite(map), linked.BlackAndWhite(mapHere));

    const TTestPattern lines = MakePattern(TPatternKind::Lines, 1200, QPointF(300, 220));
    const QVector<TMark> marks = functions->SuggestIntercepts(map, lines);
    QVERIFY(marks.size() > 5);
    QCOMPARE(marks.size(), linked.SuggestIntercepts(mapHere, lines).size());

    const TTestPattern area = MakePattern(TPatternKind::TestRectangle, 200 * 200, QPointF(300, 220));
    const TAreaSuggestion grains = functions->SuggestGrains(map, area, {});
    QVERIFY(!grains.Marks.isEmpty());
    QCOMPARE(grains.Marks.size(), linked.SuggestGrains(mapHere, area, {}).Marks.size());

    // A session handed the module reads the image's annotations and
    // suggests through it.
    TCountingSession session(&module);
    // A placement drawn at random can miss every boundary, and then there
    // is nothing to suggest; a fixed one keeps the check about the module.
    session.NewSeed = [] { return std::uint64_t(20261217); };
    QVector<TTold> told;
    session.Tell = [&told](TSessionMessageKind kind, const QString &text) { told.append({kind, text}); };
    session.SetMeasurement(100, 1000);
    QVERIFY(session.OpenImage(m_imagePath));
    QCOMPARE(session.Annotations(), annotations);
    QVERIFY(session.SetCalibration(0.5));
    QVERIFY(session.Suggest(TSuggestOptions(), 1));
    QVERIFY(!session.BoundaryPicture(TSuggestOptions()).isNull());
    QVERIFY(told.isEmpty());
}

void TestSuggestModule::unusableModuleLeavesCountingByHand_data()
{
    QTest::addColumn<QString>("file"); // in the test's folder; "" for none
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << QStringLiteral("missing/vorb-suggest.so") << QByteArray()
                             << QStringLiteral("cannot load ");
    QTest::newRow("not a library") << QStringLiteral("vorb-suggest.so") << QByteArray("not a shared object\n")
                                   << QStringLiteral("cannot load ");
    QTest::newRow("none found") << QString() << QByteArray() << QStringLiteral("was not found");
}

void TestSuggestModule::unusableModuleLeavesCountingByHand()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = file.isEmpty() ? QString() : dir.filePath(file);
    if (!bytes.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    TSuggestModule module(path);
    TCountingSession session(&module);
    // A placement drawn at random can miss every boundary, and then there
    // is nothing to suggest; a fixed one keeps the check about the module.
    session.NewSeed = [] { return std::uint64_t(20261217); };
    QVector<TTold> told;
    session.Tell = [&told](TSessionMessageKind kind, const QString &text) { told.append({kind, text}); };
    session.SetMeasurement(100, 1000);

    QVERIFY(session.OpenImage(m_imagePath));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].Kind, TSessionMessageKind::Warning);
    QVERIFY2(told[0].Text.contains(said) && told[0].Text.contains(QStringLiteral("counted by hand")),
             qPrintable(told[0].Text));
    if (!path.isEmpty())
        QVERIFY2(told[0].Text.contains(path), qPrintable(told[0].Text));
    QVERIFY(session.Annotations().isEmpty());

    // Counting by hand goes on; asking for suggestions again tells nothing
    // new.
    QVERIFY(session.SetCalibration(0.5));
    QVERIFY(session.HasPattern());
    QVERIFY(!session.Suggest(TSuggestOptions(), 1));
    QVERIFY(session.Proposals().isEmpty());
    QVERIFY(session.BoundaryPicture(TSuggestOptions()).isNull());
    QVERIFY(session.OpenImage(m_imagePath));
    QCOMPARE(told.size(), 1);
}

// A module that linked a measurement record would hold a second one, read
// where the program's holds the measurement. The symbol table tells.
void TestSuggestModule::moduleHoldsNoRecord()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("--defined-only"), QStringLiteral("--demangle"),
                                    QStringLiteral(VORB_SUGGEST_MODULE)});
    if (!nm.waitForStarted())
        QSKIP("nm (binutils) is not installed");
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    const QString symbols = QString::fromUtf8(nm.readAllStandardOutput());
    QVERIFY2(symbols.contains(QLatin1String(" " VORB_SUGGEST_SYMBOL)), "the symbol table names not even the entry point");
    const QRegularExpression record(QStringLiteral(
        "^\\S+ \\w (MeasurementSettings|SessionInfo|InterceptResults|IntervalHistogram|EvaluationHooks|SampleCounts\\(\\))$"),
                                    QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = record.match(symbols);
    QVERIFY2(!found.hasMatch(), qPrintable(found.captured(0)));
}

// The image filters and the libraries they bring are what the module keeps
// out of start-up; the image format plugins are opened with the first image. The dynamic loader's own log tells what the program
// really loaded before its main window was shown.
void TestSuggestModule::startUpLoadsNoImageFilters()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VORB_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), runtime.path());
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess vorb;
    vorb.setProcessEnvironment(env);
    vorb.start(QStringLiteral(VORB_PATH), {});
    QVERIFY(vorb.waitForFinished(60000));
    QCOMPARE(vorb.exitCode(), 0);
    const QByteArray log = vorb.readAllStandardError();
    QVERIFY2(log.contains("libQt6Widgets.so"), "the loader's log names no library; LD_DEBUG did not take");
    // Nor do the main window's icons need the image format plugins, nor
    // anything libtiff, which only the TIFF reader brings.
    for (const char *library : {"libopencv_core", "libopencv_imgproc", "vorb-suggest.so", "/imageformats/", "libtiff.so"})
        QVERIFY2(!log.contains(library), library);
}

// The standard streams' static initialiser builds the streams and the
// classic locale at every start, for streams the program never writes to; a
// header that brings it in shows as a reference to it in the program.
void TestSuggestModule::programSetsUpNoStandardStreams()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("--undefined-only"), QStringLiteral("--demangle"),
                                    QStringLiteral(VORB_PATH)});
    if (!nm.waitForStarted())
        QSKIP("nm (binutils) is not installed");
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    const QByteArray symbols = nm.readAllStandardOutput();
    QVERIFY2(symbols.contains("QApplication::exec()"), "the symbol table names not even the event loop");
    QVERIFY(!symbols.contains("std::ios_base::Init::Init()"));
}

QTEST_GUILESS_MAIN(TestSuggestModule)
#include "tst_suggestmodule.moc"
