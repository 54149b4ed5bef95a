#include "CatalystFileDropHandler.h"

#include "appkit/KwAppClipboard.h"
#include "appkit/KwSkin.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFilePath.h"
#include "core/KwPrint.h"
#include "core/KwStatus.h"
#include "media/KwMediaAssets.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUuid>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

double gCatalystLastTrayDropT0 = 0;

namespace {

constexpr char kDropHighlightName[] = "catalystDropHighlight";

// The mark of where a drag will land: the target's area, tinted and outlined in the skin's tint.
class DropHighlight : public QWidget
{
public:
    explicit DropHighlight(QWidget* target) : QWidget(target)
    {
        setObjectName(QLatin1String(kDropHighlightName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = KwApp_MakeColor("#UI-TINT-COLOR", 1);
        QColor fill = tint;
        fill.setAlphaF(0.14f);
        const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(tint, 3, Qt::DashLine));
        painter.setBrush(fill);
        painter.drawRoundedRect(area, 8, 8);
    }
};

void ShowDropHighlight(QObject* watched, bool shown)
{
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target) return;
    auto* highlight =
        target->findChild<QWidget*>(QLatin1String(kDropHighlightName), Qt::FindDirectChildrenOnly);
    if (!shown) {
        if (highlight) highlight->hide();
        return;
    }
    if (!highlight) highlight = new DropHighlight(target);
    highlight->setGeometry(target->rect());
    highlight->raise();
    highlight->show();
}

constexpr int kMaxFolderFiles = 4096;
constexpr int kMaxFolderEntries = 200000;
// Skipped files named in an import's result text; more are counted.
constexpr int kMaxNamedSkips = 5;

// Copies a file's bytes into a new file; 0 or errno.
int CopyFileBytes(const QByteArray& from, const QByteArray& to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat info;
    const int error = ::fstat(in, &info) != 0 ? errno : KwFileCopyIntoNewFile(in, info, to);
    ::close(in);
    return error;
}

// Copies a file or a folder tree, named by the file system's bytes (names that are no UTF-8 are names
// Linux allows); false on the first failure, with the reason.
bool CopyTree(const QByteArray& from, const QByteArray& to, QString* error)
{
    const QString name = KwMediaAssets::GetFileNameOfUrl(KwMediaAssets::GetUrlOfPathBytes(from));
    struct stat info;
    if (::stat(from.constData(), &info) != 0) {
        if (error) *error = QStringLiteral("%1 could not be read").arg(name);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(to.constData(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = QStringLiteral("Could not create %1").arg(name);
            return false;
        }
        DIR* dir = ::opendir(from.constData());
        if (!dir) {
            if (error) *error = QStringLiteral("%1 could not be read").arg(name);
            return false;
        }
        std::vector<QByteArray> entries;
        while (const struct dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const QByteArray& entry : entries) {
            // Links inside a folder are not followed out of it; pipes and devices are not files to copy.
            struct stat child;
            if (::lstat((from + '/' + entry).constData(), &child) != 0) continue;
            if (!S_ISDIR(child.st_mode) && !S_ISREG(child.st_mode)) continue;
            if (!CopyTree(from + '/' + entry, to + '/' + entry, error)) return false;
        }
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error) *error = QStringLiteral("%1 is not a regular file").arg(name);
        return false;
    }
    const int failure = CopyFileBytes(from, to);
    if (failure != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    return true;
}

std::vector<QUrl> CandidatesOf(const std::vector<QUrl>& urls)
{
    std::vector<QUrl> candidates;
    for (const QUrl& url : urls) {
        // By the file system's own bytes: a name that is no UTF-8 is a name Linux allows.
        const QByteArray path = KwMediaAssets::GetPathBytesOfUrl(url);
        const QString name = KwMediaAssets::GetFileNameOfUrl(url);
        struct stat info;
        if (path.isEmpty() || ::stat(path.constData(), &info) != 0) {
            KwPrint("[Ts+ Drop] source unavailable: name=%@ folder=%d resourceError=%@", name, 0,
                    QStringLiteral("missing"));
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            std::vector<QUrl> files = MainPanel_CatalystMediaUrlsAtUrl(url);
            candidates.insert(candidates.end(), files.begin(), files.end());
        } else {
            const bool supported = MainPanel_CatalystIsMediaUrl(url);
            KwPrint("[Ts+ Drop] file: name=%@ supported=%d", name, int(supported));
            if (supported) candidates.push_back(url);
        }
    }
    MainPanel_CatalystSortUrlsByName(candidates);
    KwPrint("[Ts+ Drop] import prepared: sources=%lu supported=%lu", (unsigned long)urls.size(),
            (unsigned long)candidates.size());
    return candidates;
}

// False for a file whose content cannot be a photo or video: a damaged file, or text with a photo's name.
// Kinds that the desktop's image readers know are asked whether they can read the file's header.
bool IsReadableMedia(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // A name that is no UTF-8 cannot be opened by its text: the import copies it by its bytes and its
    // preparation tells whether it is readable.
    if (QFile::encodeName(path) != KwMediaAssets::GetPathBytesOfUrl(url))
        return MainPanel_CatalystIsMediaUrl(url);
    if (!KwMediaAssets::IsImportableFile(KwFilePath(path))) return false;
    static const QStringList readerKinds{"jpg", "jpeg", "png", "gif", "bmp", "webp", "tif", "tiff"};
    if (!readerKinds.contains(QFileInfo(path).suffix().toLower())) return true;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

// The extension of a picture handed over as bytes, by its first bytes (PNG when they say nothing).
QString DroppedDataExtension(const QByteArray& data)
{
    if (data.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
    if (data.startsWith("GIF8")) return QStringLiteral("gif");
    if (data.startsWith("BM")) return QStringLiteral("bmp");
    if (data.startsWith("II*") || data.startsWith("MM\0*")) return QStringLiteral("tif");
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") return QStringLiteral("webp");
    if (data.mid(4, 8) == "ftypavif") return QStringLiteral("avif");
    if (data.mid(4, 4) == "ftyp") return QStringLiteral("heic");
    return QStringLiteral("png");
}

void OnMain(std::function<void()> work)
{
    _KwAsyncCreateTask("tray import", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true, std::move(work));
}

} // namespace

const QStringList& MainPanel_CatalystMediaExtensions()
{
    // The photos the decoders read and the videos FFmpeg reads. Kinds that need a decoder of their own
    // (JPEG XL, camera raw) are taken only where the system's image readers have one: otherwise such a
    // file is refused by its name, never imported as a photo that then fails.
    static const QStringList extensions = [] {
        QStringList list{"jpg", "jpeg", "png", "heic", "heif", "avif", "tif", "tiff", "gif", "bmp", "webp",
                         "mov", "mp4",  "m4v", "avi",  "mpg",  "mpeg", "mkv", "webm", "3gp", "3gpp"};
        const QList<QByteArray> readers = QImageReader::supportedImageFormats();
        for (const char* kind : {"jxl", "dng", "cr2", "nef", "arw"})
            if (readers.contains(QByteArray(kind))) list << QString::fromLatin1(kind);
        return list;
    }();
    return extensions;
}

bool MainPanel_CatalystIsMediaUrl(const QUrl& url)
{
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    return !suffix.isEmpty() && MainPanel_CatalystMediaExtensions().contains(suffix);
}

int MainPanel_CatalystCompareNames(const QString& a, const QString& b)
{
    // Runs of digits compare by their value, everything else letter by letter without case.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros do not count; then the longer run is the larger number.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == QLatin1Char('0')) ++si;
            while (sj + 1 < ej && b[sj] == QLatin1Char('0')) ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

void MainPanel_CatalystSortUrlsByName(std::vector<QUrl>& urls)
{
    std::stable_sort(urls.begin(), urls.end(), [](const QUrl& a, const QUrl& b) {
        return MainPanel_CatalystCompareNames(QFileInfo(a.path()).fileName(),
                                              QFileInfo(b.path()).fileName()) < 0;
    });
}

namespace {

// Collects the media files below the folder (given as the file system's bytes): hidden entries, and so
// everything inside hidden folders, are left out; links are not followed, so a link loop cannot keep the
// scan going. At most kMaxFolderFiles files, and the walk visits at most kMaxFolderEntries entries.
void ScanFolder(const QByteArray& folder, std::vector<QUrl>& files, int& visited)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    std::vector<QByteArray> folders;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (++visited > kMaxFolderEntries || int(files.size()) >= kMaxFolderFiles) break;
        if (entry->d_name[0] == '.') continue;
        const QByteArray path = folder + '/' + entry->d_name;
        struct stat info;
        if (::lstat(path.constData(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            folders.push_back(path);
        } else if (S_ISREG(info.st_mode)) {
            const QUrl url = KwMediaAssets::GetUrlOfPathBytes(path);
            if (MainPanel_CatalystIsMediaUrl(url)) files.push_back(url);
        }
    }
    ::closedir(dir);
    for (const QByteArray& sub : folders) {
        if (visited > kMaxFolderEntries || int(files.size()) >= kMaxFolderFiles) break;
        ScanFolder(sub, files, visited);
    }
}

} // namespace

std::vector<QUrl> MainPanel_CatalystMediaUrlsAtUrl(const QUrl& folder)
{
    std::vector<QUrl> files;
    int visited = 0;
    QByteArray root = KwMediaAssets::GetPathBytesOfUrl(folder);
    while (root.size() > 1 && root.endsWith('/')) root.chop(1);
    if (!root.isEmpty()) ScanFolder(root, files, visited);
    MainPanel_CatalystSortUrlsByName(files);
    KwPrint("[Ts+ Drop] folder scan: name=%@ accepted=%lu errors=%lu",
            KwMediaAssets::GetFileNameOfUrl(folder), (unsigned long)files.size(), 0ul);
    return files;
}

QUrl MainPanel_CatalystStageDropUrl(const QUrl& url, QString* error)
{
    if (!url.isLocalFile()) return QUrl();
    QByteArray source = KwMediaAssets::GetPathBytesOfUrl(url);
    while (source.size() > 1 && source.endsWith('/')) source.chop(1);
    QByteArray name = source.mid(source.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "." || name == "..") name = "DroppedItem";
    const QString folder = KwFilePath::GetTempPath().GetQString() + QStringLiteral("/TessaroDrop-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("Could not create a staging folder");
        return QUrl();
    }
    const QByteArray destination = QFile::encodeName(folder) + '/' + name;
    QString reason;
    if (!CopyTree(source, destination, &reason)) {
        QDir(folder).removeRecursively();
        if (error) *error = reason;
        return QUrl();
    }
    const QUrl staged = KwMediaAssets::GetUrlOfPathBytes(destination);
    struct stat info;
    const bool isFolder = ::stat(destination.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    KwPrint("[Ts+ Drop] staged: name=%@ folder=%d scope=%d", KwMediaAssets::GetFileNameOfUrl(staged),
            int(isFolder), 0);
    return staged;
}

void MainPanel_CatalystRemoveStagingFolders(const std::vector<QUrl>& stagedUrls)
{
    for (const QUrl& url : stagedUrls) {
        // The staging folder's own name is always UTF-8, whatever the staged item's name.
        const QByteArray path = KwMediaAssets::GetPathBytesOfUrl(url);
        const QString folder = QString::fromUtf8(path.left(path.lastIndexOf('/')));
        if (QFileInfo(folder).fileName().startsWith(QStringLiteral("TessaroDrop-")))
            QDir(folder).removeRecursively();
    }
}

const char* MainPanel_CatalystImportQueue()
{
    return "org.tessaro.plus.tray-import";
}

QString MainPanel_CatalystBatchResultText(int imported, int candidates, const QStringList& skipped)
{
    // The files left out, named (the first few), each on one line however it is named.
    QString names;
    if (!skipped.isEmpty()) {
        QStringList shown;
        for (const QString& name : skipped.mid(0, kMaxNamedSkips)) {
            QString line = name;
            for (QChar& c : line)
                if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
            shown << QStringLiteral("\u201C%1\u201D").arg(line);
        }
        names = QStringLiteral(": ") + shown.join(QStringLiteral(", "));
        if (skipped.size() > kMaxNamedSkips) names += QStringLiteral(" \u2026");
    }
    if (imported <= 0)
        return QStringLiteral("No supported photos found in dropped items") +
               (names.isEmpty() ? QString() : QStringLiteral(" (skipped%1)").arg(names));
    if (imported < candidates)
        return QStringLiteral("Added %1 of %2 items (%3 skipped%4)")
            .arg(imported)
            .arg(candidates)
            .arg(candidates - imported)
            .arg(names);
    return QStringLiteral("Added %1 item%2")
        .arg(imported)
        .arg(imported == 1 ? QString() : QStringLiteral("s"));
}

void MainPanel_CatalystOpenDroppedUrls(const std::vector<QUrl>& urls, double startTime,
                                       CatalystBatchImportSink sink)
{
    auto shared = std::make_shared<CatalystBatchImportSink>(std::move(sink));
    _KwAsyncCreateTask(
        "tray import", __FILE__, __LINE__, MainPanel_CatalystImportQueue(), 0, false, true,
        [urls, startTime, shared] {
            const std::vector<QUrl> candidates = CandidatesOf(urls);
            const int total = int(candidates.size());
            std::shared_ptr<KwMediaAssets> assets;
            if (total > 0) {
                OnMain([shared, total] {
                    if (shared->status) shared->status(QStringLiteral("Importing 0 of %1…").arg(total), true);
                });
                assets = std::make_shared<KwMediaAssets>();
                // Files whose content is no photo or video (a damaged file, a text renamed .jpg) are skipped.
                std::vector<KwMediaPick> picks;
                for (const QUrl& url : candidates)
                    if (IsReadableMedia(url)) picks.emplace_back(url);
                if (!picks.empty())
                    assets->InitWithPicks(picks, [shared](int done, int all) {
                        if (done % 10 != 0 && done != all) return;
                        OnMain([shared, done, all] {
                            if (shared->status)
                                shared->status(QStringLiteral("Importing %1 of %2…").arg(done).arg(all),
                                               true);
                        });
                    });
            }
            const int imported = assets ? assets->GetNumberOfAssets() : 0;
            QStringList skipped;
            if (imported < total) {
                // Every candidate that no item of the set stands for (names matched with multiplicity).
                QStringList names;
                for (int i = 0; i < imported; ++i) names << assets->GetAssetDictFileName(i);
                for (const QUrl& url : candidates) {
                    const QString name = KwMediaAssets::GetFileNameOfUrl(url);
                    const qsizetype at = names.indexOf(name);
                    if (at >= 0) {
                        names.removeAt(at);
                    } else {
                        KwPrint("[Ts+ Drop] skipped file: %@", name);
                        skipped << name;
                    }
                }
            }
            KwPrint("[Ts+ Drop] import result: candidates=%lu imported=%lu skipped=%lu", (unsigned long)total,
                    (unsigned long)imported, (unsigned long)(total - imported));
            KwPrint("[Ts+ Batch] import prepared in %.1f s: %lu items", KwGetReferenceTime() - startTime,
                    (unsigned long)imported);
            OnMain([shared, assets, imported, total, startTime, skipped] {
                if (imported > 0) {
                    if (shared->imported) shared->imported(assets);
                    if (shared->status)
                        shared->status(MainPanel_CatalystBatchResultText(imported, total, skipped), false);
                } else if (shared->status) {
                    shared->status(MainPanel_CatalystBatchResultText(0, total, skipped), false);
                }
                KwPrint("[Ts+ Batch] import visible in %.1f s: %d items", KwGetReferenceTime() - startTime,
                        imported);
                if (shared->finished) shared->finished();
            });
        });
}

// ---- The drop handler

CatalystFileDropHandler::CatalystFileDropHandler(CatalystBatchImportSink sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink))
{}

void CatalystFileDropHandler::Install(QWidget* widget)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool CatalystFileDropHandler::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        gCatalystLastTrayDropT0 = KwGetReferenceTime();
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        ShowDropHighlight(watched, true);
        return true;
    }
    case QEvent::DragLeave: ShowDropHighlight(watched, false); return QObject::eventFilter(watched, event);
    case QEvent::Drop: {
        ShowDropHighlight(watched, false);
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        std::vector<QUrl> urls;
        if (data->hasUrls())
            for (const QUrl& url : data->urls()) urls.push_back(url);
        std::vector<QByteArray> images;
        if (urls.empty()) {
            // An image handed over as data (from a browser, say) is staged as a file of its bytes, never
            // decoded here: the import decodes it off the main thread like any other file. Only an image
            // object of this process itself, which has no bytes, is written as PNG.
            const KwClipboardPictures pictures = KwApp_TakeClipboardPictures(data);
            if (!pictures.data.isEmpty()) {
                images.push_back(pictures.data.first());
            } else if (!pictures.image.isNull()) {
                QByteArray png;
                QBuffer buffer(&png);
                if (buffer.open(QIODevice::WriteOnly) && pictures.image.save(&buffer, "PNG"))
                    images.push_back(png);
            }
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        PerformDrop(urls, images);
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

void CatalystFileDropHandler::PerformDrop(const std::vector<QUrl>& urls,
                                          const std::vector<QByteArray>& imageData)
{
    gCatalystLastTrayDropT0 = KwGetReferenceTime();
    const double start = gCatalystLastTrayDropT0;
    KwPrint("[Ts+ Drop] received: items=%lu", (unsigned long)(urls.size() + imageData.size()));
    // Watermark packages go to the package import, the rest to the media import.
    std::vector<QUrl> media;
    for (const QUrl& url : urls) {
        struct stat info;
        const QByteArray path = KwMediaAssets::GetPathBytesOfUrl(url);
        const bool package = sink_.package && url.isLocalFile() &&
                             QFileInfo(url.path()).suffix().toLower() == QStringLiteral("ts+") &&
                             ::stat(path.constData(), &info) == 0 && !S_ISDIR(info.st_mode);
        if (!package) {
            media.push_back(url);
            continue;
        }
        auto hand = sink_.package;
        OnMain([hand, url] { hand(url); });
    }
    if (media.empty() && imageData.empty()) return;
    if (sink_.status) sink_.status(QStringLiteral("Reading dropped items…"), true);
    std::vector<QUrl> staged;
    QStringList failures;
    for (const QUrl& url : media) {
        QString error;
        const QUrl copy = MainPanel_CatalystStageDropUrl(url, &error);
        if (!copy.isEmpty())
            staged.push_back(copy);
        else if (url.isLocalFile())
            failures << (error.isEmpty() ? QStringLiteral("File could not be read") : error);
    }
    for (const QByteArray& data : imageData) {
        const QString folder = KwFilePath::GetTempPath().GetQString() + QStringLiteral("/TessaroDrop-") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QFile file(folder + QStringLiteral("/DroppedItem.") + DroppedDataExtension(data));
        if (QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(data) == data.size()) {
            file.close();
            staged.push_back(QUrl::fromLocalFile(file.fileName()));
        }
    }
    KwPrint("[Ts+ Drop] providers complete: staged=%lu failures=%@", (unsigned long)staged.size(),
            failures.join(QStringLiteral("; ")));
    if (staged.empty()) {
        if (sink_.status)
            sink_.status(failures.isEmpty() ? QStringLiteral("Could not read dropped items")
                                            : failures.first(),
                         false);
        return;
    }
    CatalystBatchImportSink sink = sink_;
    auto finished = sink.finished;
    sink.finished = [staged, finished] {
        MainPanel_CatalystRemoveStagingFolders(staged);
        if (finished) finished();
    };
    MainPanel_CatalystOpenDroppedUrls(staged, start, std::move(sink));
}
