/*
 * Keeps the installed eyedropper in a service slot whose default is a do-nothing object, so
 * gesture code can call through the reference without testing for null.
 */
#include "CanvasEyeDropper.h"

#include "core/KwService.h"

namespace {

CanvasEyeDropper defaultEyeDropper;
KwService<CanvasEyeDropper*> installedEyeDropper("canvas: colour picker's eyedropper",
                                                 "CanvasEyeDropper_Install (the colour picker page)",
                                                 &defaultEyeDropper);

} // namespace

CanvasEyeDropper& GetCanvasEyeDropper()
{
    return *installedEyeDropper.Get();
}

void CanvasEyeDropper_Install(CanvasEyeDropper* eyeDropper)
{
    installedEyeDropper.Install(eyeDropper);
}
