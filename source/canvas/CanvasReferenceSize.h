#pragma once

#include "core/KwGeometry.h"

// The size that layers covering the whole photo (lines, arc-text sizing) draw for: the working photo's
// size in pixels while an export renders, else the size of the canvas's image view. 0 by 0 when there is
// none.
KwGSize CanvasReferenceSize();
