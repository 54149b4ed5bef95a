/*
 * Finds the pictures that clipboard contents offer and decodes them in two separate phases. The
 * first phase copies the offers out of the QMimeData into a KwClipboardPictures without decoding
 * image bytes; the second works on that copy alone, so it needs no clipboard and can run on a
 * worker. KwApp_LoadClipboardImage joins them: it takes at once, decodes in one task and hands the
 * result over in a second task on the main queue. The yes-or-no test looks at formats and file
 * names only, so a true answer does not promise that loading yields an image.
 */
#include "KwAppClipboard.h"

#include "core/KwAsyncQueue.h"
#include "imaging/KwImageDecoder.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>

#include <memory>

namespace {

// The limit holds for each item by itself, not for the sum of them. The comparisons let an item of
// exactly 134217728 bytes pass.
constexpr qint64 kMaxBytes = 128LL * 1024 * 1024;

QStringList ImageFormats(const QMimeData* data)
{
    QStringList formats;
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/"))) formats << format;
    return formats;
}

// Judges by suffix alone and opens no file: "photo.JPG" counts through "jpg", and a text file
// renamed to ".png" counts too until decoding rejects it. The three extra suffixes are accepted
// even where Qt has no plugin for them, because KwImageDecoder reads the files, not QImageReader.
QStringList ImageFiles(const QMimeData* data)
{
    QStringList files;
    if (!data->hasUrls()) return files;
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (readable.contains(suffix.toLatin1()) || suffix == QLatin1String("heic") ||
            suffix == QLatin1String("heif") || suffix == QLatin1String("avif"))
            files << url.toLocalFile();
    }
    return files;
}

// The pictures of copied web content: "data:image/...;base64," addresses of img elements, in order.
QList<QByteArray> EmbeddedPictures(const QMimeData* data)
{
    QList<QByteArray> pictures;
    // The size is tested on the raw bytes, before html() turns them into a string and the
    // expression runs over it.
    if (!data->hasHtml() || data->data(QStringLiteral("text/html")).size() > kMaxBytes) return pictures;
    // Group 2 tells whether the payload is base64 and group 3 is the payload, up to the next
    // quote. For src="data:image/png;base64,iVBO" they are ";base64" and "iVBO".
    static const QRegularExpression img(
        QStringLiteral(R"(<img\b[^>]*\bsrc\s*=\s*["']data:(image/[^;,"']*)(;base64)?,([^"']*)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = img.globalMatch(data->html());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray payload = m.captured(3).toLatin1();
        // Without ";base64" the payload is percent-encoded, so "%3Csvg" becomes "<svg". The base64
        // reader skips characters outside its alphabet, so line breaks inside a payload do no
        // harm.
        if (m.captured(2).isEmpty())
            pictures << QByteArray::fromPercentEncoding(payload);
        else
            pictures << QByteArray::fromBase64(payload);
    }
    return pictures;
}

// The size is tested here as well because embedded pictures join the list without a test of their
// own. An address with nothing after its comma ends here as empty bytes.
QImage Decode(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes) return {};
    const KwImage image = KwImageDecoder::Decode(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                 size_t(bytes.size()), 1, 0, "pasted picture");
    return image.IsNull() ? QImage() : image.GetUprightQImage();
}

// The file is looked at only now, so one deleted since it was copied gives a null image and the
// caller goes on to the next offer.
QImage DecodeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxBytes) return {}; // no folders, pipes or devices
    const KwImage image = KwImageDecoder::DecodeFile(path, 1);
    return image.IsNull() ? QImage() : image.GetUprightQImage();
}

} // namespace

bool KwApp_MimeDataHasImage(const QMimeData* data)
{
    return data && (data->hasImage() || !ImageFormats(data).isEmpty() || !ImageFiles(data).isEmpty());
}

KwClipboardPictures KwApp_TakeClipboardPictures(const QMimeData* data)
{
    KwClipboardPictures pictures;
    if (!data) return pictures;
    const QStringList formats = ImageFormats(data);
    for (const QString& format : formats) {
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty() && bytes.size() <= kMaxBytes) pictures.data << bytes;
    }
    pictures.files = ImageFiles(data);
    // These go to the end of the same list as the image types, so embedded pictures are tried
    // before the files.
    pictures.data += EmbeddedPictures(data);
    // A picture object handed over inside this process has no bytes; one from another program is taken
    // as the bytes of its image types above, never decoded here.
    if (formats.isEmpty() && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // This image does not pass through the decoder later, so the decoder's limits are applied
        // to it here.
        if (!image.isNull() && KwImageDecoder::IsWithinLimits(image.width(), image.height()))
            pictures.image = image;
    }
    return pictures;
}

// An offer that fails to decode does not end the search. The image object comes last and is
// returned as it is, which also gives the null result when nothing was offered.
QImage KwApp_DecodeClipboardPictures(const KwClipboardPictures& pictures)
{
    for (const QByteArray& bytes : pictures.data) {
        const QImage image = Decode(bytes);
        if (!image.isNull()) return image;
    }
    for (const QString& file : pictures.files) {
        const QImage image = DecodeFile(file);
        if (!image.isNull()) return image;
    }
    return pictures.image;
}

bool KwApp_ClipboardHasImage()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && KwApp_MimeDataHasImage(clipboard->mimeData());
}

void KwApp_LoadClipboardImage(std::function<void(const QImage& image)> completion)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // The contents are copied before this function returns, since the clipboard belongs to the
    // main thread and may change while the worker decodes. Both tasks share the copy and the
    // completion through pointers, which keep them alive after the return.
    auto pictures = std::make_shared<const KwClipboardPictures>(
        KwApp_TakeClipboardPictures(clipboard ? clipboard->mimeData() : nullptr));
    auto done = std::make_shared<std::function<void(const QImage&)>>(std::move(completion));
    _KwAsyncCreateTask("clipboard picture", __FILE__, __LINE__, "org.tessaro.plus.clipboard-picture", 0,
                       false, true, [pictures, done] {
                           const QImage image = KwApp_DecodeClipboardPictures(*pictures);
                           // The completion runs in a task of its own on the main queue, also with
                           // a null image, so a caller hears of a failure too.
                           _KwAsyncCreateTask("clipboard picture", __FILE__, __LINE__, "MAIN-QUEUE", 0, false,
                                              true, [image, done] {
                                                  if (*done) (*done)(image);
                                              });
                       });
}
