#pragma once

#include "KwService.h"

#include <vector>

// The application's start-up log of the services (core/KwService.h), written once the libraries' install
// calls have run: one line for every service, installed ("Start-up: the service "..." is installed") or
// on its default ("... is on its default (installed by ...)"). Answers how many are on their default and
// remembers which were installed then. Main thread.
int KwServiceLog_StartUp();

// The services installed since the start-up log (on their default then, installed now): none, in a
// program whose libraries install everything before the log.
std::vector<const KwServiceBase*> KwServiceLog_InstalledSince();
