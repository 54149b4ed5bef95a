#include "KwArray.h"

#include "KwLogStandIn.h"

#include <string>

void KwArrayLogFailure(const char* what, int index, int numberOfItems, int itemsCapacity)
{
    KwLogStandIn(std::string("KwArray: ") + what + " (index " + std::to_string(index) + ", " +
                 std::to_string(numberOfItems) + " items, capacity " + std::to_string(itemsCapacity) + ").");
}
