#pragma once

#include <QtCore/QString>

#include <functional>

class QWidget;

// The desktop services of the preferences and the menus: launch at login, through the desktop's
// autostart folder ("$XDG_CONFIG_HOME/autostart", an entry named after the program), and the check for
// updates, which opens the release page in the browser. No state of its own. Main thread.
class MacDesktopSettings
{
public:
    // The autostart entry's file name.
    static constexpr const char* kAutostartFileName = "tessaro.desktop";

    // Every Linux desktop that follows the autostart specification starts the entries of that folder.
    static bool supportsLoginItems() { return true; }
    // The entry exists and is not hidden.
    static bool launchAtLoginEnabled();
    // The status line the preferences show.
    static QString loginItemDescription();
    // Writes or removes the entry (nothing when it already is in the asked state); a failure is shown in
    // a "Launch at Login" alert over the page. The completion runs in every case, after the change.
    static void setLaunchAtLogin(bool on, QWidget* from, const std::function<void()>& completion);
    // Opens the release page (the setting ShellSettingsTable::kReleasePageAddress) in the browser.
    static void checkForUpdates();

    // The entry's path, and the program it starts (the running program by default; tests set another).
    static QString AutostartFilePath();
    static void SetProgramPath(const QString& path);
    // The entry's text for the program: its Exec line quotes the path as the Desktop Entry rules ask;
    // empty for a path that no entry can hold (a control character).
    static QString AutostartEntry(const QString& programPath);
    // Writes or removes the entry without any alert; false with the reason in error.
    static bool WriteAutostartEntry(bool on, QString* error);
};
