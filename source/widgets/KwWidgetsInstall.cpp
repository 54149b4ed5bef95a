#include "KwWidgetsInstall.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwViewTree.h"
#include "core/KwMainThread.h"

void KwWidgets_Install()
{
    KW_ASSERT_MAIN_THREAD();
    // A view sits in a cell of our tables (KwTableCell) or in a cell an item view shows.
    gParentTableCell.Install(&KwApp_GetParentTableCell);
}
