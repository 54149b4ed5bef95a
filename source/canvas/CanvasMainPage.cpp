/*
 * Gives the canvas one main page to ask: a static default until another is installed, whose
 * lifetime stays the installer's concern.
 */
#include "CanvasMainPage.h"

#include "core/KwService.h"

namespace {

CanvasMainPage defaultPage;
KwService<CanvasMainPage*> installedPage("canvas: main page facts", "CanvasMainPage_Install (the shell)",
                                         &defaultPage);

} // namespace

CanvasMainPage& GetCanvasMainPage()
{
    return *installedPage.Get();
}

void CanvasMainPage_Install(CanvasMainPage* page)
{
    installedPage.Install(page);
}
