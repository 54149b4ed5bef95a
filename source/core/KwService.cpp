/*
 * Keeps one process-wide list of service slots, which the base constructor joins and the
 * destructor leaves under a mutex. Logging and saving walk a copy of that list, so services are
 * called with the lock free.
 */
#include "KwService.h"

#include "KwPrint.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<const KwServiceBase*>& Registry()
{
    // Built on first use, so a slot that is a global object of another source file can register
    // during static initialisation, whichever file comes first.
    static std::vector<const KwServiceBase*> services;
    return services;
}

} // namespace

KwServiceBase::KwServiceBase(const char* name, const char* installer) : name(name), installer(installer)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().push_back(this);
}

KwServiceBase::~KwServiceBase()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& services = Registry();
    services.erase(std::remove(services.begin(), services.end(), this), services.end());
}

std::vector<const KwServiceBase*> KwServiceBase::All()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    return Registry();
}

int KwServiceBase::LogDefaults()
{
    int count = 0;
    for (const KwServiceBase* service : All()) {
        if (!service->IsDefault()) continue;
        KwPrint("Start-up: the service \"%s\" is on its default (installed by %s)", service->GetName(),
                service->GetInstaller());
        ++count;
    }
    return count;
}

std::function<void()> KwServiceBase::SaveAll()
{
    std::vector<std::function<void()>> restores;
    for (const KwServiceBase* service : All()) restores.push_back(service->SaveInstalled());
    // The restores point at the services, so call the answer while these still exist.
    return [restores = std::move(restores)] {
        for (const auto& restore : restores) restore();
    };
}
