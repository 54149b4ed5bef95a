#include "KwMediaInstall.h"

#include "ImageInfoPanel.h"
#include "ImageMetadataPanel.h"
#include "KwLocationResolver.h"
#include "KwMediaAlbumPicker.h"
#include "VideoInfoPanel.h"
#include "VideoMetadataPanel.h"

#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwMainThread.h"

void KwMedia_Install()
{
    KW_ASSERT_MAIN_THREAD();
    KwLocationResolver::Install();
    // The in-app library browser, opened by its page id: the album list as the first page of a navigation
    // stack of its own, whose bar holds its Cancel and the grid's buttons, and whose toolbar the grid's
    // delete mode uses.
    if (!KwApp_IsPageRegistered(QString::fromLatin1(KwMediaAlbumPicker::kPageId)))
        KwApp_RegisterPage(QString::fromLatin1(KwMediaAlbumPicker::kPageId), [] {
            auto* browser = new KwNavPage;
            browser->setObjectName(QStringLiteral("KwMediaAlbumPicker.browser"));
            browser->PushPage(new KwMediaAlbumPicker, false);
            return browser;
        });
    // The metadata pages, by the names the information pages load them with.
    KwApp_RegisterPage(QStringLiteral("ImageMetadataPanel"), [] { return new ImageMetadataPanel; });
    KwApp_RegisterPage(QStringLiteral("VideoMetadataPanel"), [] { return new VideoMetadataPanel; });
    // The information pages, which the main page opens by name.
    KwApp_RegisterPage(QStringLiteral("ImageInfoPanel"), [] { return new ImageInfoPanel; });
    KwApp_RegisterPage(QStringLiteral("VideoInfoPanel"), [] { return new VideoInfoPanel; });
}
