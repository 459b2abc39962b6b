// Save and Print when the file system says no, driven through the main
// window's buttons with the file and print dialogs answered by hooks. Every
// failure ends in the beep and then its one message, and a report saved
// earlier keeps every byte; long and non-ASCII paths simply work.

#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/newdlg.h"
#include "platform/filedialogs.h"
#include "app/reportcommands.h"
#include "reports/textreport.h"
#include "tests/uihooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace {

const QString SaveFailed = QStringLiteral("Unable to save the results as file ");
const QString PrintFailed = QStringLiteral("Unable to print the results.");
const QByteArray OldReport("an earlier report\r\n");
const QByteArray OldPdf("%PDF-1.4 an earlier printout\n");

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every name below a folder, however deep, so that a stray temporary file
// anywhere shows.
QStringList Tree(const QString &root)
{
    QStringList names;
    const QDir dir(root);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name)) {
        names << info.fileName();
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &inner : Tree(info.filePath()))
                names << info.fileName() + QLatin1Char('/') + inner;
        }
    }
    return names;
}

bool SetImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A folder whose path is about `total` characters long below `root`, made of
// names short enough for any file system.
QString DeepFolder(const QString &root, int total)
{
    QString path = root;
    for (int level = 0; path.size() < total; ++level) {
        const int room = total - int(path.size()) - 1;
        const int length = qMin(room, 40);
        if (length <= 0)
            break;
        path += QLatin1Char('/') + QString(length, QLatin1Char('a' + level % 26));
    }
    return path;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void outputRefused_data();
    void outputRefused();
    void outputIntoLockedFolder_data();
    void outputIntoLockedFolder();
    void saveAccepted_data();
    void saveAccepted();
    void printAccepted_data();
    void printAccepted();

private:
    // A path that refuses writes for root as well: the immutable attribute
    // where the file system has it, plain permissions otherwise. Skips the
    // test when neither holds here.
    bool MakeReadOnly(const QString &path);
    QString Prepare(const QString &place, const QByteArray &oldBytes);
    void ClickSave(const QString &path);
    void ClickPrint(const QString &path);
    void VerifyRefused(const QString &message);

    std::unique_ptr<TUiHooks> m_ui;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_savedReport; // saved before each case, must never change
    QStringList m_immutable;
    QStringList m_permissions;
};

void TestFaults::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestFaults::init()
{
    m_ui = std::make_unique<TUiHooks>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    CreateWindows();

    m_ui->OnModal = [](QDialog &dialog) {
        if (&dialog != NewDlg)
            return;
        NewMeasurementDialog()->OperatorEdit->setText(QStringLiteral("A. Operator"));
        NewMeasurementDialog()->SpecimenEdit->setText(QStringLiteral("Brass 7"));
        NewMeasurementDialog()->OKBtnClick();
    };
    QTest::mouseClick(MainForm->NewBtn, Qt::LeftButton);
    QVERIFY(NewMeasurementDialog()->Accepted);
    for (int row = 1; row <= 6; ++row)
        SampleCounts().SetCount(row, QString::number(50 + row));
    EvaluateCounts();
    QVERIFY(MainForm->SaveBtn->isEnabled());

    // A report saved through the same button before the fault.
    m_savedReport = m_dir->filePath(QStringLiteral("VRB001.TXT"));
    ClickSave(m_savedReport);
    QCOMPARE(m_ui->Log, QStringList{QStringLiteral("modal")});
    QVERIFY(ReadAll(m_savedReport).startsWith("Vorb's Method\r\n"));

    // The measurement goes on, so a report written now would differ.
    SampleCounts().SetCount(7, QStringLiteral("61.5"));
    EvaluateCounts();
    m_ui->Log.clear();
    m_ui->Messages.clear();
    m_ui->Beeps = 0;
}

void TestFaults::cleanup()
{
    for (const QString &path : std::as_const(m_immutable))
        SetImmutable(path, false);
    m_immutable.clear();
    for (const QString &path : std::as_const(m_permissions))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_permissions.clear();
    SetSaveDialogHook({});
    SetPrintDialogHook({});
    DestroyWindows();
    m_dir.reset();
    m_ui.reset();
}

bool TestFaults::MakeReadOnly(const QString &path)
{
    if (SetImmutable(path, true)) {
        m_immutable << path;
    } else {
        m_permissions << path;
        const bool folder = QFileInfo(path).isDir();
        QFile::setPermissions(path, folder ? (QFile::ReadOwner | QFile::ExeOwner) : QFile::ReadOwner);
    }
    // Whatever was used must really refuse this user.
    const bool folder = QFileInfo(path).isDir();
    QFile probe(folder ? path + QStringLiteral("/.probe") : path);
    if (probe.open(folder ? QIODevice::WriteOnly : QIODevice::Append)) {
        probe.close();
        if (folder)
            probe.remove();
        return false;
    }
    return true;
}

