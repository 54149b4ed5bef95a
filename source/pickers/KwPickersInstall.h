#pragma once

// The pickers' one install, called by the application's start-up after the editors', on the main thread:
// registers the colour page by its page id ("PickColorPanel"). Calling it again changes nothing.
void KwPickers_Install();
