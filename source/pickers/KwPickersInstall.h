#pragma once

// The pickers' one install, called by the application's start-up after the editors', on the main thread:
// registers the colour page ("PickColorPanel"), the font page ("PickFontPanel") and the clip-art
// pages ("PickClipArtFolderPage", "PickClipArtPanel") by their page ids. Calling it again changes nothing.
void KwPickers_Install();
