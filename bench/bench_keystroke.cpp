// One keystroke's answer with a full grid: the count of row 1 changes, then
// ProcessInput checks it, evaluates all 100 counts, shows the results and
// redraws the graph, and both windows repaint. The windows are the program's
// own, made by CreateWindows on the offscreen platform.
//
// Prints one line per batch: "<cpu µs> <wall µs>" per keystroke, averaged
// over the batch. Typing the count itself (and the repaint of its cell) is
// done before the clock starts, so only the answer to Enter is timed.
//
// usage: bench_keystroke [batches] [keystrokes per batch]

#include "benchdata.h"

#include "app/inputgrid.h"
#include "app/mainform.h"
#include "app/windows.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "dialogs/graphform.h"
#include "dialogs/newdlg.h"
#include "platform/slggraph.h"
#include "tests/uihooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Counts the paint events of one widget, so a run that repainted nothing is
// refused instead of being reported as fast.
class TPaintCounter : public QObject
{
public:
    explicit TPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

double CpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

bool WaitExposed(QWidget *widget)
{
    QElapsedTimer timer;
    timer.start();
    while (!(widget->windowHandle() && widget->windowHandle()->isExposed()) && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return widget->windowHandle() && widget->windowHandle()->isExposed();
}

// The windows live from here to the end of main, whichever way it returns.
struct TWindows
{
    TWindows() { CreateWindows(); }
    ~TWindows() { DestroyWindows(); }
    TWindows(const TWindows &) = delete;
    TWindows &operator=(const TWindows &) = delete;
};

int Fail(const char *why)
{
    std::fprintf(stderr, "bench_keystroke: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const int batches = argc > 1 ? std::atoi(argv[1]) : 15;
    const int perBatch = argc > 2 ? std::atoi(argv[2]) : 40;
    if (batches < 1 || perBatch < 1)
        return Fail("batches and keystrokes must be positive");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TUiHooks ui;
    ui.OnModal = [](QDialog &dialog) {
        if (&dialog == NewDlg)
            NewMeasurementDialog()->OKBtnClick();
    };

    const TWindows windows;
    MainForm->show();
    // New with the dialog's defaults: 95 %, 100 mm, 100.
    MainForm->NewBtnClick();
    if (!NewMeasurementDialog()->Accepted)
        return Fail("New was not accepted");
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        SampleCounts().SetCount(row, BenchCountText(row));
    MainForm->InputGrid->EditRow = TSampleCounts::RowTotal;
    MainForm->InputGrid->ProcessInput();
    if (InterceptResults.SampleCount != TSampleCounts::RowTotal)
        return Fail("the grid did not evaluate to 100 samples");
    MainForm->GraphBtnClick();
    if (!WaitExposed(MainForm) || !WaitExposed(GraphForm))
        return Fail("the windows were never exposed");
    QApplication::processEvents();
    ui.Messages.clear();
    ui.Modals.clear();

    TPaintCounter mainPaints(MainForm->InterceptsLabel);
    TPaintCounter graphPaints(GraphForm->SLGgraph1);

    // Row 1 changes between two counts of 50 or more, the first of them not
    // the one already evaluated, so every keystroke changes the total of
    // intercepts on the panel and no low-count warning comes up.
    const QString counts[2] = {BenchCountText(1) + QStringLiteral(".5"), BenchCountText(1)};
    int keystroke = 0;
    for (int b = 0; b < batches; ++b) {
        double cpu = 0;
        double wall = 0;
        for (int k = 0; k < perBatch; ++k, ++keystroke) {
            SampleCounts().SetCount(1, counts[keystroke % 2]);
            MainForm->InputGrid->EditRow = 1;
            MainForm->InputGrid->EditPending = true;
            QApplication::processEvents();
            const int mainBefore = mainPaints.Paints;
            const int graphBefore = graphPaints.Paints;

            QElapsedTimer clock;
            const double cpu0 = CpuMicroseconds();
            clock.start();
            MainForm->InputGrid->ProcessInput();
            QApplication::sendPostedEvents();
            const qint64 ns = clock.nsecsElapsed();
            cpu += CpuMicroseconds() - cpu0;
            wall += ns / 1e3;

            if (mainPaints.Paints == mainBefore || graphPaints.Paints == graphBefore)
                return Fail("a keystroke left a window unpainted");
        }
        std::printf("%.2f %.2f\n", cpu / perBatch, wall / perBatch);
        std::fflush(stdout);
    }
    if (!ui.Messages.isEmpty() || !ui.Modals.isEmpty())
        return Fail("a message box or dialog came up while typing");
    return 0;
}
