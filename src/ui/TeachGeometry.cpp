#include "TeachGeometry.h"

#include <QtMath>

namespace TeachGeometry {

namespace {
// How far inside the view a grid position must stay, so the walk's click lands on the page.
constexpr int kViewMargin = 2;
} // namespace

QPoint toScreenPixels(const QPointF &logical, const QRect &screenGeometry, qreal dpr,
                      const QPoint &primaryOrigin)
{
    const QPointF origin = screenGeometry.topLeft();
    return (origin + (logical - origin) * dpr - primaryOrigin).toPoint();
}

QRect toScreenPixels(const QRect &logical, const QRect &screenGeometry, qreal dpr,
                     const QPoint &primaryOrigin)
{
    const QPoint topLeft =
        toScreenPixels(QPointF(logical.topLeft()), screenGeometry, dpr, primaryOrigin);
    return {topLeft, (QSizeF(logical.size()) * dpr).toSize()};
}

GridOutcome deriveGrid(const QList<ListPress> &presses, qreal pixelsPerCss, const QRect &view,
                       int maxScrollY)
{
    GridOutcome outcome;
    if (presses.size() != 3 || pixelsPerCss <= 0) {
        outcome.problem = QStringLiteral("需要依次点击三个商品");
        return outcome;
    }
    // Each press on the page's document, in screen pixels from one common origin.
    QList<QPointF> onPage;
    for (const ListPress &press : presses)
        onPage << QPointF(press.screen) + press.scroll * pixelsPerCss;
    const QPointF first = onPage.at(0);
    const qreal w = onPage.at(1).x() - first.x();
    const qreal h = onPage.at(2).y() - first.y();
    if (w < 1) {
        outcome.problem = QStringLiteral("第二次点击应在第一个商品右边的商品上");
        return outcome;
    }
    if (h < 1) {
        outcome.problem = QStringLiteral("第三次点击应在第一个商品下面的商品上");
        return outcome;
    }
    // Each item clicked at the same place: a row keeps its height, a column its place.
    if (qAbs(onPage.at(1).y() - first.y()) > h / 4) {
        outcome.problem = QStringLiteral("第二次点击的商品应与第一个商品在同一行");
        return outcome;
    }
    if (qAbs(onPage.at(2).x() - first.x()) > w / 4) {
        outcome.problem = QStringLiteral("第三次点击的商品应与第一个商品在同一列");
        return outcome;
    }

    const int stepX = qRound(w);
    const int stepY = qRound(h);
    const QRect inside = view.adjusted(kViewMargin, kViewMargin, -kViewMargin, -kViewMargin);
    // The walk shows the page without sideways scrolling.
    const int x = qRound(first.x());
    if (x < inside.left() || x + (kGridColumns - 1) * stepX > inside.right()) {
        outcome.problem = QStringLiteral("两列商品无法同时显示在页面窗口中");
        return outcome;
    }
    // Offsets at which the first row is not above the view and the last not below it: with
    // the items whole in view where the view is tall enough, else with their middles in it.
    const qreal lastRow = first.y() + (kGridRows - 1) * stepY;
    int lowest = 0;
    int highest = -1;
    for (const int margin : {stepY / 2, 0}) {
        const QRect shown = inside.adjusted(0, margin, 0, -margin);
        lowest = qMax(0, qCeil((lastRow - shown.bottom()) / pixelsPerCss));
        highest = qMin(maxScrollY, qFloor((first.y() - shown.top()) / pixelsPerCss));
        if (lowest <= highest)
            break;
    }
    if (lowest > highest) {
        outcome.problem = QStringLiteral("三行商品无法同时显示在页面窗口中");
        return outcome;
    }
    const int scrollY = lowest;
    outcome.grid = {x, qRound(first.y() - scrollY * pixelsPerCss), stepX, stepY, scrollY};
    return outcome;
}

QList<QPoint> gridPoints(const ListGrid &grid)
{
    QList<QPoint> points;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column)
            points << QPoint(grid.x + column * grid.w, grid.y + row * grid.h);
    }
    return points;
}

} // namespace TeachGeometry
