/*
 * Registers the default layer kinds after asserting that it runs on the main thread.
 */
#include "KwCanvasInstall.h"

#include "CanvasLayerKinds.h"

#include "core/KwMainThread.h"

void KwCanvas_Install()
{
    KW_ASSERT_MAIN_THREAD();
    CanvasLayerKinds_RegisterDefaults();
}
