#pragma once

#include "model/WatermarkItemServices.h"
#include "shell/ShellWatermarkServices.h"

// The shell's current item for the model while the scope lives, as the program installs it: text tokens
// expand with the main page's photo (its file, metadata and dates).
struct ShellItemServicesScope
{
    ShellItemServicesScope() { InstallWatermarkItemServices(&items); }
    ~ShellItemServicesScope() { InstallWatermarkItemServices(nullptr); }
    ShellWatermarkItemServices items;
};
