#pragma once
// Polishing scratches on a boundary map. A scratch is a thin dark line, so
// the ridge measure finds it as readily as a boundary, and every pattern
// that crosses it would get a mark. What sets it apart is its course: it
// runs straight (or nearly) for many grain diameters, through the junctions
// it meets, where a boundary bends or ends at the next triple point within
// about one diameter. Twin boundaries and the edges of coarse grains are
// straight too, but end where their grain ends.
//
// FindScratches follows every straight run of crest pixels across the gaps
// that junctions leave in it. A run that boundaries cross, going on
// straight on both sides of it, several times over is a scratch: boundaries
// meet one another at triple points, from one side. EraseScratches takes the
// scratches off the crests, keeping the pixels where a boundary crosses one.

#include <QImage>
#include <QPoint>
#include <QPointF>

#include <vector>

struct TScratch
{
    QPointF From, To;
    // The crest pixels the run took up, in order from From to To.
    std::vector<QPoint> Pixels;
};

// Crests: Format_MonoLSB, bit 1 on a crest pixel, the crests about one pixel
// wide.
std::vector<TScratch> FindScratches(const QImage &crests);

// Clears each scratch's pixels and the pixel either side of it, except where
// crest on both sides shows a boundary crossing it.
void EraseScratches(QImage &crests, const std::vector<TScratch> &scratches);
