/*
 * Formats a refused array operation's reason, index and counts through KwPrint.
 */
#include "KwArray.h"

#include "KwPrint.h"

void KwArrayLogFailure(const char* what, int index, int numberOfItems, int itemsCapacity)
{
    KwPrint("KwArray: %s (index %d, %d items, capacity %d).", what, index, numberOfItems, itemsCapacity);
}
