#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

// The arithmetic of teaching click positions: Qt's device-independent positions turned into
// the screen pixels the click driver clicks in, and the random mode's list grid worked out
// from three taught presses.
namespace TeachGeometry {

// A position in Qt's device-independent units on a screen whose geometry Qt gives in those
// units and whose device pixel ratio is dpr, in screen pixels, which count from the primary
// screen's top left corner (primaryOrigin, in Qt's units). Qt keeps a screen's top left corner
// the same in both units.
QPoint toScreenPixels(const QPointF &logical, const QRect &screenGeometry, qreal dpr,
                      const QPoint &primaryOrigin);
QRect toScreenPixels(const QRect &logical, const QRect &screenGeometry, qreal dpr,
                     const QPoint &primaryOrigin);

// One press taught on a list page: where it landed, in screen pixels, and how far the page
// was scrolled at that moment, in the page's CSS pixels.
struct ListPress
{
    QPoint screen;
    QPointF scroll;
};

// The random mode's grid: the first item's position and the steps to the second column and
// to the next row, in screen pixels, at the vertical scroll offset scrollY (CSS pixels).
struct ListGrid
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int scrollY = 0;

    bool operator==(const ListGrid &other) const
    {
        return x == other.x && y == other.y && w == other.w && h == other.h &&
               scrollY == other.scrollY;
    }
};

// The grid or, when the presses make none, what is wrong with them.
struct GridOutcome
{
    ListGrid grid;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

// The items a list page shows: two columns, three rows.
constexpr int kGridColumns = 2;
constexpr int kGridRows = 3;

// The grid from three presses: the first item, the item to its right, the item below it.
// The presses may come at different scroll offsets: the page's document is the same. The
// walk shows the page scrolled to the grid's offset: the least one at which all six items lie
// in the view (whole where the view has room, else their middles), since a list page with
// fewer items cannot be scrolled as far as the one taught on.
// pixelsPerCss: screen pixels per CSS pixel (page zoom times device pixel ratio); view: the
// page view on the screen, in screen pixels; maxScrollY: the page's furthest vertical scroll.
GridOutcome deriveGrid(const QList<ListPress> &presses, qreal pixelsPerCss, const QRect &view,
                       int maxScrollY);

// The six positions the walk clicks on a list page with this grid, row by row.
QList<QPoint> gridPoints(const ListGrid &grid);

} // namespace TeachGeometry
