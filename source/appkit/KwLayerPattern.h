#pragma once

#include "platform/KwLayer.h"

#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>

// Repeating fills: stripes, polka dots, checkers or a plain colour laid over a layer as its sublayer
// "PATTERN-LAYER", and the same tile as a brush for widgets. Main thread.

// The kind of fill.
using KwAppGraphicPatternType = int32_t;
inline constexpr KwAppGraphicPatternType KW_PATTERN_REMOVE = -1;
inline constexpr KwAppGraphicPatternType KW_PATTERN_PLAIN = 0;
inline constexpr KwAppGraphicPatternType KW_PATTERN_DOTS = 'D';
inline constexpr KwAppGraphicPatternType KW_PATTERN_STRIPES = 'H';
inline constexpr KwAppGraphicPatternType KW_PATTERN_IMAGE = 'I';
inline constexpr KwAppGraphicPatternType KW_PATTERN_CHECKERS = 'K';

// What one cell of a pattern draws.
struct PatternInfo
{
    KwAppGraphicPatternType type = KW_PATTERN_PLAIN;
    float size = 32;    // the cell's side in points
    QImage image;       // what a 'I' cell draws (none: nothing)
    QColor firstColor;  // the foreground
    QColor secondColor; // the underlay of the dots
    QColor backColor;   // the cell's background (clear when none)
};

// The cell's side for a size argument: 32 for -1 and 0, else the size clamped to 0..4000.
float KwApp_GetPatternCellSize(float size);
// Draws one cell at the origin of the painter: stripes 'H' (the lower half of the cell), dots 'D' (two
// dots of radius 0.23 of the side at (r, r) and (s - r, s - r), the second colour under the first),
// checkers 'K' (the top-left and bottom-right quarters), the image 'I'; other kinds draw nothing.
void KwApp_DrawPatternCell(QPainter& painter, const PatternInfo& info);
// The tile of one cell at the scale (pixels per point), its device pixel ratio set so that it repeats
// every cell side in points; at most 2048 pixels a side (a large cell is drawn coarser). Null for an
// empty cell.
QImage KwApp_MakePatternTile(const PatternInfo& info, qreal scale);
// A brush that paints the pattern on widgets (no brush for an empty cell).
QBrush KwApp_MakePatternBrush(const PatternInfo& info, qreal scale);

// Lays the pattern over the host as its topmost sublayer "PATTERN-LAYER" (one such sublayer; a second
// call replaces its fill) and answers it. Type -1 removes it and answers null; type 0 fills it with the
// first colour (none for an invalid colour). Size -1 or 0: 32-point cells; else clamped to 0..4000.
// An invalid back colour is clear. A null host gives a layer that lies nowhere.
KwLayerRef KwApp_SetCAPatternLayer(KwLayer* host, KwAppGraphicPatternType type, float size,
                                   const QColor& first, const QColor& second, const QColor& back);
