#include "KwAppClipboard.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>

namespace {

constexpr qint64 kMaxBytes = 128LL * 1024 * 1024;
constexpr int kMaxAllocationMB = 1024; // 256 megapixels of 4 bytes

// Decodes with the size bounded; the format is sniffed from the bytes, never trusted from the label.
QImage DecodeDevice(QIODevice* device)
{
    QImageReader reader(device);
    reader.setAllocationLimit(kMaxAllocationMB);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    return image;
}

QImage DecodeBytes(QByteArray bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes) return {};
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    return DecodeDevice(&buffer);
}

QImage DecodeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxBytes) return {}; // no folders, pipes or devices
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return DecodeDevice(&file);
}

QStringList ImageFormats(const QMimeData* data)
{
    QStringList formats;
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/"))) formats << format;
    return formats;
}

QStringList ImageFiles(const QMimeData* data)
{
    QStringList files;
    if (!data->hasUrls()) return files;
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (readable.contains(suffix.toLatin1())) files << url.toLocalFile();
    }
    return files;
}

// The pictures of copied web content: "data:image/...;base64," addresses of img elements, in order.
QList<QByteArray> EmbeddedPictures(const QMimeData* data)
{
    QList<QByteArray> pictures;
    if (!data->hasHtml() || data->data(QStringLiteral("text/html")).size() > kMaxBytes) return pictures;
    static const QRegularExpression img(
        QStringLiteral(R"(<img\b[^>]*\bsrc\s*=\s*["']data:(image/[^;,"']*)(;base64)?,([^"']*)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = img.globalMatch(data->html());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray payload = m.captured(3).toLatin1();
        if (m.captured(2).isEmpty())
            pictures << QByteArray::fromPercentEncoding(payload);
        else
            pictures << QByteArray::fromBase64(payload);
    }
    return pictures;
}

} // namespace

bool KwApp_MimeDataHasImage(const QMimeData* data)
{
    return data && (data->hasImage() || !ImageFormats(data).isEmpty() || !ImageFiles(data).isEmpty());
}

QImage LoadImageFromPasteboard(const QMimeData* data)
{
    if (!data) return {};
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) return image;
    }
    for (const QString& format : ImageFormats(data)) {
        const QImage image = DecodeBytes(data->data(format));
        if (!image.isNull()) return image;
    }
    for (const QString& file : ImageFiles(data)) {
        const QImage image = DecodeFile(file);
        if (!image.isNull()) return image;
    }
    for (const QByteArray& picture : EmbeddedPictures(data)) {
        const QImage image = DecodeBytes(picture);
        if (!image.isNull()) return image;
    }
    return {};
}

bool KwApp_ClipboardHasImage()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && KwApp_MimeDataHasImage(clipboard->mimeData());
}

QImage KwApp_LoadClipboardImage()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? LoadImageFromPasteboard(clipboard->mimeData()) : QImage();
}
