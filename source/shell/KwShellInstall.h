#pragma once

// Installs every service the shell answers for the libraries below it (docs/ARCHITECTURE.md lists them):
// the watermark model's services and item services, the canvas's main page, the debug text's watermark
// listing and the media picker's host. Called once by the application's start-up, on the main thread,
// after the libraries below installed theirs and before the start-up log; calling it again changes
// nothing.
void KwShell_Install();
