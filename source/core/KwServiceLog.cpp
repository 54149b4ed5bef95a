/*
 * Logs each service's state and remembers those on their default, so a later call can tell which
 * were installed afterwards. The remembered list has no lock; both functions assert the main
 * thread instead.
 */
#include "KwServiceLog.h"

#include "KwMainThread.h"
#include "KwPrint.h"

#include <algorithm>

namespace {

// The services on their default when the start-up log was written.
std::vector<const KwServiceBase*>& DefaultsAtStartUp()
{
    static std::vector<const KwServiceBase*> defaults;
    return defaults;
}

} // namespace

int KwServiceLog_StartUp()
{
    KW_ASSERT_MAIN_THREAD();
    std::vector<const KwServiceBase*>& defaults = DefaultsAtStartUp();
    // A repeated call starts afresh, so later comparisons are against the newest log.
    defaults.clear();
    for (const KwServiceBase* service : KwServiceBase::All()) {
        if (service->IsDefault()) {
            KwPrint("Start-up: the service \"%s\" is on its default (installed by %s)", service->GetName(),
                    service->GetInstaller());
            defaults.push_back(service);
        } else {
            KwPrint("Start-up: the service \"%s\" is installed", service->GetName());
        }
    }
    return int(defaults.size());
}

std::vector<const KwServiceBase*> KwServiceLog_InstalledSince()
{
    KW_ASSERT_MAIN_THREAD();
    std::vector<const KwServiceBase*> late;
    const std::vector<const KwServiceBase*>& defaults = DefaultsAtStartUp();
    // Walks the live services and uses the remembered pointers only for comparing addresses, so a
    // service destroyed since the log is not touched.
    for (const KwServiceBase* service : KwServiceBase::All())
        if (!service->IsDefault() && std::find(defaults.begin(), defaults.end(), service) != defaults.end())
            late.push_back(service);
    return late;
}
