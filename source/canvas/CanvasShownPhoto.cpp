/*
 * Keeps the shown picture in one static object; setting the same picture again still raises the
 * generation number.
 */
#include "CanvasShownPhoto.h"

#include "core/KwMainThread.h"

namespace {

CanvasShownPhoto& Shown()
{
    static CanvasShownPhoto shown;
    return shown;
}

} // namespace

const CanvasShownPhoto& CanvasShownPhoto_Get()
{
    return Shown();
}

quint64 CanvasShownPhoto_Set(const QImage& picture)
{
    CanvasShownPhoto& shown = Shown();
    shown.picture = picture;
    return ++shown.generation;
}
