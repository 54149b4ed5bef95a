#pragma once

#include <QtCore/QString>

// The application bundle of the platform, in Linux form: the folder of read-only resources
// (string tables, fonts, clip art, default stores) and the application's identity.
namespace PlatformBundle {

// The resources folder: the environment variable TESSARO_RESOURCES when set; else
// "<prefix>/share/tessaro" when the executable is installed in "<prefix>/bin"; else the
// source tree's resources folder of the build.
QString ResourcesPath();

// Overrides the resources folder for this process (tests); an empty text restores the default.
void SetResourcesPath(const QString& path);

// Display name ("Tessaro+"), executable name ("tessaro") and version of the application.
QString DisplayName();
QString ExecutableName();
QString Version();

} // namespace PlatformBundle
