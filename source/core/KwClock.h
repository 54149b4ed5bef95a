#pragma once

#include "KwService.h"

// The one replaceable clock of the libraries, in seconds of a steady clock (never set back; only
// differences mean anything). Everything that measures an interval for the interface (rests between
// sounds, quick taps, delays before a button shows, throttled saves and layouts) reads it, so a test
// installs one clock (tests/support/InterfaceGlobals.h) and moves time for all of them. Any thread.
using KwClockSource = double (*)();
extern KwService<KwClockSource> gClock;

// The time now on the installed clock.
inline double KwClock_Seconds()
{
    return gClock.Get()();
}
