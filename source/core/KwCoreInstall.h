#pragma once

// Installs the core's own services into its base: the localised texts (KwLocalize, answered by the string
// tables once KwImaging_Install has run) answer the texts of formatting and status (gBaseTextProvider).
// Called once by the application's start-up, on the main thread, before the other libraries install theirs.
void KwCore_Install();
