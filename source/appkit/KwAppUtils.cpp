#include "KwAppUtils.h"

#include "KwApp.h"

#include "core/KwAsyncQueue.h"
#include "core/KwDefs.h"
#include "core/KwPrint.h"
#include "core/KwRichStr.h"
#include "imaging/KwBitmap.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtGui/QDesktopServices>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include <mutex>

// Version.

KwStr KwApp_GetVersionOf(const QString& version, const QString& build)
{
    if (build.isEmpty() || build == version) return KwStr(version);
    qsizetype shared = 0;
    while (shared < version.size() && shared < build.size() && version[shared] == build[shared]) ++shared;
    const QString piece = shared ? build.mid(shared - 1) : build;
    return KwStr(version + QStringLiteral(" (%1)").arg(piece));
}

KwStr KwApp_GetVersion()
{
    return KwApp_GetVersionOf(gAppVersion, gAppBuild);
}

// Memory.

namespace {

// The named values of /proc/meminfo in bytes; false when the file cannot be read.
bool ReadMemInfo(std::initializer_list<const char*> names, int64_t* sum)
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    int found = 0;
    *sum = 0;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray key = line.left(colon);
        for (const char* name : names) {
            if (key != name) continue;
            const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
            bool ok = false;
            const qint64 kilobytes = parts.value(0).toLongLong(&ok);
            if (!ok) return false;
            *sum += kilobytes * 1024;
            ++found;
        }
    }
    return found == int(names.size());
}

} // namespace

int64_t KwApp_GetFreeMemory()
{
    int64_t bytes = 0;
    return ReadMemInfo({"MemFree"}, &bytes) ? bytes : 0;
}

int64_t KwApp_GetUsedMemory()
{
    int64_t bytes = 0;
    return ReadMemInfo({"Active", "Inactive", "Unevictable"}, &bytes) ? bytes : 0;
}

KwGSize KwApp_MeasureText(const KwStr& text, const QFont& font, float width)
{
    if (width == -1 || width == float(KW_UNSET)) width = 128000;
    return KwRichStr(text.GetQString(), font).Measure(width);
}

// Drawing.

namespace {

// Serialises drawings across threads; a thread may enter again from inside its own block.
std::recursive_mutex gDrawingLock;
thread_local QPainter* tCurrentPainter = nullptr;
// The drawings under way on this thread, its own and those it runs for a thread that waits for it.
thread_local int tDrawingDepth = 0;

QRectF DeviceRect(QPainter* painter)
{
    const QPaintDevice* device = painter->device();
    if (!device) return QRectF();
    if (device->devType() == QInternal::Image)
        return QRectF(QPointF(0, 0), static_cast<const QImage*>(device)->size());
    const qreal ratio = device->devicePixelRatioF();
    return QRectF(0, 0, device->width() * ratio, device->height() * ratio);
}

// Draws with the lock held. A drawing handed over by a thread that holds the lock and waits for this one
// (its block asked for a main-thread drawing) runs under that thread's lock: taking it here would wait
// for ever. So does every drawing nested in one under way on this thread.
bool Draw(QPainter* painter, const QRectF& rect, const KwDrawingBlock& block, bool handedOver = false)
{
    std::unique_lock<std::recursive_mutex> lock(gDrawingLock, std::defer_lock);
    if (handedOver || tDrawingDepth > 0) {
        // The lock is held for this drawing already.
    } else if (KwApp_IsMainThread()) {
        // Waits without blocking the main thread: the drawing thread may need it.
        while (!lock.try_lock()) _KwAsyncYield(0.005);
    } else {
        lock.lock();
    }
    if (!painter) painter = tCurrentPainter;
    if (!painter || !painter->isActive()) return false;
    QPainter* const outer = tCurrentPainter;
    tCurrentPainter = painter;
    ++tDrawingDepth;
    painter->save();
    block(painter, rect.isValid() ? rect : DeviceRect(painter));
    painter->restore();
    --tDrawingDepth;
    tCurrentPainter = outer;
    return true;
}

} // namespace

QPainter* KwApp_GetCurrentDrawingPainter()
{
    return tCurrentPainter;
}

