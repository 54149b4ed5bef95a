/*
 * Holds the pointer through which the model reaches shell and canvas, and answers two settings
 * questions from the settings table unless the installed object overrides them.
 */
#include "WatermarkServices.h"
#include "WatermarkSettingsTable.h"

#include "core/KwService.h"

namespace {

WatermarkServices defaultServices;
KwService<WatermarkServices*> installedServices("watermark model: shell and canvas facts",
                                                "the shell (9) and the canvas (4)", &defaultServices);

} // namespace

float WatermarkServices::GetSignatureScanContrast()
{
    return WatermarkSettingsTable::kSignatureScanContrast.Get();
}

KwStr WatermarkServices::GetHiddenTextDefaultPassword()
{
    return KwStr(WatermarkSettingsTable::kHiddenTextDefaultPassword.Get());
}

WatermarkServices& GetWatermarkServices()
{
    return *installedServices.Get();
}

// Only the pointer is kept, so the object must outlive its installation.
void InstallWatermarkServices(WatermarkServices* services)
{
    installedServices.Install(services);
}
