#pragma once

// Installs what the widgets answer for the libraries below them: the table cell that holds a view
// (KwAppPageFacts, asked by the skin and the view helpers). Called once by the application's start-up, on
// the main thread, after the application framework's install (KwAppKit_Install).
void KwWidgets_Install();
