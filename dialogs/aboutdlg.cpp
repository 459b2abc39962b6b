#include "dialogs/aboutdlg.h"

#include "core/defs.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

TAboutDlg *AboutDlg = nullptr;

namespace {

constexpr int DesignWidth = 316;
constexpr int DesignHeight = 325;
constexpr int DesignPagesHeight = 273;

QFont SerifFont(int pixels)
{
    // Where the serif face is missing, fontconfig's serif stand-in is used.
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

QFont SmallFont(const QFont &base, bool bold)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

} // namespace

TAboutDlg::TAboutDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("About"));

    TitleLbl = new QLabel;
    TitleLbl->setFont(SerifFont(24));
    SubtitleLbl = new QLabel;
    SubtitleLbl->setFont(SerifFont(16));
    SubtitleLbl->setWordWrap(true);
    VersionLbl = new QLabel;
    VersionLbl->setFont(SmallFont(font(), true));
    DescriptionLbl = new QLabel;
    DescriptionLbl->setFont(SmallFont(font(), false));
    DescriptionLbl->setWordWrap(true);
    for (QLabel *label : {TitleLbl, SubtitleLbl, VersionLbl})
        label->setAlignment(Qt::AlignHCenter);

    // The sheet goes into its page while still empty: becoming the current
    // page lays it out, and laying out the labels would load their fonts.
    AboutSheet = new QWidget;
    auto *sheet = new QVBoxLayout(AboutSheet);
    PageControl = new QTabWidget;
    PageControl->addTab(AboutSheet, QStringLiteral("About"));
    PageControl->setMinimumHeight(DesignPagesHeight);
    sheet->setContentsMargins(16, 16, 16, 16);
    sheet->setSpacing(12);
    sheet->addWidget(TitleLbl);
    sheet->addWidget(SubtitleLbl);
    sheet->addWidget(VersionLbl);
    sheet->addWidget(DescriptionLbl);
    sheet->addStretch(1);

    OKBtn = new QPushButton(QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);

    auto *dialog = new QVBoxLayout(this);
    dialog->setContentsMargins(0, 0, 8, 8);
    dialog->addWidget(PageControl, 1);
    dialog->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TAboutDlg::OKBtnClick);

    FormCreate();
}

void TAboutDlg::setVisible(bool visible)
{
    // Sizing measures the texts in their own fonts, and loading those fonts
    // is most of what this box costs; the program starts quicker when that
    // waits for the first time the box is shown.
    if (visible && !m_fitted) {
        m_fitted = true;
        FitSize();
    }
    QDialog::setVisible(visible);
}

void TAboutDlg::FitSize()
{
    // The word-wrapped labels decide the height for the width.
    layout()->activate();
    const int width = qMax(DesignWidth, minimumSizeHint().width());
    const int height = qMax(DesignHeight, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                                         : sizeHint().height());
    setFixedSize(width, height);
}

void TAboutDlg::FormCreate()
{
    PageControl->setCurrentWidget(AboutSheet);
    TitleLbl->setText(QStringLiteral("Vorb's Method"));
    SubtitleLbl->setText(QStringLiteral("Grain Size Measurement Using Vorb's Method"));
    VersionLbl->setText(QStringLiteral("Version: ") + QLatin1String(ProgramVersion) + QStringLiteral(", November 28, 1999"));
    DescriptionLbl->setText(
        QStringLiteral("This is an implementation of Vorb's method, the mean lineal intercept method for "
                       "measuring grain size.  It's purpose is to make manual intercept counting, calculating "
                       "the results and the sampling statistics easier and educational."));
}

void TAboutDlg::OKBtnClick()
{
    accept();
}

void TAboutDlg::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
