// The yardstick for the program's start-up: a plain replica of its main
// window, built from stock widgets alone: the count grid of 100 rows, the
// settings and results panels with their caption and value lines, and the
// column of nine buttons, in the same layout. It links no code of the
// program, so the program's start-up over it is what the program adds: its
// other windows, records and libraries. It quits as soon as it is shown.

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QGroupBox *Panel(const char *title, const QStringList &captions)
{
    auto *group = new QGroupBox(QString::fromLatin1(title));
    auto *lines = new QVBoxLayout(group);
    for (const QString &caption : captions) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(caption));
        row->addWidget(new QLabel);
        row->addStretch(1);
        lines->addLayout(row);
    }
    lines->addStretch(1);
    return group;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Replica"));

    auto *input = new QGroupBox(QStringLiteral("Input"));
    auto *model = new QStandardItemModel(100, 1, &window);
    model->setHorizontalHeaderLabels({QStringLiteral("Count")});
    auto *grid = new QTableView;
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEnabled(false);
    (new QVBoxLayout(input))->addWidget(grid);

    auto *panels = new QVBoxLayout;
    panels->addWidget(Panel("Settings", {QStringLiteral("Magnification:"), QStringLiteral("Confidence Level:"),
                                         QStringLiteral("Test Line:"), QStringLiteral("Test Area:")}));
    panels->addWidget(Panel("Results", {QStringLiteral("Samples:"), QStringLiteral("Total Intercepts:"),
                                        QStringLiteral("Total Line Length:"), QStringLiteral("Minimum:"),
                                        QStringLiteral("Maximum:"), QStringLiteral("Mean:"),
                                        QStringLiteral("Standard Deviation:"), QStringLiteral("Standard Error:"),
                                        QStringLiteral("Relative Error:"), QStringLiteral("Confidence Interval:"),
                                        QStringLiteral("Relative Interval:"), QStringLiteral("ASTM Grain Size:")}));
    panels->addStretch(1);

    auto *buttons = new QVBoxLayout;
    for (const char *name : {"&New", "&Keypad", "&Graph", "&Print", "&Save", "&Help", "&About", "&Close",
                             "&Micrograph"})
        buttons->addWidget(new QPushButton(QString::fromLatin1(name)));
    buttons->addStretch(1);

    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(input);
    layout->addLayout(panels, 1);
    layout->addLayout(buttons);
    window.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
