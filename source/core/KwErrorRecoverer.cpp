/*
 * Hands out recoverers that borrow their status, without owning it, and refuse recovery.
 */
#include "KwErrorRecoverer.h"

std::unique_ptr<KwErrorRecoverer> KwErrorRecoverer::New(KwStatus* status)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<KwErrorRecoverer>(new KwErrorRecoverer(status));
}

bool KwErrorRecoverer::AttemptRecovery(const KwError&, int)
{
    return false;
}

void KwErrorRecoverer::AttemptRecovery(const KwError&, int, const RecoveryDelegate&, void*) {}

void KwErrorRecoverer::DidPresentErrorWithRecovery(bool, void*) {}
