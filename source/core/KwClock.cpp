/*
 * Makes the standard steady clock, read as fractional seconds, the source of the clock service
 * until another is installed.
 */
#include "KwClock.h"

#include <chrono>

namespace {

double SteadySeconds()
{
    using namespace std::chrono;
    // A double count keeps the fraction: 1,500,000,000 ns gives 1.5.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

KwService<KwClockSource> gClock("clock", "tests (the steady clock serves)", &SteadySeconds);
