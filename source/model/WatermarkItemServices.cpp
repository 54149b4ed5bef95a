#include "WatermarkItemServices.h"

namespace {

WatermarkItemServices defaultItemServices;
WatermarkItemServices* installedItemServices = nullptr;

} // namespace

WatermarkItemServices& GetWatermarkItemServices()
{
    return installedItemServices ? *installedItemServices : defaultItemServices;
}

void InstallWatermarkItemServices(WatermarkItemServices* services)
{
    installedItemServices = services;
}
