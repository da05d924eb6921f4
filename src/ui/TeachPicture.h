#pragma once

#include "TeachGeometry.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// Pictures that show a user where the program will click: screenshots with the positions
// marked on them, in the screen pixels the shots were taken in.
namespace TeachPicture {

// The screen area as the desktop services copy it; light grey where no copy can be had, so a
// picture still shows the marks.
QImage screenArea(const QRect &area);

// A position to mark and its caption.
struct Mark
{
    QPoint pos;
    QString caption;
};

// The shot, taken of the screen area starting at origin and shrunk by the factor, with each
// position ringed, crossed and captioned with its caption and coordinates (marks keep their
// size, so they stay readable in a shrunk shot). Positions outside the shot are left out.
QImage markPoints(const QImage &shot, const QPoint &origin, const QList<Mark> &marks,
                  qreal factor = 1);

// The shot with the list grid drawn over it: the six positions of the walk joined row by row
// and column by column, and the grid's values written in a corner.
QImage drawGrid(const QImage &shot, const QPoint &origin, const TeachGeometry::ListGrid &grid);

// Pictures in rows of `columns`, with a white gap between them.
QImage tile(const QList<QImage> &pictures, int columns);

} // namespace TeachPicture
