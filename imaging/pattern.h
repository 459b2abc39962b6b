#pragma once
// A field's test pattern and its marks, in image pixels: the origin is the
// top-left corner of the top-left pixel, x to the right, y down. Everything in
// imaging/ works in these coordinates; only the window maps them to the screen.

#include <QLineF>
#include <QPointF>
#include <QVector>

enum class TPatternKind { Line, Lines, Circles };

struct TPatternCircle
{
    QPointF Centre;
    double Radius = 0;
};

struct TTestPattern
{
    TPatternKind Kind = TPatternKind::Circles;
    QVector<QLineF> Lines;
    QVector<TPatternCircle> Circles;
};

// One counted (or proposed) intercept on the pattern. Weights follow the
// intercept rules: 1 a boundary crossing, 0.5 a line end inside a grain or a
// tangent hit, 1.5 a crossing at a triple point.
struct TMark
{
    QPointF Pos;
    double Weight = 1;
};
