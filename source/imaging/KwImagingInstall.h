#pragma once

// Installs the imaging library's services into the core (docs/ARCHITECTURE.md lists them): the string
// tables that answer KwLocalize (KwImaging_InstallStringTables), the inline icons of rich text (fit,
// single-colour test and tint through KwBitmap) and the HEIF check of file types (libheif). Called once by
// the application's start-up, on the main thread, after the core is set up and before other threads start;
// calling it again changes nothing.
void KwImaging_Install();
// The string tables alone (the tests' entry point installs them for every library above the core).
void KwImaging_InstallStringTables();
