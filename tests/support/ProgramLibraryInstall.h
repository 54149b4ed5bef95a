#pragma once

// The libraries' installs in layer order, as the program makes them before its delegate starts up
// (source/app/AppInstall.cpp), for the tests and benchmarks that start the shell the way the program does.

#include "appkit/KwAppKitInstall.h"
#include "canvas/KwCanvasInstall.h"
#include "core/KwCoreInstall.h"
#include "imaging/KwImagingInstall.h"
#include "media/KwMediaInstall.h"
#include "shell/KwShellInstall.h"
#include "widgets/KwWidgetsInstall.h"

inline void InstallLibrariesAsTheProgramDoes()
{
    KwCore_Install();
    KwImaging_Install();
    KwAppKit_Install();
    KwCanvas_Install();
    KwWidgets_Install();
    KwMedia_Install();
    KwShell_Install();
}
