#pragma once

// Installs the core's own services into its base: the application's string tables answer the texts of
// formatting and status (gBaseTextProvider). Called once by the application's start-up, on the main
// thread, before the other libraries install theirs.
void KwCore_Install();