// Sets up one place to save or print to, with an older output in it where
// the place can hold one, and returns the path to hand to the dialog.
QString TestFaults::Prepare(const QString &place, const QByteArray &oldBytes)
{
    const QDir dir(m_dir->path());
    const QString name = oldBytes == OldPdf ? QStringLiteral("report.pdf") : QStringLiteral("report.txt");
    if (place == QLatin1String("read-only folder, over its file")
        || place == QLatin1String("read-only folder, new file")) {
        dir.mkdir(QStringLiteral("locked"));
        const QString inside = dir.filePath(QStringLiteral("locked/") + name);
        WriteFile(inside, oldBytes);
        if (!MakeReadOnly(dir.filePath(QStringLiteral("locked"))))
            return QString();
        return place.endsWith(QLatin1String("new file")) ? dir.filePath(QStringLiteral("locked/new-") + name) : inside;
    }
    if (place == QLatin1String("read-only file")) {
        const QString path = dir.filePath(name);
        WriteFile(path, oldBytes);
        return MakeReadOnly(path) ? path : QString();
    }
    if (place == QLatin1String("a folder")) {
        dir.mkdir(QStringLiteral("folder"));
        return dir.filePath(QStringLiteral("folder"));
    }
    if (place == QLatin1String("full device"))
        return QStringLiteral("/dev/full");
    if (place == QLatin1String("folder removed after it was chosen")) {
        dir.mkdir(QStringLiteral("gone"));
        const QString path = dir.filePath(QStringLiteral("gone/") + name);
        WriteFile(path, oldBytes);
        QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively();
        return path;
    }
    if (place == QLatin1String("name longer than a file system allows"))
        return dir.filePath(QString(300, QLatin1Char('n')) + QStringLiteral(".txt"));
    if (place == QLatin1String("path longer than the system allows"))
        return DeepFolder(m_dir->path(), 5000) + QLatin1Char('/') + name;
    qFatal("unknown place %s", qPrintable(place));
    return QString();
}

void TestFaults::ClickSave(const QString &path)
{
    SetSaveDialogHook([path](TSaveDialog &dialog) {
        dialog.FileName = path;
        return true;
    });
    QTest::mouseClick(MainForm->SaveBtn, Qt::LeftButton);
}

