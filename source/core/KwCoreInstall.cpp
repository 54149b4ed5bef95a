#include "KwCoreInstall.h"

#include "KwBaseText.h"
#include "KwStringTable.h"

void KwCore_Install()
{
    gBaseTextProvider.Install(&KwLocalize);
}
