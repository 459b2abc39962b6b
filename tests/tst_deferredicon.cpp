// A deferred standard icon, and a button icon read without the image
// plugins, must be indistinguishable from the style's own icon wherever it
// is drawn: as a pixmap at any scale, in any mode, and on a button.

#include "platform/deferredicon.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

// QtTest runs private slots in the order they are declared, which is what keeps
// buttonIconLoadsNoImagePlugin ahead of every slot that draws the style's icons.
class TestDeferredIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First: every other case loads the plugins through the style's icons.
    void buttonIconLoadsNoImagePlugin();
    // Each _data slot fills a table, and its partner slot runs once per row, reading that row
    // through QFETCH.
    void sameImages_data();
    void sameImages();
    void sameButton_data();
    void sameButton();
};

namespace {

// Reads the process's memory map on Linux and reports whether any mapped path contains
// "/imageformats/", the directory Qt loads its image format plugins from. If the file cannot be
// opened the result is false, so a missing map would look the same as a clean process.
bool ImagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

} // namespace

void TestDeferredIcon::buttonIconLoadsNoImagePlugin()
{
    // Without the map every probe reads false, and the last check, which expects a plugin, could
    // never pass; the test is skipped instead.
    if (!QFile::exists(QStringLiteral("/proc/self/maps")))
        QSKIP("no /proc/self/maps to read the loaded libraries from");
    // This precondition holds only because nothing earlier in the process has drawn a style icon.
    QVERIFY(!ImagePluginLoaded());
    const QIcon help = StandardButtonIcon(QStyle::SP_DialogHelpButton);
    // Drawing a pixmap, not only building the icon, is what forces the image to be read, so the
    // probe that follows covers the actual decoding.
    QVERIFY(!help.pixmap(16).isNull());
    QVERIFY(!ImagePluginLoaded());
    // The check itself can see a plugin: the style's own icon loads them.
    QVERIFY(!QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton).pixmap(16).isNull());
    // Proves the probe can see a plugin at all; otherwise the two earlier negative checks could
    // pass with a probe that never matches.
    QVERIFY(ImagePluginLoaded());
}

void TestDeferredIcon::sameImages_data()
{
    // which and mode hold a QStyle::StandardPixmap and a QIcon::Mode as ints; sameImages casts
    // them back.
    QTest::addColumn<bool>("button"); // StandardButtonIcon, else DeferredStandardIcon
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("extent");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("mode");

    QTest::newRow("OK, 16 px") << false << int(QStyle::SP_DialogOkButton) << 16 << 1.0 << int(QIcon::Normal);
    QTest::newRow("Cancel, 16 px, disabled") << false << int(QStyle::SP_DialogCancelButton) << 16 << 1.0
                                             << int(QIcon::Disabled);
    QTest::newRow("Clear, 16 px at twice the scale") << false << int(QStyle::SP_DialogResetButton) << 16 << 2.0
                                                     << int(QIcon::Normal);
    QTest::newRow("Help, 24 px, between the stored sizes") << false << int(QStyle::SP_DialogHelpButton) << 24 << 1.0
                                                           << int(QIcon::Active);
    QTest::newRow("button: Help, 16 px") << true << int(QStyle::SP_DialogHelpButton) << 16 << 1.0
                                         << int(QIcon::Normal);
    QTest::newRow("button: Close, 16 px, disabled") << true << int(QStyle::SP_DialogCloseButton) << 16 << 1.0
                                                    << int(QIcon::Disabled);
    QTest::newRow("button: Close, 24 px at twice the scale") << true << int(QStyle::SP_DialogCloseButton) << 24
                                                             << 2.0 << int(QIcon::Active);
    QTest::newRow("button: any other icon is the style's") << true << int(QStyle::SP_DialogOkButton) << 16 << 1.0
                                                           << int(QIcon::Normal);
}

void TestDeferredIcon::sameImages()
{
    QFETCH(bool, button);
    QFETCH(int, which);
    QFETCH(int, extent);
    QFETCH(qreal, scale);
    QFETCH(int, mode);

    const auto pixmap = static_cast<QStyle::StandardPixmap>(which);
    // The expectation is always the running style's own icon for the same pixmap, so the rows
    // follow whatever style the platform uses rather than fixed images.
    const QIcon deferred = button ? StandardButtonIcon(pixmap) : DeferredStandardIcon(pixmap);
    const QIcon style = QApplication::style()->standardIcon(pixmap);
    QVERIFY(!style.isNull());
    QVERIFY(!deferred.isNull());

    const QSize size(extent, extent);
    const auto iconMode = static_cast<QIcon::Mode>(mode);
    const QPixmap got = deferred.pixmap(size, scale, iconMode);
    const QPixmap want = style.pixmap(size, scale, iconMode);
    // Size and device pixel ratio are compared before the pixels, so a mismatch is reported as
    // such rather than as two unequal images.
    QCOMPARE(got.size(), want.size());
    QCOMPARE(got.devicePixelRatio(), want.devicePixelRatio());
    QCOMPARE(got.toImage(), want.toImage());
    // actualSize and availableSizes are also compared, so layout code that sizes itself from the
    // icon gets the same answers, not only the same pixels.
    QCOMPARE(deferred.actualSize(size, iconMode), style.actualSize(size, iconMode));
    QCOMPARE(deferred.availableSizes(iconMode), style.availableSizes(iconMode));
}

void TestDeferredIcon::sameButton_data()
{
    // The disabled row matters because a disabled button draws its icon in Disabled mode.
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void TestDeferredIcon::sameButton()
{
    QFETCH(bool, enabled);

    QPushButton deferred(DeferredStandardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
    QPushButton style(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
    // Both buttons get the same state and are resized to their own size hints; the hints are then
    // compared, so equal grabs also mean equal layout.
    for (QPushButton *button : {&deferred, &style}) {
        button->setEnabled(enabled);
        button->resize(button->sizeHint());
    }
    QCOMPARE(deferred.sizeHint(), style.sizeHint());
    // grab renders the whole button, frame and text included, so any difference in how the style
    // places or tints the icon shows up here.
    QCOMPARE(deferred.grab().toImage(), style.grab().toImage());
}

QTEST_MAIN(TestDeferredIcon)
#include "tst_deferredicon.moc"
