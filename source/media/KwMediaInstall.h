#pragma once

// Installs the media library's services into the lower libraries (docs/ARCHITECTURE.md lists them): the
// place names and current location of KwCoreLocation (the resolver over the offline geocoder), and the
// information pages "ImageInfoPanel" and "VideoInfoPanel" by name. Called once
// by the application's start-up, on the main thread, after the libraries below are installed.
void KwMedia_Install();
