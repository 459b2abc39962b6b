#pragma once
// The distribution graph window: the 7-bar histogram of the per-sample
// intercept lengths and the normal density curve of their mean and standard
// deviation. It reads the process-wide results and histogram and draws them
// through its chart control; it computes no statistics of its own.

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

    // The empty graph for a new measurement.
    void ResetGraph();
    // Status texts, axes, curve and bars from the current results; nothing
    // below five samples.
    void UpdateGraph();

    // The chart as it shows now, at its own size, as PNG or SVG by the
    // path's extension.
    bool SavePicture(const QString &path, QString *error) const;

    // Lengths in mm to the unit the status texts and the results panel use,
    // chosen from the current mean.
    static double ScaleLength(double mm);
    static QString LengthAxisLabel();
    // The normal density with mean m and standard deviation s, all in the
    // display unit.
    static long double NormalDensity(long double x, long double m, long double s);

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
};

extern TGraphForm *GraphForm;

// The arithmetic of UpdateGraph, in the display unit. Kept apart from the
// window so the fitting rules can be checked number by number.
namespace GraphFit {

// The current X range stays while the mean sits near half its span, its
// sixth is near one standard deviation and every bar fits inside it.
bool KeepXRange(double x0, double x1, double m, double s, double lo, double hi, double w);
// A range of six standard deviations from three below the mean, widened to
// hold every bar, never starting below 0 and never narrower than 2 units.
void FitXRange(double m, double s, double lo, double hi, double w, double *x0, double *x1);
// The first m - i*s (i = 3, 4, ...) at or left of x0, found without
// stepping: a deviation tiny against m - x0 would need billions of steps.
long double CurveStart(long double m, long double s, long double x0);
// The density axis's decimals for an axis top t, or `current` below 1.
int DensityDecimals(long double top, int current);

} // namespace GraphFit

// For vorb-cli: the graph of `form` (or of the program's GraphForm) as the
// window shows it, into a PNG or SVG file by the path's extension. On failure
// returns false with the reason in *error.
bool SaveGraphPicture(const TGraphForm &form, const QString &path, QString *error);
bool SaveGraphPicture(const QString &path, QString *error);
