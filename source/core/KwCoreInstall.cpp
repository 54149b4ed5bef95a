/*
 * Makes the localiser's lookup function the source of the base library's texts.
 */
#include "KwCoreInstall.h"

#include "KwBaseText.h"
#include "KwLocalize.h"

void KwCore_Install()
{
    // Only the function's address is handed over; no text is looked up here, so the string tables
    // need not exist yet.
    gBaseTextProvider.Install(&KwLocalize);
}
