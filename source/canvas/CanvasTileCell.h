#pragma once

#include "CanvasLayout.h"

#include <QtGui/QImage>

// The picture of a tiled watermark as one repeating cell: every tile of the grid that reaches into the
// rectangle of one pitch across and two rows down (rows alternate their shift), drawn turned by the angle
// about its centre. Repeated from the grid's origin, the cell gives the same picture as drawing each tile,
// in memory and time that do not grow with the number of tiles. The tile is w x h points at its device
// pixel ratio; the cell is made at the scale (pixels per point). Null when the grid has no pitch or the
// cell would be unreasonably large.
QImage CanvasTileCell_Make(const QImage& tile, const CanvasLayout::TileGrid& grid, double w, double h,
                           float angle, double scale);
