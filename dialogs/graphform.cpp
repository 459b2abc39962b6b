#include "dialogs/graphform.h"

TGraphForm *GraphForm = nullptr;

TGraphForm::TGraphForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Vorb's Method - Graph"));
}

void TGraphForm::ResetGraph()
{
}

void TGraphForm::UpdateGraph()
{
}
