#pragma once

#include "core/KwFilePath.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>

class QWidget;

// Where a finished export goes on the desktop: a file the user chooses, the clipboard, and the Share
// menu (open in the default application, show in the file manager, copy, send by e-mail). The dialogs and
// the menu are hooks, so that tests answer them without a modal loop.
namespace ExportDestinations {

// One entry of the Share menu: its activity type and title.
struct ShareEntry
{
    QString activityType;
    QString title;
};

// Asks where to save a file: the dialog starts in the folder with the suggested name and calls done once
// with the chosen path, or an empty text when the user cancels. The default is a save dialog (it asks
// before replacing a file the user picks).
using SavePanel = std::function<void(QWidget* parent, const QString& folder, const QString& name,
                                     std::function<void(const QString& chosenPath)> done)>;
// Shows the Share menu and calls done once with the picked entry's activity type, or an empty text when
// it closes without a pick. The default is a pop-up menu at the anchor.
using ShareMenu = std::function<void(QWidget* anchor, const QList<ShareEntry>& entries,
                                     std::function<void(const QString& activityType)> done)>;

void SetSavePanel(SavePanel panel); // null: the default
void SetShareMenu(ShareMenu menu);  // null: the default
void ShowSavePanel(QWidget* parent, const QString& folder, const QString& name,
                   std::function<void(const QString& chosenPath)> done);
void ShowShareMenu(QWidget* anchor, const QList<ShareEntry>& entries,
                   std::function<void(const QString& activityType)> done);

// The Share menu's own entries.
QList<ShareEntry> GetShareEntries();
QString OpenActivityType();
QString RevealActivityType();
QString CopyActivityType();
QString MailActivityType();
// Does what the entry stands for with the file; false when it could not.
bool PerformShareActivity(const QString& activityType, const KwFilePath& file, const QString& subject);

// The folder of the last save to a file (kept across runs); empty when none was made or it is gone.
QString GetLastOutputFolder();
void SetLastOutputFolder(const QString& folder);
// The folder a save dialog starts in: the last output folder, else the Pictures folder, else home.
QString GetStartFolder();

// The path with the written file's extension: a name whose extension stands for another kind of picture,
// video or sound takes it in that one's place ("clip.webm" for an MP4 becomes "clip.mp4"), any other name
// gets it added ("notes v1.2" becomes "notes v1.2.mp4"), and another name of the same kind ("photo.jpeg"
// for a JPEG) stays.
QString WithFileExtension(const QString& path, const QString& extension);

// Copies the exported file to the path the user chose (replacing what the user chose to replace,
// atomically). False with the reason in the status.
[[nodiscard]] bool SaveToChosenFile(const KwFilePath& file, const QString& chosenPath,
                                    class KwStatus* status);

// Puts the picture and a copy of the file (kept in the temporary "Clipboard" folder, since the export's
// working file goes with the next export) on the clipboard.
void CopyToClipboard(const QImage& image, const KwFilePath& file);

} // namespace ExportDestinations