bool KwApp_PerformDrawing(QPainter* painter, bool onMainQueue, const QRectF& rect,
                          const KwDrawingBlock& block)
{
    if (!block) return false;
    if (!onMainQueue || KwApp_IsMainThread()) return Draw(painter, rect, block);
    // A null painter means this thread's current one, which the main thread cannot know.
    if (!painter) painter = tCurrentPainter;
    // Asked from inside this thread's own drawing, the main thread draws under this thread's lock while
    // this thread waits.
    const bool handOver = tDrawingDepth > 0;
    bool drawn = false;
    _KwAsyncCreateTask("KwApp_PerformDrawing", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, false,
                       [&] { drawn = Draw(painter, rect, block, handOver); });
    return drawn;
}

KwImage KwApp_MakeImage(KwGSize size, const std::function<void(QSize pixels, QPainter* painter)>& block)
{
    const float scale = gScreenScale > 0 ? float(gScreenScale) : 1.0f;
    const QSize pixels(int(size.width * scale + 0.5f), int(size.height * scale + 0.5f));
    if (pixels.width() <= 0 || pixels.height() <= 0 || pixels.width() > 32768 || pixels.height() > 32768)
        return KwImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return KwImage();
    image.fill(Qt::transparent);
    if (block) {
        QPainter painter(&image);
        block(pixels, &painter);
    }
    return KwImage(image, scale);
}

// Addresses.

namespace {

bool DesktopOpen(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool IsOpenableScheme(const QUrl& url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto"), QStringLiteral("geo"),
                                        QStringLiteral("file")};
    return schemes.contains(url.scheme().toLower());
}

} // namespace

KwService<KwAppURLOpener> gAppURLOpener("address opener", "tests (the desktop's opener serves)",
                                        &DesktopOpen);

bool KwApp_OpenURL(const QVariant& address)
{
    QUrl url;
    if (address.typeId() == QMetaType::QUrl)
        url = address.toUrl();
    else if (address.typeId() == QMetaType::QString)
        url = QUrl::fromEncoded(QUrl::toPercentEncoding(address.toString(), "!#$&'()*+,/:;=?@[]~%"));
    else
        return false;
    if (!url.isValid() || url.isEmpty()) return false;
    if (!IsOpenableScheme(url)) {
        KwPrint("Not opened (scheme \"%@\"): %@", url.scheme(), url.toString());
        return false;
    }
    // False when nothing could open it (no browser, no file manager).
    return gAppURLOpener(url);
}

KwStr KwApp_GetMapItemText(const KwOptLocation& location, const KwStr& name)
{
    if (!location) return KwStr();
    const QString coordinates = QString::asprintf("%f,%f", location->latitude, location->longitude);
    if (name.IsEmpty()) return KwStr(coordinates);
    return KwStr(coordinates + QStringLiteral("+(") +
                 QString::fromLatin1(QUrl::toPercentEncoding(name.GetQString())) + QLatin1Char(')'));
}

bool KwApp_OpenMap(int kind, const KwLocation& location, const KwStr& name, int zoom)
{
    const QString title = name.IsEmpty() ? QString::asprintf("%f,%f", location.latitude, location.longitude)
                                         : name.GetQString();
    if (kind == 1) {
        const QString query =
            QString::asprintf("ll=%1.6f,%1.6f&t=k&z=%d&q=", location.latitude, location.longitude, zoom) +
            QString::fromLatin1(QUrl::toPercentEncoding(title));
        QUrl web(QStringLiteral("https://maps.google.com/maps"));
        web.setQuery(query, QUrl::StrictMode);
        if (gAppURLOpener(web)) return true;
        kind = 0;
    }
    if (kind != 0) return false;
    QUrl geo(QString::asprintf("geo:%f,%f", location.latitude, location.longitude));
    geo.setQuery(QStringLiteral("q=%1,%2(%3)")
                     .arg(location.latitude, 0, 'f', 6)
                     .arg(location.longitude, 0, 'f', 6)
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(title))),
                 QUrl::StrictMode);
    return gAppURLOpener(geo);
}
