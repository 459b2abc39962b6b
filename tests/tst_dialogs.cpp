// The low-count warning and the About box, and the layout of every window
// this program draws with its own texts: nothing clipped, nothing on top of
// something else, at this platform's font sizes.

#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/newdlg.h"
#include "dialogs/warningdlg.h"
#include "tests/uihooks.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <memory>

// init builds every window afresh and cleanup destroys them, so each test function and each data
// row starts from newly made dialogs: unticked boxes, default results, nothing shown. The hooks
// are created before the windows and released only after they are gone.
class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void warningTexts();
    void warningBeepsEveryTime();
    void warningTickLastsWhicheverWayItCloses_data();
    void warningTickLastsWhicheverWayItCloses();
    void warningShowsAtItsPlace();
    void aboutTexts_data();
    void aboutTexts();
    void aboutBox();
    void textsWhole_data();
    void textsWhole();

private:
    // Hooks shared with the program: Beeps counts beeps, Log collects messages, and OnModal runs
    // in place of a modal dialog's own loop. They are made anew for each test, so what a test
    // reads from them is only that test's.
    std::unique_ptr<TUiHooks> m_ui;
};

void TestDialogs::initTestCase()
{
    // A fixed English default locale keeps the texts and numbers checked below independent of the
    // machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Hiding or closing the last visible dialog must not end the application while later tests
    // still need it.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestDialogs::init()
{
    m_ui = std::make_unique<TUiHooks>();
    CreateWindows();
}

void TestDialogs::cleanup()
{
    DestroyWindows();
    m_ui.reset();
}

void TestDialogs::warningTexts()
{
    QCOMPARE(WarningDlg->windowTitle(), QStringLiteral("Vorb's Method - Warning"));
    QCOMPARE(WarningDlg->HeadingLbl->text(), QStringLiteral("Warning"));
    QVERIFY(WarningDlg->HeadingLbl->font().bold());
    // Pixel size rather than point size: pixelSize() gives -1 for a font set in points, so this
    // also checks that a pixel size was set, which does not vary with screen resolution.
    QCOMPARE(WarningDlg->HeadingLbl->font().pixelSize(), 19);
    QCOMPARE(WarningDlg->MessageLbl->text(),
             QStringLiteral("For good statistics the test line should intercept at least 50 grains.  You may need to "
                            "use a longer test line or choose a lower magnification."));
    QVERIFY(WarningDlg->MessageLbl->wordWrap());
    QCOMPARE(WarningDlg->ShowCheckBox->text(), QStringLiteral("Don't show this message again."));
    QVERIFY(!WarningDlg->ShowCheckBox->isChecked());
    // Being the default button is what lets Return close the dialog in warningBeepsEveryTime.
    QVERIFY(WarningDlg->OKBtn->isDefault());
}

void TestDialogs::warningBeepsEveryTime()
{
    // One beep per showing: the count goes to 1 on the first show and to 2 on the second, so the
    // beep belongs to show, not to construction.
    WarningDlg->show();
    QCOMPARE(m_ui->Beeps, 1);
    // Return presses the default OK button, which accepts and hides the dialog.
    QTest::keyClick(WarningDlg, Qt::Key_Return);
    QVERIFY(!WarningDlg->isVisible());
    QCOMPARE(WarningDlg->result(), int(QDialog::Accepted));
    WarningDlg->show();
    QCOMPARE(m_ui->Beeps, 2);
    WarningDlg->hide();
}

void TestDialogs::warningTickLastsWhicheverWayItCloses_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

void TestDialogs::warningTickLastsWhicheverWayItCloses()
{
    QFETCH(bool, closeBox);
    WarningDlg->show();
    // Waiting for exposure makes sure the mouse click reaches a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(WarningDlg));
    // Ticks the box, then closes either by OK or through the window system's close request; the
    // tick must survive both paths.
    QTest::mouseClick(WarningDlg->ShowCheckBox, Qt::LeftButton);
    if (closeBox)
        WarningDlg->windowHandle()->close();
    else
        QTest::mouseClick(WarningDlg->OKBtn, Qt::LeftButton);
    QVERIFY(!WarningDlg->isVisible());
    QVERIFY(WarningDlg->ShowCheckBox->isChecked());

    // Showing again must not reset the box, so a tick lasts for the rest of the session.
    WarningDlg->show();
    QVERIFY(WarningDlg->ShowCheckBox->isChecked());
    WarningDlg->hide();
}

void TestDialogs::warningShowsAtItsPlace()
{
    WarningDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(WarningDlg));
    // The position is read only after the window has been exposed.
    QCOMPARE(WarningDlg->pos(), QPoint(248, 201));
    WarningDlg->hide();
}

