#include "app/inputgrid.h"

#include "core/defs.h"
#include "core/samplecounts.h"

TInputGrid::TInputGrid(QWidget *parent)
    : QTableView(parent)
{
    setModel(&SampleCounts());
}

void TInputGrid::SetupGrid()
{
    ClearGrid();
}

void TInputGrid::ClearGrid()
{
    SampleCounts().Clear();
    setCurrentIndex(model()->index(0, TSampleCounts::CountColumn));
    EditRow = 1;
}

void TInputGrid::EnterCount(double value)
{
    Q_UNUSED(value);
}
