#pragma once

// The program `tessaro`: one copy per user (a second one hands its files to the running copy and ends
// with status 0), the shared data root, the application object with its delegate and the main window,
// and the event loop. Answers the exit status.
int TessaroMain(int argc, char** argv);

// Names the application for Qt: organisation and application "tessaro", so that QSettings keep the window
// choices in "$XDG_CONFIG_HOME/tessaro/tessaro.conf"; also the display name, version and desktop entry.
// Called right after the application object is made, before anything reads QSettings.
void TessaroNameApplication();
