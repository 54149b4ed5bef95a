/*
 * Holds the running export's ticket in one atomic that TryBegin and End change by
 * compare-and-swap, so neither call waits.
 */
#include "ExportRun.h"

#include <atomic>

namespace {

std::atomic<uint64_t> gHeld{0};
std::atomic<uint64_t> gLastTicket{0};

} // namespace

uint64_t ExportRun::TryBegin()
{
    // fetch_add returns the old value, so the first ticket is 1; a refused begin uses up a number
    // too.
    const uint64_t ticket = gLastTicket.fetch_add(1, std::memory_order_relaxed) + 1;
    uint64_t idle = 0;
    return gHeld.compare_exchange_strong(idle, ticket, std::memory_order_acq_rel) ? ticket : 0;
}

void ExportRun::End(uint64_t ticket)
{
    if (ticket == 0) return;
    uint64_t held = ticket;
    gHeld.compare_exchange_strong(held, 0, std::memory_order_acq_rel);
}

bool ExportRun::IsRunning()
{
    return gHeld.load(std::memory_order_acquire) != 0;
}

uint64_t ExportRun::Current()
{
    return gHeld.load(std::memory_order_acquire);
}
