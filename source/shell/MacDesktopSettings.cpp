/*
 * Keeps launch at login as a single file in the user's autostart folder, and opens the release
 * page for updates. The file itself is the setting: every query reads it again, so a change made
 * by another program is seen at once. setLaunchAtLogin puts an alert around WriteAutostartEntry,
 * which does the work and can be called without any window. The one value held in memory is the
 * program path that replaces the running program's own.
 */
#include "MacDesktopSettings.h"

#include "ShellSettingsTable.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppUtils.h"
#include "core/KwAppServices.h"
#include "core/KwMainThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <algorithm>

namespace {

// Empty means the running program, so setting an empty path restores the default.
QString gProgramPath;

QString ProgramPath()
{
    return gProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : gProgramPath;
}

} // namespace

QString MacDesktopSettings::AutostartFilePath()
{
    // A relative XDG_CONFIG_HOME counts as unset, since it would make the place depend on the
    // current folder.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + QLatin1String(kAutostartFileName);
}

void MacDesktopSettings::SetProgramPath(const QString& path)
{
    gProgramPath = path;
}

QString MacDesktopSettings::AutostartEntry(const QString& programPath)
{
    // A control character (a line break, a tab) has no place in an entry's value.
    if (programPath.isEmpty() || std::any_of(programPath.begin(), programPath.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7f;
        }))
        return {};
    // The argument is quoted, with ", `, $ and \ escaped inside the quotes; the value as a whole then
    // escapes its backslashes once more, and a % of the path is doubled.
    QString quoted;
    // The order of the escapes matters. A path part a$b first becomes a\$b, and the later doubling
    // makes it a\\$b; a backslash of the path ends up as four. Doubling first would leave the
    // quoting's own backslashes single.
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The path goes in as an argument, so its own percent signs are not taken for place markers.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Tessaro+\nExec=%1\nIcon=tessaro\n"
                          "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
        .arg(quoted);
}

bool MacDesktopSettings::launchAtLoginEnabled()
{
    QFile file(AutostartFilePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A hidden entry is one the desktop was told to skip.
    const QByteArray text = file.read(64 * 1024);
    // The leading line break ties the match to the start of a line, so a key that merely ends in
    // "Hidden" does not count.
    return !text.contains("\nHidden=true");
}

QString MacDesktopSettings::loginItemDescription()
{
    const QFileInfo folder(QFileInfo(AutostartFilePath()).absolutePath());
    // A missing folder is no obstacle, because WriteAutostartEntry makes it when needed.
    if (folder.exists() && !folder.isWritable())
        return QStringLiteral("The autostart folder %1 cannot be written.").arg(folder.absoluteFilePath());
    return launchAtLoginEnabled() ? QStringLiteral("Open Tessaro when you sign in. Currently on.")
                                  : QStringLiteral("Open Tessaro when you sign in. Currently off.");
}

bool MacDesktopSettings::WriteAutostartEntry(bool on, QString* error)
{
    const QString path = AutostartFilePath();
    // A hidden entry counts as off: switching on replaces it with a fresh one, and switching off
    // leaves the file in place.
    if (on == launchAtLoginEnabled()) return true;
    if (!on) {
        QFile file(path);
        if (!file.remove()) {
            if (error) *error = file.errorString();
            return false;
        }
        return true;
    }
    const QString entry = AutostartEntry(ProgramPath());
    if (entry.isEmpty()) {
        if (error) *error = QStringLiteral("The program's path cannot be written into an autostart entry.");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("The folder %1 cannot be made.").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // The text goes to a temporary file that commit moves into place, so a failed write leaves an
    // earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

void MacDesktopSettings::setLaunchAtLogin(bool on, QWidget* from, const std::function<void()>& completion)
{
    KW_ASSERT_MAIN_THREAD();
    Q_UNUSED(from);
    QString error;
    if (!WriteAutostartEntry(on, &error))
        KwApp_PresentAlertPage(
            KwAlertSpec::FromTitles(QStringLiteral("Launch at Login"), error, {QStringLiteral("OK")}), {});
    // Runs after a failure too and is given no result; a caller that shows the state should ask
    // launchAtLoginEnabled again.
    if (completion) completion();
}

void MacDesktopSettings::checkForUpdates()
{
    const QString address = ShellSettingsTable::kReleasePageAddress.Get();
    if (KwApp_OpenURL(QUrl(address))) return;
    // Without a browser the user is given the address to open elsewhere.
    KwApp_PresentAlert(
        QStringLiteral("Check for Updates"),
        QStringLiteral("No web browser could open the release page. Its address is:\n%1").arg(address),
        {QStringLiteral("OK")});
}
