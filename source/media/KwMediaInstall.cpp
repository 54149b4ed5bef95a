#include "KwMediaInstall.h"

#include "KwLocationResolver.h"
#include "KwMediaAlbumPicker.h"

#include "appkit/KwPagePresentation.h"
#include "core/KwMainThread.h"

void KwMedia_Install()
{
    KW_ASSERT_MAIN_THREAD();
    KwLocationResolver::Install();
    // The in-app library browser, opened by its page id.
    if (!KwApp_IsPageRegistered(QString::fromLatin1(KwMediaAlbumPicker::kPageId)))
        KwApp_RegisterPage(QString::fromLatin1(KwMediaAlbumPicker::kPageId),
                           [] { return new KwMediaAlbumPicker; });
}
