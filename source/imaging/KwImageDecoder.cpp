#include "KwImageDecoder.h"

#include "KwBitmap.h"
#include "KwJpegReader.h"
#include "core/KwPrint.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageIOHandler>
#include <QtGui/QImageReader>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// Qt refuses images above 256 MB by default; a 128-megapixel image of 16-bit channels needs 1 GiB.
constexpr int kAllocationLimitMB = 1100;

void SetUpDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(kAllocationLimitMB);
        heif_init(nullptr);
    });
}

const char* Label(const char* name)
{
    return name && *name ? name : "image";
}

int OrientationFromTransformation(QImageIOHandler::Transformations transformation)
{
    switch (int(transformation)) {
    case QImageIOHandler::TransformationMirror: return KwImage::UpMirrored;
    case QImageIOHandler::TransformationFlip: return KwImage::DownMirrored;
    case QImageIOHandler::TransformationRotate180: return KwImage::Down;
    case QImageIOHandler::TransformationRotate90: return KwImage::Right;
    case QImageIOHandler::TransformationMirrorAndRotate90: return KwImage::RightMirrored;
    case QImageIOHandler::TransformationFlipAndRotate90: return KwImage::LeftMirrored;
    case QImageIOHandler::TransformationRotate270: return KwImage::Left;
    default: return KwImage::Up;
    }
}

// The size of a thumbnail whose longer side is at most maxPixelSize; the size itself when it is smaller.
QSize ThumbnailSize(QSize size, int maxPixelSize)
{
    const int longer = std::max(size.width(), size.height());
    if (maxPixelSize <= 0 || longer <= maxPixelSize) return size;
    const double factor = double(maxPixelSize) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

KwImage DecodeHeif(const uint8_t* bytes, size_t size, float scale, int maxPixelSize, const char* name)
{
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                        heif_context_free);
    if (!context) return KwImage();
    heif_context_set_maximum_image_size_limit(context.get(), KW_IMAGE_MAX_SIDE);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes, size, nullptr);
    if (error.code != heif_error_Ok) {
        KwPrint("Image decoder: %s is no readable HEIF file (%s)\n", Label(name), error.message);
        return KwImage();
    }
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (error.code != heif_error_Ok || !rawHandle) return KwImage();
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
        rawHandle, heif_image_handle_release);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (!KwImageDecoder::IsWithinLimits(width, height)) {
        KwPrint("Image decoder: %s is %d x %d pixels, more than the decoder accepts\n", Label(name), width,
                height);
        return KwImage();
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok || !rawImage) {
        KwPrint("Image decoder: %s cannot be decoded (%s)\n", Label(name), error.message);
        return KwImage();
    }
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int planeW = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int planeH = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || planeW <= 0 || planeH <= 0 || !KwImageDecoder::IsWithinLimits(planeW, planeH))
        return KwImage();
    const QImage::Format format = !alpha          ? QImage::Format_RGB888
                                  : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                  : QImage::Format_RGBA8888;
    // Wraps the plane, then converts into memory of our own before the plane is released.
    const QImage wrapped(plane, planeW, planeH, stride, format);
    QImage result =
        wrapped.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull()) return KwImage();
    const QSize thumb = ThumbnailSize(result.size(), maxPixelSize);
    if (thumb != result.size())
        result = result.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return KwImage(result, scale);
}

KwImage DecodeJpeg(const uint8_t* bytes, size_t size, float scale, int maxPixelSize, const char* name,
                   const KwJpegReader::Header& header)
{
    if (!KwImageDecoder::IsWithinLimits(header.width, header.height)) {
        KwPrint("Image decoder: %s is %d x %d pixels, more than the decoder accepts\n", Label(name),
                header.width, header.height);
        return KwImage();
    }
    const QSize fullSize(header.width, header.height);
    const QSize thumb = ThumbnailSize(fullSize, maxPixelSize);
    QImage image =
        KwJpegReader::Decode(bytes, size, thumb != fullSize ? std::max(thumb.width(), thumb.height()) : 0);
    if (image.isNull()) {
        KwPrint("Image decoder: %s is a truncated or damaged JPEG file\n", Label(name));
        return KwImage();
    }
    if (image.size() != thumb) image = image.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return KwImage(image, scale, KwImageDecoder::OrientationFromExif(header.exifOrientation));
}

