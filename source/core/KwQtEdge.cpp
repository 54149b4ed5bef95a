#include "KwQtEdge.h"

#include "KwPrint.h"
#include "KwStatus.h"

#include <exception>

void KwLogEscapedException(const char* where)
{
    // Called inside a catch block: the exception in flight tells what it was.
    try {
        throw;
    } catch (const KwStatus& status) {
        KwPrint("%s: a failure (code %d) stopped at the Qt edge", where, int(status.GetCode()));
    } catch (const std::exception& error) {
        KwPrint("%s: an exception stopped at the Qt edge: %s", where, error.what());
    } catch (...) {
        KwPrint("%s: an exception stopped at the Qt edge", where);
    }
}
