#pragma once

// The program `tessaro`: one copy per user (a second one hands its files to the running copy and ends
// with status 0), the shared data root, the application object with its delegate and the main window,
// and the event loop. Answers the exit status. installLibraries is the application's install of every
// library's services in layer order, with the start-up log; it runs once the application object exists,
// before the delegate, the window and the stores are made. "--edit" as the first argument runs the
// editing command instead (PhotoEditExt), without the lock or a window.
int TessaroMain(int argc, char** argv, void (*installLibraries)());

// Names the application for Qt: organisation and application "tessaro", so that QSettings keep the window
// choices in "$XDG_CONFIG_HOME/tessaro/tessaro.conf"; also the display name, version and desktop entry.
// Called right after the application object is made, before anything reads QSettings.
void TessaroNameApplication();