void TestFaults::ClickPrint(const QString &path)
{
    SetPrintDialogHook([path](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    QTest::mouseClick(MainForm->PrintBtn, Qt::LeftButton);
}

void TestFaults::VerifyRefused(const QString &message)
{
    QCOMPARE(m_ui->Log, (QStringList{QStringLiteral("beep"), QStringLiteral("message")}));
    QCOMPARE(m_ui->Messages.size(), 1);
    QCOMPARE(m_ui->Messages.first().Text, message);
    QCOMPARE(m_ui->Messages.first().Kind, TMsgKind::Error);
    QCOMPARE(m_ui->Messages.first().Buttons, TMsgButtons::Ok);
}

void TestFaults::outputRefused_data()
{
    QTest::addColumn<bool>("print"); // the Print command to a PDF file, else Save
    QTest::addColumn<QString>("place");

    // A report the operator may write, in a folder the operator may not, is
    // written in place: outputIntoLockedFolder.
    for (const char *place : {"read-only folder, new file", "read-only file", "a folder", "full device",
                              "folder removed after it was chosen", "name longer than a file system allows",
                              "path longer than the system allows"})
        QTest::addRow("save: %s", place) << false << QString::fromLatin1(place);
    for (const char *place : {"folder removed after it was chosen", "read-only folder, new file", "read-only file",
                              "a folder", "full device"})
        QTest::addRow("print: %s", place) << true << QString::fromLatin1(place);
}

void TestFaults::outputRefused()
{
    QFETCH(bool, print);
    QFETCH(QString, place);
    const QByteArray old = print ? OldPdf : OldReport;
    const QString path = Prepare(place, old);
    if (path.isEmpty())
        QSKIP("nothing here makes a path refuse writes for this user");
    const QStringList before = Tree(m_dir->path());
    const QByteArray savedBytes = ReadAll(m_savedReport);

    if (print)
        ClickPrint(path);
    else
        ClickSave(path);

    VerifyRefused(print ? PrintFailed : SaveFailed + path);
    QCOMPARE(ReadAll(m_savedReport), savedBytes);
    QCOMPARE(Tree(m_dir->path()), before);
    if (QFileInfo(path).isFile())
        QCOMPARE(ReadAll(path), old);
    if (!print && place == QLatin1String("full device"))
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

void TestFaults::outputIntoLockedFolder_data()
{
    QTest::addColumn<bool>("print"); // the Print command to a PDF file, else Save

    QTest::newRow("save") << false;
    QTest::newRow("print") << true;
}

// A shared folder the operator may not write to, holding a file the
// operator may write: there is no room beside it for a whole new copy, so
// the file is written over in place, without a word.
void TestFaults::outputIntoLockedFolder()
{
    QFETCH(bool, print);
    const QString path = Prepare(QStringLiteral("read-only folder, over its file"), print ? OldPdf : OldReport);
    if (path.isEmpty())
        QSKIP("nothing here makes a folder refuse new files for this user");
    const QStringList before = Tree(m_dir->path());
    const QByteArray savedBytes = ReadAll(m_savedReport);

    if (print)
        ClickPrint(path);
    else
        ClickSave(path);

    QCOMPARE(m_ui->Log, QStringList{});
    if (print) {
        const QByteArray pdf = ReadAll(path);
        QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(100).constData());
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    } else {
        QByteArray expected;
        QVERIFY(TextReportBytes(CollectReportData(), &expected));
        QVERIFY(expected.contains("  Samples: 7\r\n"));
        QCOMPARE(ReadAll(path), expected);
        QCOMPARE(SaveDialog1().FileName, path);
    }
    QCOMPARE(Tree(m_dir->path()), before);
    QCOMPARE(ReadAll(m_savedReport), savedBytes);
}

void TestFaults::saveAccepted_data()
{
    QTest::addColumn<QString>("folder"); // below the temporary folder; "deep" for a 200-character path
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("overwrite");

    QTest::newRow("200-character path") << "deep" << "VRB001.TXT" << false;
    QTest::newRow("200-character path over an older report") << "deep" << "VRB001.TXT" << true;
    QTest::newRow("non-ASCII name") << "reports" << QString::fromUtf8("Schliff Ø12 Körnung 試料 зерно.txt") << false;
    QTest::newRow("non-ASCII folder, over an older report")
        << QString::fromUtf8("Präparate – März") << QString::fromUtf8("Probe ½ ü.TXT") << true;
}

void TestFaults::saveAccepted()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, overwrite);

    const QString where = folder == QLatin1String("deep")
                              ? DeepFolder(m_dir->path(), 200 - int(name.size()) - 1)
                              : QDir(m_dir->path()).filePath(folder);
    QVERIFY(QDir().mkpath(where));
    const QString path = where + QLatin1Char('/') + name;
    if (folder == QLatin1String("deep"))
        QCOMPARE(path.size(), 200);
    if (overwrite)
        QVERIFY(WriteFile(path, OldReport));
    const QByteArray savedBytes = ReadAll(m_savedReport);

    ClickSave(path);

    QCOMPARE(m_ui->Log, QStringList{});
    QByteArray expected;
    QVERIFY(TextReportBytes(CollectReportData(), &expected));
    QVERIFY(expected.contains("  Samples: 7\r\n"));
    QCOMPARE(ReadAll(path), expected);
    // The name is kept exactly as chosen, and nothing else is left beside it.
    QCOMPARE(QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{name});
    QCOMPARE(SaveDialog1().FileName, path);
    QCOMPARE(ReadAll(m_savedReport), savedBytes);
}

void TestFaults::printAccepted_data()
{
    QTest::addColumn<QString>("folder"); // below the temporary folder; "deep" for a 200-character path
    QTest::addColumn<QString>("name");

    QTest::newRow("200-character path over an older printout") << "deep" << "report.pdf";
    QTest::newRow("non-ASCII name over an older printout")
        << QString::fromUtf8("Ausdrücke") << QString::fromUtf8("Schliff Ø12 試料.pdf");
}

void TestFaults::printAccepted()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);

    const QString where = folder == QLatin1String("deep")
                              ? DeepFolder(m_dir->path(), 200 - int(name.size()) - 1)
                              : QDir(m_dir->path()).filePath(folder);
    QVERIFY(QDir().mkpath(where));
    const QString path = where + QLatin1Char('/') + name;
    if (folder == QLatin1String("deep"))
        QCOMPARE(path.size(), 200);
    QVERIFY(WriteFile(path, OldPdf));

    ClickPrint(path);

    QCOMPARE(m_ui->Log, QStringList{});
    const QByteArray pdf = ReadAll(path);
    QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(100).constData());
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    QCOMPARE(pdf.count("/Type /Page\n"), 1);
    QCOMPARE(QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{name});
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