void TestDialogs::aboutTexts_data()
{
    // label names an About box member, pixels is its expected pixel size, and wraps says whether
    // word wrap is on.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("wraps");

    QTest::newRow("title") << "TitleLbl" << "Vorb's Method" << 24 << false;
    QTest::newRow("subtitle") << "SubtitleLbl" << "Grain Size Measurement Using Vorb's Method" << 16 << true;
    QTest::newRow("version") << "VersionLbl" << "Version: 2.02, November 28, 1999" << 11 << false;
    QTest::newRow("description")
        << "DescriptionLbl"
        << "This is an implementation of Vorb's method, the mean lineal intercept method for measuring grain size.  "
           "It's purpose is to make manual intercept counting, calculating the results and the sampling statistics "
           "easier and educational."
        << 11 << true;
}

void TestDialogs::aboutTexts()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(bool, wraps);

    // Maps the row names to the labels. Every row must use one of these four names, since value()
    // gives a null pointer for any other.
    const QHash<QString, QLabel *> labels{{"TitleLbl", AboutBox()->TitleLbl},
                                          {"SubtitleLbl", AboutBox()->SubtitleLbl},
                                          {"VersionLbl", AboutBox()->VersionLbl},
                                          {"DescriptionLbl", AboutBox()->DescriptionLbl}};
    const QLabel *shown = labels.value(label);
    QCOMPARE(shown->text(), text);
    QCOMPARE(shown->font().pixelSize(), pixels);
    // Every label except the description is bold.
    QCOMPARE(shown->font().bold(), label != QLatin1String("DescriptionLbl"));
    QCOMPARE(shown->wordWrap(), wraps);
    // All four labels must sit directly on the About page.
    QCOMPARE(shown->parentWidget(), AboutBox()->AboutSheet);
}

void TestDialogs::aboutBox()
{
    QCOMPARE(AboutBox()->windowTitle(), QStringLiteral("About"));
    QVERIFY(AboutBox()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(AboutBox()->PageControl->currentWidget(), AboutBox()->AboutSheet);
    QCOMPARE(AboutBox()->PageControl->tabText(0), QStringLiteral("About"));
    QCOMPARE(AboutBox()->OKBtn->text(), QStringLiteral("&OK"));

    // It can be shown again and again, closed by OK or by its close box.
    for (int round = 0; round < 2; ++round) {
        // The first round closes with OK, the second through the window handle, which takes the
        // window system's close path instead of a button.
        AboutBox()->show();
        QVERIFY(QTest::qWaitForWindowExposed(AboutBox()));
        if (round == 0)
            QTest::mouseClick(AboutBox()->OKBtn, Qt::LeftButton);
        else
            AboutBox()->windowHandle()->close();
        QVERIFY(!AboutBox()->isVisible());
    }
    // Neither showing nor closing the box twice may write anything to the hooks' log.
    QVERIFY(m_ui->Log.isEmpty());
}

void TestDialogs::textsWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("magnification");

    // line and magnification are used only for the main window, where they are typed into the New
    // Measurement dialog; the long values make the result texts wider.
    QTest::newRow("main window, worked example") << "main" << "100" << "100";
    QTest::newRow("main window, long values") << "main" << "100000" << "0.001";
    QTest::newRow("New Measurement") << "new" << "" << "";
    QTest::newRow("About") << "about" << "" << "";
    QTest::newRow("warning") << "warning" << "" << "";
}