KwImage DecodeWithQt(const uint8_t* bytes, size_t size, float scale, int maxPixelSize, const char* name)
{
    // JPEG files go straight through libjpeg-turbo (faster, and a truncated file is recognised), except
    // CMYK ones, which Qt's reader converts.
    KwJpegReader::Header header;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        if (!KwJpegReader::ReadHeader(bytes, size, &header)) {
            KwPrint("Image decoder: %s is a damaged JPEG file\n", Label(name));
            return KwImage();
        }
        if (!header.isCmyk) return DecodeJpeg(bytes, size, scale, maxPixelSize, name, header);
    }
    if (size > size_t(std::numeric_limits<int>::max())) return KwImage();
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return KwImage();
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        KwPrint("Image decoder: %s is no image the decoders know\n", Label(name));
        return KwImage();
    }
    const QByteArray format = reader.format();
    if (format == "jpeg" && !KwImageDecoder::IsCompleteJpeg(bytes, size)) {
        KwPrint("Image decoder: %s is a truncated or damaged JPEG file\n", Label(name));
        return KwImage();
    }
    if (format == "bmp" && !KwImageDecoder::IsCompleteBmp(bytes, size)) {
        KwPrint("Image decoder: %s is a truncated BMP file\n", Label(name));
        return KwImage();
    }
    const QSize fullSize = reader.size();
    if (fullSize.isValid() && !KwImageDecoder::IsWithinLimits(fullSize.width(), fullSize.height())) {
        KwPrint("Image decoder: %s is %d x %d pixels, more than the decoder accepts\n", Label(name),
                fullSize.width(), fullSize.height());
        return KwImage();
    }
    const int orientation = OrientationFromTransformation(reader.transformation());
    const bool scaled = fullSize.isValid() && maxPixelSize > 0 &&
                        ThumbnailSize(fullSize, maxPixelSize) != fullSize &&
                        reader.supportsOption(QImageIOHandler::ScaledSize);
    if (scaled) reader.setScaledSize(ThumbnailSize(fullSize, maxPixelSize));
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        KwPrint("Image decoder: %s cannot be decoded (%@)\n", Label(name), reader.errorString());
        return KwImage();
    }
    if (!KwImageDecoder::IsWithinLimits(image.width(), image.height())) return KwImage();
    if (maxPixelSize > 0) {
        const QSize thumb = ThumbnailSize(image.size(), maxPixelSize);
        if (thumb != image.size())
            image = image.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The drawing formats: premultiplied alpha or opaque 32-bit words.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) return KwImage();
    return KwImage(image, scale, orientation);
}

// Length of the marker segment at p (after its two marker bytes); -1 when it runs past the end.
int SegmentLength(const uint8_t* p, const uint8_t* end)
{
    if (end - p < 2) return -1;
    const int length = (p[0] << 8) | p[1];
    if (length < 2 || end - p < length) return -1;
    return length;
}

} // namespace

bool KwImageDecoder::IsWithinLimits(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= KW_IMAGE_MAX_SIDE && height <= KW_IMAGE_MAX_SIDE &&
           width * height <= KW_IMAGE_MAX_PIXELS;
}

int KwImageDecoder::OrientationFromExif(int exifOrientation)
{
    static const int table[9] = {
        KwImage::Up,           KwImage::Up,    KwImage::UpMirrored,    KwImage::Down, KwImage::DownMirrored,
        KwImage::LeftMirrored, KwImage::Right, KwImage::RightMirrored, KwImage::Left};
    return exifOrientation >= 1 && exifOrientation <= 8 ? table[exifOrientation] : KwImage::Up;
}

bool KwImageDecoder::IsHeif(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 12) return false;
    SetUpDecoders();
    const int length = int(std::min<size_t>(size, 1024));
    return heif_check_filetype(bytes, length) == heif_filetype_yes_supported;
}

bool KwImageDecoder::IsCompleteJpeg(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    const uint8_t* p = bytes + 2;
    const uint8_t* end = bytes + size;
    bool sawScan = false;
    while (p < end) {
        // Next marker: fill bytes 0xFF may repeat.
        if (*p != 0xFF) return false;
        while (p < end && *p == 0xFF) ++p;
        if (p >= end) return false;
        const uint8_t marker = *p++;
        if (marker == 0xD9) return sawScan;                                 // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        const int length = SegmentLength(p, end);
        if (length < 0) return false;
        p += length;
        if (marker != 0xDA) continue;
        sawScan = true;
        // Entropy-coded data: 0xFF is followed by 0x00 (stuffing) or a restart marker inside the scan;
        // any other marker ends the scan.
        for (;;) {
            const void* found = std::memchr(p, 0xFF, size_t(end - p));
            if (!found) return false;
            p = static_cast<const uint8_t*>(found);
            if (end - p < 2) return false;
            const uint8_t next = p[1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                p += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return false;
}

bool KwImageDecoder::IsCompleteBmp(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 34 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const uint32_t fileSize = u32(2);
    if (fileSize > size) return false;
    const uint32_t headerSize = u32(14);
    if (headerSize < 40) return true; // old core headers: the decoder checks them
    const int64_t width = int32_t(u32(18));
    const int64_t height = std::abs(int64_t(int32_t(u32(22))));
    const int bitsPerPixel = bytes[28] | bytes[29] << 8;
    const uint32_t compression = u32(30);
    if (compression != 0 && compression != 3) return true; // run-length data: no fixed size
    const int64_t stride = ((int64_t(bitsPerPixel) * width + 31) / 32) * 4;
    return int64_t(u32(10)) + stride * height <= int64_t(size);
}

KwImage KwImageDecoder::Decode(const uint8_t* bytes, size_t size, float scale, int maxPixelSize,
                               const char* name)
{
    if (!bytes || size == 0) return KwImage();
    SetUpDecoders();
    if (IsHeif(bytes, size)) return DecodeHeif(bytes, size, scale, maxPixelSize, name);
    return DecodeWithQt(bytes, size, scale, maxPixelSize, name);
}

KwImage KwImageDecoder::DecodeFile(const QString& path, float scale, int maxPixelSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return KwImage();
    const qint64 size = file.size();
    if (size <= 0) return KwImage();
    // Read, not mapped: a mapped file that another process shortens would end the process.
    const QByteArray data = file.readAll();
    if (data.size() != size) return KwImage();
    const QByteArray name = path.toUtf8();
    return Decode(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), scale,
                  maxPixelSize, name.constData());
}
