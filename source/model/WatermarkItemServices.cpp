/*
 * Keeps the process-wide slot for the item services: the getter dereferences what the slot holds,
 * which is the default object defined here until the shell or the canvas installs another.
 */
#include "WatermarkItemServices.h"

#include "core/KwService.h"

namespace {

WatermarkItemServices defaultItemServices;
KwService<WatermarkItemServices*> installedItemServices("watermark pictures and tokens: item, export, canvas",
                                                        "the shell (9) and the canvas (4)",
                                                        &defaultItemServices);

} // namespace

WatermarkItemServices& GetWatermarkItemServices()
{
    return *installedItemServices.Get();
}

void InstallWatermarkItemServices(WatermarkItemServices* services)
{
    installedItemServices.Install(services);
}
