#pragma once
// The distribution graph window: the 7-bar histogram of the per-sample
// intercept lengths and the normal density curve of their mean and standard
// deviation.

#include <QWidget>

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
};

extern TGraphForm *GraphForm;
