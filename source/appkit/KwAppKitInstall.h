#pragma once

// Installs the application framework's services into the lower libraries and its own page facts
// (docs/ARCHITECTURE.md lists them): the framework's icons, the skin's colours and fonts, the window-modal
// alerts, and the page framework's answers to KwAppPageFacts (all but the table cell, which the widgets
// answer). Called once by the application's start-up, on the main thread, after the core and imaging
// libraries installed theirs; calling it again changes nothing.
void KwAppKit_Install();
