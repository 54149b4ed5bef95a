#include "KwMediaInstall.h"

#include "KwLocationResolver.h"

#include "core/KwMainThread.h"

void KwMedia_Install()
{
    KW_ASSERT_MAIN_THREAD();
    KwLocationResolver::Install();
}
