/*
 * Sends each key to the function that the service currently holds; KeyItself is the fallback given
 * to the service.
 */
#include "KwLocalize.h"

namespace {

QString KeyItself(const QString& key)
{
    return key;
}

} // namespace

KwService<KwLocalizer>& KwLocalizerService()
{
    static KwService<KwLocalizer> service("string tables", "KwImaging_Install", &KeyItself);
    return service;
}

QString KwLocalize(const QString& key)
{
    return KwLocalizerService().Get()(key);
}
