// The drawing module of vorb-cli: see clidraw.h.

#include "cli/clidraw.h"

#include "dialogs/graphform.h"
#include "reports/printreport.h"

#include <QApplication>

namespace {

QCoreApplication *CreateApplication(int &argc, char **argv)
{
    return new QApplication(argc, argv);
}

class TSpecimenOnly : public TSessionTextSource
{
public:
    explicit TSpecimenOnly(const QString &specimen)
        : m_specimen(specimen)
    {
    }
    QString OperatorText() const override { return QString(); }
    QString SpecimenText() const override { return m_specimen; }
    QStringList CommentLines() const override { return QStringList(); }

private:
    QString m_specimen;
};

bool SaveGraph(const TInterceptResults &results, const TIntervalHistogram &histogram, const QString &specimen,
               const QString &path, QString *error)
{
    // The graph window reads the process-wide records, which in this module
    // are its own copies.
    InterceptResults = results;
    IntervalHistogram = histogram;
    const TSpecimenOnly session(specimen);
    const TSessionTextSource *const oldSource = SessionInfo.Source;
    SessionInfo.Source = &session;
    TGraphForm graph;
    graph.ResetGraph();
    graph.UpdateGraph();
    const bool saved = SaveGraphPicture(graph, path, error);
    SessionInfo.Source = oldSource;
    return saved;
}

const TCliDrawing Drawing{TCliDrawing::CurrentVersion, CreateApplication, PrintReportToPdf, SaveGraph};

} // namespace

extern "C" Q_DECL_EXPORT const TCliDrawing *VorbCliDrawing()
{
    return &Drawing;
}
