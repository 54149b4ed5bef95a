#include "CanvasTileCell.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {

constexpr double kMaxCellPixels = 64.0 * 1024 * 1024;
constexpr double kMaxTilesPerCell = 100000;

} // namespace

QImage CanvasTileCell_Make(const QImage& tile, const CanvasLayout::TileGrid& grid, double w, double h,
                           float angle, double scale)
{
    const double px = grid.pitchX, py = grid.pitchY;
    if (tile.isNull() || !(px > 0) || !(py > 0) || !(scale > 0) || !std::isfinite(px + py)) return QImage();
    const double cellW = px, cellH = 2 * py;
    const double pixelsW = std::ceil(cellW * scale), pixelsH = std::ceil(cellH * scale);
    if (pixelsW * pixelsH > kMaxCellPixels) return QImage();

    // The same grid with its origin moved by whole periods next to the cell (a period is two rows high,
    // so every row keeps its shift).
    CanvasLayout::TileGrid cell = grid;
    cell.offsetX = std::fmod(grid.offsetX, px);
    if (cell.offsetX > 0) cell.offsetX -= px;
    cell.offsetY = std::fmod(grid.offsetY, cellH);
    if (cell.offsetY > 0) cell.offsetY -= cellH;

    // Every tile whose turned picture may reach into the cell.
    const double reach = 0.5 * std::hypot(w, h);
    const int rowFirst = int(std::floor((-reach - cell.offsetY - h) / py)) - 1;
    const int rowLast = int(std::ceil((cellH + reach - cell.offsetY) / py)) + 1;
    const int columnFirst = int(std::floor((-reach - cell.offsetX - w) / px)) - 1;
    const int columnLast = int(std::ceil((cellW + reach - cell.offsetX + 0.5 * px) / px)) + 1;
    if (double(rowLast - rowFirst + 1) * double(columnLast - columnFirst + 1) > kMaxTilesPerCell)
        return QImage();

    QImage picture(int(pixelsW), int(pixelsH), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return QImage();
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    for (int row = rowFirst; row <= rowLast; ++row) {
        for (int column = columnFirst; column <= columnLast; ++column) {
            // Whole device pixels, rounded alike on both sides of the cell's origin.
            const QPointF origin = cell.TileOrigin(row, column);
            const double x = std::floor(origin.x() * scale + 0.5) / scale;
            const double y = std::floor(origin.y() * scale + 0.5) / scale;
            painter.save();
            painter.translate(x + 0.5 * w, y + 0.5 * h);
            painter.rotate(angle);
            painter.drawImage(QRectF(-0.5 * w, -0.5 * h, w, h), tile);
            painter.restore();
        }
    }
    painter.end();
    picture.setDevicePixelRatio(scale);
    return picture;
}
