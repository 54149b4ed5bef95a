/*
 * Chooses the source of the size by whether an export is running, and passes each side through the
 * same filter.
 */
#include "CanvasReferenceSize.h"

#include "model/ExportRun.h"
#include "model/WatermarkItemServices.h"
#include "model/WatermarkServices.h"

#include <cmath>

namespace {

// Not-a-number, infinite and negative sides become 0, each without affecting the other.
float Side(float value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

KwGSize CanvasReferenceSize()
{
    if (ExportRun::IsRunning()) {
        WatermarkServices& shell = GetWatermarkServices();
        return KwGSize{Side(shell.GetImageWidth()), Side(shell.GetImageHeight())};
    }
    const KwGSize view = GetWatermarkItemServices().GetCanvasImageSize();
    return KwGSize{Side(view.w), Side(view.h)};
}