void TestDialogs::textsWhole()
{
    QFETCH(QString, window);
    QFETCH(QString, line);
    QFETCH(QString, magnification);

    QWidget *shown = nullptr;
    if (window == QLatin1String("main")) {
        // Clicking New opens the New Measurement dialog modally. The hook fills in both fields and
        // presses OK in place of a user, so it has to be set before the click.
        m_ui->OnModal = [&](QDialog &) {
            NewMeasurementDialog()->LineEdit->setText(line);
            NewMeasurementDialog()->MagEdit->setText(magnification);
            NewMeasurementDialog()->OKBtnClick();
        };
        MainForm->NewBtn->click();
        int row = 0;
        // ++row fills rows 1 to 5 with 40, 50, 50, 50 and 80, and evaluating them puts full texts
        // into the result labels, which are then laid out.
        for (const char *count : {"40", "50", "50", "50", "80"})
            SampleCounts().SetCount(++row, QString::fromLatin1(count));
        EvaluateCounts();
        // Guards against a silent pass: empty result labels would fit anywhere.
        QVERIFY(!MainForm->ASTMGrainSizeLbl->text().isEmpty());
        shown = MainForm;
    } else if (window == QLatin1String("new")) {
        shown = NewMeasurementDialog();
    } else if (window == QLatin1String("about")) {
        shown = AboutBox();
    } else {
        shown = WarningDlg;
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    // Every text the window draws, and the fields and boxes the operator
    // uses; the inside parts of composite controls are theirs to place.
    QList<QWidget *> parts;
    // findChildren searches recursively, so widgets inside pages and group boxes are included too.
    for (QWidget *child : shown->findChildren<QWidget *>()) {
        // isVisibleTo drops widgets that would not appear even while the window is shown, such as
        // those on hidden pages.
        if (!child->isVisibleTo(shown))
            continue;
        const bool part = qobject_cast<QLabel *>(child) || qobject_cast<QAbstractButton *>(child)
                          || qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child)
                          || qobject_cast<QAbstractScrollArea *>(child) || qobject_cast<QTabBar *>(child);
        bool inner = false;
        // Walks from the child up to the window; any scroll area, combo box, tab bar, button or
        // line edit on the way makes the child an inner part of that control, which is left to
        // place it.
        for (QWidget *up = child->parentWidget(); up && up != shown; up = up->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea *>(up) || qobject_cast<QComboBox *>(up) || qobject_cast<QTabBar *>(up)
                || qobject_cast<QAbstractButton *>(up) || qobject_cast<QLineEdit *>(up))
                inner = true;
        }
        if (part && !inner)
            parts << child;
    }
    // Requiring at least four parts keeps a window that shows nothing from passing with nothing to
    // compare.
    QVERIFY(parts.size() >= 4);

    // Names a widget by its class and, for labels and buttons, its text, so a failure says which
    // one.
    const auto describe = [](const QWidget *w) {
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            text = label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            text = button->text();
        return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text);
    };

    QList<QRect> places;
    for (const QWidget *part : parts) {
        // mapTo gives the part's origin in the window's coordinates; together with its size this
        // is the rectangle that must lie wholly inside the window.
        const QRect place(part->mapTo(shown, QPoint(0, 0)), part->size());
        QVERIFY2(shown->rect().contains(place), qPrintable(describe(part)));
        const QSize hint = part->sizeHint();
        // A wrapping label is whole if its height holds the text wrapped at the width it was
        // given, which is what heightForWidth reports.
        if (const auto *label = qobject_cast<const QLabel *>(part); label && label->wordWrap()) {
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(describe(part)));
        } else if (qobject_cast<const QLabel *>(part) || qobject_cast<const QAbstractButton *>(part)) {
            QVERIFY2(part->width() >= hint.width() && part->height() >= hint.height(),
                     qPrintable(describe(part) + QStringLiteral(" %1x%2 < %3x%4")
                                                     .arg(part->width())
                                                     .arg(part->height())
                                                     .arg(hint.width())
                                                     .arg(hint.height())));
        }
        places << place;
    }
    // Each pair is checked once, j running above i; any overlap fails and names both widgets.
    for (int i = 0; i < parts.size(); ++i) {
        for (int j = i + 1; j < parts.size(); ++j) {
            QVERIFY2(!places.at(i).intersects(places.at(j)),
                     qPrintable(describe(parts.at(i)) + QStringLiteral(" overlaps ") + describe(parts.at(j))));
        }
    }
    shown->hide();
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
