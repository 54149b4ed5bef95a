#pragma once

#include <cstdint>

// "An export is running": the one flag the whole program asks. An export holds it from its command
// until its result has been handed over (a batch from its start to its end), and a render started
// outside a command (the self-test, the export of the latest item) holds it for the render. Every
// export command refuses to start while it is held; the pictures of the watermarks load at scale 1
// while it is held; the canvas counts as busy.
//
// The holder gets a ticket and ends the run with it, so a late end of an export that is over never
// ends a newer one. Every call is safe on any thread; a begin and its end are ordered with
// release and acquire, so what the holder wrote before it ended is seen by whoever begins next.
class ExportRun
{
public:
    // Begins a run when none is held: its ticket (never 0). 0 when one is held already.
    [[nodiscard]] static uint64_t TryBegin();
    // Ends the run of this ticket; a ticket of a run that is over (or 0) does nothing.
    static void End(uint64_t ticket);
    // A run is held.
    [[nodiscard]] static bool IsRunning();
    // The ticket of the run that is held; 0 when none.
    [[nodiscard]] static uint64_t Current();
};
