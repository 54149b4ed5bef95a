#include "KwMediaInstall.h"

#include "ImageInfoPanel.h"
#include "KwLocationResolver.h"
#include "VideoInfoPanel.h"

#include "appkit/KwPagePresentation.h"
#include "core/KwMainThread.h"

void KwMedia_Install()
{
    KW_ASSERT_MAIN_THREAD();
    KwLocationResolver::Install();
    // The information pages, which the main page opens by name.
    KwApp_RegisterPage(QStringLiteral("ImageInfoPanel"), [] { return new ImageInfoPanel; });
    KwApp_RegisterPage(QStringLiteral("VideoInfoPanel"), [] { return new VideoInfoPanel; });
}
