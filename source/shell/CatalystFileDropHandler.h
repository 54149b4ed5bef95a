#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <vector>

class KwMediaAssets;

// ---- Media files and folders

// The extensions of the photos and videos that an import of files takes (lower case).
const QStringList& MainPanel_CatalystMediaExtensions();
// True when the URL's extension, lower-cased, is a media extension.
bool MainPanel_CatalystIsMediaUrl(const QUrl& url);
// The media files of a folder and its sub-folders (hidden files and package contents skipped), at most
// 4096, in natural name order ("img2" before "img10").
std::vector<QUrl> MainPanel_CatalystMediaUrlsAtUrl(const QUrl& folder);
// Natural order of file names, as file managers show them: digit runs by value ("img2" before "img10"),
// letters without case. Negative, 0 or positive.
int MainPanel_CatalystCompareNames(const QString& a, const QString& b);
// Sorts URLs by file name in natural order.
void MainPanel_CatalystSortUrlsByName(std::vector<QUrl>& urls);

// ---- Staging

// Copies a dropped file or folder into a new private folder "TessaroDrop-<uuid>" of the temporary folder,
// keeping its name ("DroppedItem" without one). The copy's URL, or an empty URL with the reason in
// *error. A URL that is not a local file gives an empty URL and leaves *error as it was.
QUrl MainPanel_CatalystStageDropUrl(const QUrl& url, QString* error);
// Deletes the staging folders made so far by this process (after their import).
void MainPanel_CatalystRemoveStagingFolders(const std::vector<QUrl>& stagedUrls);

// ---- Batch import

// What a batch import reports on the main thread: status texts (with the activity flag) and the set.
struct CatalystBatchImportSink
{
    std::function<void(const QString& text, bool active)> status;
    // Takes the imported set (never empty); it may move the set's items out.
    std::function<void(const std::shared_ptr<KwMediaAssets>& assets)> imported;
    // Runs last, after the hand-off.
    std::function<void()> finished;
    // A dropped watermark package (a local ".ts+" file): handed over on the main queue, never staged
    // with the media.
    std::function<void(const QUrl& package)> package;
};
// The texts of a batch's result; the files left out (damaged, unreadable) are named, the first few.
QString MainPanel_CatalystBatchResultText(int imported, int candidates, const QStringList& skipped = {});
// Imports the media files of the URLs (files and folders, one natural name order across all of them) as
// one picked-media set on the serial import queue; everything the sink hears runs on the main queue.
void MainPanel_CatalystOpenDroppedUrls(const std::vector<QUrl>& urls, double startTime,
                                       CatalystBatchImportSink sink);
// The serial queue of the batch imports.
const char* MainPanel_CatalystImportQueue();

// Seconds since the reference date of the last drag over, or drop on, the window or the tray.
extern double gCatalystLastTrayDropT0;

// The drop target of the main window and the photo tray: accepts file and folder drops (and images or
// movies handed over as data), stages every item into a private copy and starts a batch import of the
// copies. One handler serves every widget it is installed on (as an event filter). While a drag is over a
// target, the target shows where the drop will land: a tinted, outlined highlight over its area (the
// child widget "catalystDropHighlight").
class CatalystFileDropHandler : public QObject
{
    Q_OBJECT

public:
    // Status texts and the imported set go to the sink; the staging folders are deleted once the import
    // has taken its copies.
    explicit CatalystFileDropHandler(CatalystBatchImportSink sink, QObject* parent = nullptr);
    // Makes the widget a drop target served by this handler.
    void Install(class QWidget* widget);
    // The drop of these URLs (what a drop event carries), staged then imported.
    void PerformDrop(const std::vector<QUrl>& urls, const std::vector<QByteArray>& imageData = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CatalystBatchImportSink sink_;
};
