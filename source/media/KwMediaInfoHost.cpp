/*
 * Defines the information pages' host service, preset to an inert default host.
 */
#include "KwMediaInfoHost.h"

namespace {
KwMediaInfoHost gDefaultInfoHost;
}

KwService<KwMediaInfoHost*> gMediaInfoHost("information pages' main page", "KwShell_Install",
                                           &gDefaultInfoHost);
