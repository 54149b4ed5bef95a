#pragma once

// The application's install of every library, in layer order (platform, core, imaging, model, appkit,
// redaction, canvas, widgets, media, shell; editors and pickers after the shell once they exist): each
// library's one install call puts its services, page registrations and kind registrations in place, then
// the start-up log names every service and those left on their default. Main thread, once, before the
// delegate, the window, the stores or any other thread are made; calling it again changes nothing.
void App_InstallLibraries();
