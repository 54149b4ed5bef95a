#include "AppInstall.h"

#include "appkit/KwAppKitInstall.h"
#include "canvas/KwCanvasInstall.h"
#include "core/KwCoreInstall.h"
#include "core/KwMainThread.h"
#include "core/KwServiceLog.h"
#ifdef TESSARO_HAS_EDITORS
#include "editors/KwEditorsInstall.h"
#endif
#include "imaging/KwImagingInstall.h"
#include "media/KwMediaInstall.h"
#ifdef TESSARO_HAS_PICKERS
#include "pickers/KwPickersInstall.h"
#endif
#include "shell/KwShellInstall.h"
#include "widgets/KwWidgetsInstall.h"

void App_InstallLibraries()
{
    KW_ASSERT_MAIN_THREAD();
    static bool done = false;
    if (done) return;
    done = true;
    // The platform, model and redaction libraries install nothing: they declare no service of their own
    // that a library above answers through them, and register no kinds or pages.
    KwCore_Install();
    KwImaging_Install();
    KwAppKit_Install();
    KwCanvas_Install();
    KwWidgets_Install();
    KwMedia_Install();
    KwShell_Install();
#ifdef TESSARO_HAS_EDITORS
    KwEditors_Install();
#endif
#ifdef TESSARO_HAS_PICKERS
    KwPickers_Install();
#endif
    KwServiceLog_StartUp();
}
