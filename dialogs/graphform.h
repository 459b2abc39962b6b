#pragma once
// The distribution graph window: the 7-bar histogram of the per-sample
// intercept lengths and the normal density curve of their mean and standard
// deviation. It is handed the results and histogram to draw and draws them
// through its chart control; the fitting arithmetic is in core/graphfit.h.

#include "core/defs.h"

#include <QString>
#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QStatusBar;
class TSLGgraph;

class TGraphForm : public QWidget
{
    Q_OBJECT

public:
    explicit TGraphForm(QWidget *parent = nullptr);

    // The empty graph for a new measurement, titled with the specimen.
    void ResetGraph(const QString &title);
    // Status texts, axes, curve and bars from these results; nothing below
    // five samples.
    // The planimetric method's field values are N_A in grains per mm²,
    // drawn as they are; intercept lengths are drawn in the mean's unit.
    void UpdateGraph(const TInterceptResults &results, const TIntervalHistogram &histogram,
                     TMeasurementMethod method = TMeasurementMethod::Intercept);

    // The chart as it shows now, at its own size, as PNG or SVG by the
    // path's extension.
    bool SavePicture(const QString &path, QString *error) const;

    QString StatusText(int panel) const;

    TSLGgraph *const SLGgraph1;
    QStatusBar *const GraphStatusBar;
    QAction *const CopyItem;
    QAction *const SavePictureItem;

    static constexpr int PanelCount = 5;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceStatusBar();
    void CopyItemClick();
    void SavePictureItemClick();
    void SetStatusTexts(const QString &samples, const QString &min, const QString &max, const QString &mean,
                        const QString &sdev);
    void DrawHistogram(double lo, double w, bool allEqual, int sampleCount);

    std::array<QLabel *, PanelCount> m_panels{};
    // The histogram the last UpdateGraph fitted its axes to.
    TIntervalHistogram m_histogram;
};

extern TGraphForm *GraphForm;
