#include "TeachPicture.h"

#include "CDesktopServices.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace TeachPicture {

namespace {
const QColor kMarkColour(230, 20, 20);
constexpr int kRing = 14;

void drawCaption(QPainter &painter, const QPoint &at, const QString &text)
{
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
    const QRect placed = box.translated(at - box.topLeft());
    painter.fillRect(placed, QColor(255, 255, 255, 220));
    painter.setPen(kMarkColour);
    painter.drawText(placed, Qt::AlignCenter, text);
}

void drawTarget(QPainter &painter, const QPoint &at)
{
    painter.setPen(QPen(kMarkColour, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, kRing, kRing);
    painter.setPen(QPen(kMarkColour, 1));
    painter.drawLine(at - QPoint(kRing + 6, 0), at + QPoint(kRing + 6, 0));
    painter.drawLine(at - QPoint(0, kRing + 6), at + QPoint(0, kRing + 6));
}
} // namespace

QImage screenArea(const QRect &area)
{
    QImage shot = CDesktopServices::instance()->copyScreen(area);
    if (shot.isNull()) {
        shot = QImage(area.size(), QImage::Format_RGB32);
        shot.fill(Qt::lightGray);
    }
    return shot;
}

QImage markPoints(const QImage &shot, const QPoint &origin, const QList<Mark> &marks, qreal factor)
{
    QImage picture = shot.convertToFormat(QImage::Format_RGB32);
    if (factor != 1)
        picture =
            picture.scaled(shot.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Mark &mark : marks) {
        const QPoint at = (QPointF(mark.pos - origin) * factor).toPoint();
        if (!picture.rect().contains(at))
            continue;
        drawTarget(painter, at);
        drawCaption(
            painter, at + QPoint(kRing + 4, kRing + 2),
            QStringLiteral("%1 (%2,%3)").arg(mark.caption).arg(mark.pos.x()).arg(mark.pos.y()));
    }
    return picture;
}

QImage drawGrid(const QImage &shot, const QPoint &origin, const TeachGeometry::ListGrid &grid)
{
    QImage picture = shot.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QPoint> points = TeachGeometry::gridPoints(grid);
    painter.setPen(QPen(kMarkColour, 2, Qt::DashLine));
    for (int row = 0; row < TeachGeometry::kGridRows; ++row) {
        const int first = row * TeachGeometry::kGridColumns;
        painter.drawLine(points.at(first) - origin,
                         points.at(first + TeachGeometry::kGridColumns - 1) - origin);
    }
    for (int column = 0; column < TeachGeometry::kGridColumns; ++column) {
        const int last = (TeachGeometry::kGridRows - 1) * TeachGeometry::kGridColumns + column;
        painter.drawLine(points.at(column) - origin, points.at(last) - origin);
    }
    for (int i = 0; i < points.size(); ++i) {
        drawTarget(painter, points.at(i) - origin);
        drawCaption(painter, points.at(i) - origin + QPoint(kRing + 4, kRing + 2),
                    QString::number(i + 1));
    }
    drawCaption(painter, QPoint(8, 8),
                QStringLiteral("X:%1 Y:%2 宽度:%3 高度:%4 滚动:%5")
                    .arg(grid.x)
                    .arg(grid.y)
                    .arg(grid.w)
                    .arg(grid.h)
                    .arg(grid.scrollY));
    return picture;
}

QImage tile(const QList<QImage> &pictures, int columns)
{
    constexpr int kGap = 12;
    columns = qMax(1, columns);
    QSize cell(0, 0);
    for (const QImage &picture : pictures)
        cell = cell.expandedTo(picture.size());
    const int rows = (int(pictures.size()) + columns - 1) / columns;
    const int usedColumns = qMin(columns, int(pictures.size()));
    QImage joined(qMax(1, usedColumns * (cell.width() + kGap) - kGap),
                  qMax(1, rows * (cell.height() + kGap) - kGap), QImage::Format_RGB32);
    joined.fill(Qt::white);
    QPainter painter(&joined);
    for (int i = 0; i < pictures.size(); ++i)
        painter.drawImage((i % columns) * (cell.width() + kGap),
                          (i / columns) * (cell.height() + kGap), pictures.at(i));
    return joined;
}

} // namespace TeachPicture
