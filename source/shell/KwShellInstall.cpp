/*
 * Connects the libraries to the shell's implementations by handing them object addresses,
 * callbacks and page factories.
 */
#include "KwShellInstall.h"

#include "HelpPanel.h"
#include "ShellCanvasMainPage.h"
#include "ShellMediaInfoHost.h"
#include "ShellMediaPickerHost.h"
#include "ShellWatermarkServices.h"
#include "TSTextEffectsLab.h"

#include "appkit/KwMailComposer.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwMainThread.h"
#include "model/WatermarkStore.h"

void KwShell_Install()
{
    KW_ASSERT_MAIN_THREAD();
    // The services are static because only their addresses are handed over: they must outlive this
    // call, and a repeated call passes the same objects.
    static ShellWatermarkServices watermarkServices;
    static ShellWatermarkItemServices watermarkItemServices;
    InstallWatermarkServices(&watermarkServices);
    InstallWatermarkItemServices(&watermarkItemServices);
    static ShellCanvasMainPage canvasMainPage;
    CanvasMainPage_Install(&canvasMainPage);
    // The store is looked up at each call, so the listing may be installed before a store exists;
    // until then it is empty.
    gAppWatermarkDebugListing = [] { return gWatermarkStore ? gWatermarkStore->GetDebugInfo() : QString(); };
    static ShellMediaPickerHost mediaPickerHost;
    gMediaPickerHost = &mediaPickerHost;
    static ShellMediaInfoHost mediaInfoHost;
    gMediaInfoHost = &mediaInfoHost;
    KwApp_RegisterPage(QStringLiteral("HelpPanel"), [] { return new HelpPanel; });
    // The text editor opens the effects lab by this name.
    KwApp_RegisterPage(QString::fromLatin1(TSTextEffectsLab::kPageName), [] { return new TSTextEffectsLab; });
}
