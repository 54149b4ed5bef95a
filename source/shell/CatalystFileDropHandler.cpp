#include "CatalystFileDropHandler.h"

#include "appkit/KwSkin.h"
#include "core/KwAsyncQueue.h"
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

// Copies a file or a folder tree; false on the first failure, with the reason.
bool CopyTree(const QString& from, const QString& to, QString* error)
{
    const QFileInfo info(from);
    if (info.isSymLink() && !info.exists()) {
        if (error) *error = QStringLiteral("%1 could not be read").arg(info.fileName());
        return false;
    }
    if (info.isDir()) {
        if (!QDir().mkpath(to)) {
            if (error) *error = QStringLiteral("Could not create %1").arg(QFileInfo(to).fileName());
            return false;
        }
        const QDir dir(from);
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            // Links inside a folder are not followed out of it; pipes and devices are not files to copy.
            if (entry.isSymLink()) continue;
            if (!entry.isDir() && !entry.isFile()) continue;
            if (!CopyTree(entry.filePath(), to + QLatin1Char('/') + entry.fileName(), error)) return false;
        }
        return true;
    }
    if (!info.isFile()) {
        if (error) *error = QStringLiteral("%1 is not a regular file").arg(info.fileName());
        return false;
    }
    QFile source(from);
    if (!source.copy(to)) {
        if (error) *error = source.errorString();
        return false;
    }
    return true;
}

std::vector<QUrl> CandidatesOf(const std::vector<QUrl>& urls)
{
    std::vector<QUrl> candidates;
    for (const QUrl& url : urls) {
        const QFileInfo info(url.toLocalFile());
        if (!url.isLocalFile() || !info.exists()) {
            KwPrint("[Ts+ Drop] source unavailable: name=%@ folder=%d resourceError=%@", info.fileName(), 0,
                    QStringLiteral("missing"));
            continue;
        }
        if (info.isDir()) {
            std::vector<QUrl> files = MainPanel_CatalystMediaUrlsAtUrl(url);
            candidates.insert(candidates.end(), files.begin(), files.end());
        } else {
            const bool supported = MainPanel_CatalystIsMediaUrl(url);
            KwPrint("[Ts+ Drop] file: name=%@ supported=%d", info.fileName(), int(supported));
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
    if (!KwMediaAssets::IsImportableFile(KwFilePath(path))) return false;
    static const QStringList readerKinds{"jpg", "jpeg", "png", "gif", "bmp", "webp", "tif", "tiff"};
    if (!readerKinds.contains(QFileInfo(path).suffix().toLower())) return true;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

void OnMain(std::function<void()> work)
{
    _KwAsyncCreateTask("tray import", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true, std::move(work));
}

} // namespace

const QStringList& MainPanel_CatalystMediaExtensions()
{
    static const QStringList extensions{"jpg", "jpeg", "png", "heic", "heif", "avif", "tif", "tiff", "gif",
                                        "bmp", "webp", "dng", "mov",  "mp4",  "m4v",  "avi", "mpg",  "mpeg"};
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

std::vector<QUrl> MainPanel_CatalystMediaUrlsAtUrl(const QUrl& folder)
{
    std::vector<QUrl> files;
    // Hidden entries (and so everything inside hidden folders) are left out; links are not followed, so
    // a link loop cannot keep the scan going.
    QDirIterator it(folder.toLocalFile(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile()) continue;
        const QUrl url = QUrl::fromLocalFile(info.filePath());
        if (!MainPanel_CatalystIsMediaUrl(url)) continue;
        files.push_back(url);
        if (int(files.size()) >= kMaxFolderFiles) break;
    }
    MainPanel_CatalystSortUrlsByName(files);
    KwPrint("[Ts+ Drop] folder scan: name=%@ accepted=%lu errors=%lu",
            QFileInfo(folder.toLocalFile()).fileName(), (unsigned long)files.size(), 0ul);
    return files;
}

QUrl MainPanel_CatalystStageDropUrl(const QUrl& url, QString* error)
{
    if (!url.isLocalFile()) return QUrl();
    const QString source = QDir::cleanPath(url.toLocalFile());
    QString name = QFileInfo(source).fileName();
    if (name.isEmpty()) name = QStringLiteral("DroppedItem");
    const QString folder = KwFilePath::GetTempPath().GetQString() + QStringLiteral("/TessaroDrop-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("Could not create a staging folder");
        return QUrl();
    }
    const QString destination = folder + QLatin1Char('/') + name;
    QString reason;
    if (!CopyTree(source, destination, &reason)) {
        QDir(folder).removeRecursively();
        if (error) *error = reason;
        return QUrl();
    }
    KwPrint("[Ts+ Drop] staged: name=%@ folder=%d scope=%d", name, int(QFileInfo(destination).isDir()), 0);
    return QUrl::fromLocalFile(destination);
}

void MainPanel_CatalystRemoveStagingFolders(const std::vector<QUrl>& stagedUrls)
{
    for (const QUrl& url : stagedUrls) {
        const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
        if (QFileInfo(folder).fileName().startsWith(QStringLiteral("TessaroDrop-")))
            QDir(folder).removeRecursively();
    }
}

const char* MainPanel_CatalystImportQueue()
{
    return "org.tessaro.plus.tray-import";
}

QString MainPanel_CatalystBatchResultText(int imported, int candidates)
{
    if (imported <= 0) return QStringLiteral("No supported photos found in dropped items");
    if (imported < candidates)
        return QStringLiteral("Added %1 of %2 items (%3 skipped)")
            .arg(imported)
            .arg(candidates)
            .arg(candidates - imported);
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
            if (imported < total) {
                // Every candidate that no item of the set stands for (names matched with multiplicity).
                QStringList names;
                for (int i = 0; i < imported; ++i) names << assets->GetFileName(i).GetQString();
                for (const QUrl& url : candidates) {
                    const QString name = QFileInfo(url.path()).fileName();
                    const qsizetype at = names.indexOf(name);
                    if (at >= 0)
                        names.removeAt(at);
                    else
                        KwPrint("[Ts+ Drop] skipped file: %@", name);
                }
            }
            KwPrint("[Ts+ Drop] import result: candidates=%lu imported=%lu skipped=%lu", (unsigned long)total,
                    (unsigned long)imported, (unsigned long)(total - imported));
            KwPrint("[Ts+ Batch] import prepared in %.1f s: %lu items", KwGetReferenceTime() - startTime,
                    (unsigned long)imported);
            OnMain([shared, assets, imported, total, startTime] {
                if (imported > 0) {
                    if (shared->imported) shared->imported(assets);
                    shared->status(MainPanel_CatalystBatchResultText(imported, total), false);
                } else if (shared->status) {
                    shared->status(MainPanel_CatalystBatchResultText(0, total), false);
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
        if (urls.empty() && data->hasImage()) {
            // An image handed over as data (from a browser, say) is staged as a PNG file.
            QByteArray png;
            const QImage image = qvariant_cast<QImage>(data->imageData());
            QBuffer buffer(&png);
            if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
                images.push_back(png);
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
    if (sink_.status) sink_.status(QStringLiteral("Reading dropped items…"), true);
    std::vector<QUrl> staged;
    QStringList failures;
    for (const QUrl& url : urls) {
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
        QFile file(folder + QStringLiteral("/DroppedItem.png"));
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
