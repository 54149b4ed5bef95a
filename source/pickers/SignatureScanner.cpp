/*
 * Turns a photo file into a signature cut-out in two separate steps. LoadPhoto reads the file,
 * judges its size from the header, decodes it and hands back an upright, bounded 32-bit image or a
 * sentence saying why not. Scan takes such an image and a contrast, passes over the pixels once to
 * find the box around the dark ones, and a second time to copy them onto a transparent picture of
 * that box. Neither step keeps state between calls, so one loaded photo can be scanned again at
 * another contrast.
 */
#include "SignatureScanner.h"

#include "core/KwLocalize.h"
#include "imaging/KwImageDecoder.h"

#include <algorithm>
#include <cmath>

namespace {

QString Say(const char* key)
{
    return KwLocalize(QString::fromLatin1(key));
}

// The crop side: the ink's extent, grown to the minimum about its centre and kept inside the photo.
void GrowSpan(int* start, int* length, int limit)
{
    // With start 100, length 4 and limit 1000 the span becomes 94 to 109 (100 + 2 - 8). Start 2
    // would give -4 and is clamped to 0. In a photo narrower than 16 the span is the whole side.
    if (*length >= SignatureScanner::kMinCrop) return;
    const int wanted = std::min(SignatureScanner::kMinCrop, limit);
    int from = *start + *length / 2 - wanted / 2;
    from = std::clamp(from, 0, std::max(0, limit - wanted));
    *start = from;
    *length = wanted;
}

} // namespace

SignatureScanner::Result SignatureScanner::Scan(const QImage& photo, float contrast)
{
    Result result;
    if (photo.isNull() || photo.width() < 1 || photo.height() < 1) return result;
    // Both loops read a pixel as one 32-bit ARGB word, which holds for this format.
    const QImage pixels = photo.format() == QImage::Format_ARGB32_Premultiplied
                              ? photo
                              : photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) return result;
    const int w = pixels.width();
    const int h = pixels.height();
    const int m = int(double(w) * 0.05);
    // The box starts inside out, so without ink dx and dy stay negative, while a single ink pixel
    // gives 0.
    int minX = w, minY = h, maxX = 0, maxY = 0;
    // The margin comes from the width, so a low, wide photo may have no rows left: 1000 x 80 has a
    // margin of 50 and is not searched.
    if (h - m > m && w - m > m) {
        for (int y = m; y < h - m; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(pixels.constScanLine(y));
            for (int x = m; x < w - m; ++x) {
                if (!IsInk(row[x], contrast)) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    const int dx = maxX - minX;
    const int dy = maxY - minY;
    result.scanned = true;
    result.scanEmpty = dx < 3 && dy < 3;
    // No ink at all: the top-left corner. Ink narrower than the minimum one way keeps its place and grows
    // about its centre (the corner would have nothing to do with the signature).
    int cropX = 0, cropY = 0, cropW = std::min(kMinCrop, w), cropH = std::min(kMinCrop, h);
    if (dx >= 0 && dy >= 0) {
        cropX = minX;
        cropY = minY;
        cropW = dx + 1;
        cropH = dy + 1;
        GrowSpan(&cropX, &cropW, w);
        GrowSpan(&cropY, &cropH, h);
    }
    QImage out(cropW, cropH, QImage::Format_ARGB32_Premultiplied);
    // A failed allocation gives a null image; clearing scanned tells the caller to ignore
    // scanEmpty.
    if (out.isNull()) {
        result.scanned = false;
        return result;
    }
    // A new QImage has undefined pixels, and the loop below writes only the ink.
    out.fill(Qt::transparent);
    for (int y = 0; y < out.height(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(pixels.constScanLine(cropY + y)) + cropX;
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (IsInk(src[x], contrast)) dst[x] = 0xFF000000u | (src[x] & 0x00FFFFFFu);
    }
    result.picture = out;
    return result;
}

SignatureScanner::Photo SignatureScanner::LoadPhoto(const QString& path)
{
    Photo photo;
    QByteArray bytes;
    if (!KwImageDecoder::ReadFile(path, &bytes)) {
        photo.problem = Say("WATERMARK > BITMAP > UNREADABLE");
        return photo;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    KwImageDecoder::Info info;
    if (!KwImageDecoder::ReadInfo(data, size, &info)) {
        photo.problem = Say("WATERMARK > BITMAP > NOT-A-PICTURE");
        return photo;
    }
    // JPEG and HEIF photos are decoded at a reduced size; any other format is decoded whole first, so a
    // huge one is refused before a pixel is read.
    const bool reducible = KwImageDecoder::IsHeif(data, size) ||
                           (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF);
    // The product is taken in 64 bits, as 50000 x 50000 overflows an int. An 8000 x 6000 PNG
    // (48,000,000 pixels) is refused here, while a JPEG of that size goes on to the decoder.
    if (!reducible && qint64(info.width) * qint64(info.height) > kMaxFullDecodePixels) {
        photo.problem = Say("WATERMARK > SIGNATURE > PHOTO-TOO-LARGE");
        return photo;
    }
    KwDecodeFailure failure = KwDecodeFailure::None;
    const KwImage decoded =
        KwImageDecoder::Decode(data, size, 1.0f, kMaxPhotoSide, "signature photo", &failure);
    // The data pointer refers to these bytes and must not be used from here on.
    bytes.clear();
    if (decoded.IsNull()) {
        switch (failure) {
        case KwDecodeFailure::TooLarge:
        case KwDecodeFailure::NoMemory: photo.problem = Say("WATERMARK > SIGNATURE > PHOTO-TOO-LARGE"); break;
        case KwDecodeFailure::Damaged: photo.problem = Say("WATERMARK > BITMAP > DAMAGED"); break;
        case KwDecodeFailure::Unreadable: photo.problem = Say("WATERMARK > BITMAP > UNREADABLE"); break;
        default: photo.problem = Say("WATERMARK > BITMAP > NOT-A-PICTURE"); break;
        }
        return photo;
    }
    QImage upright = decoded.GetUprightQImage();
    if (upright.width() > kMaxPhotoSide || upright.height() > kMaxPhotoSide)
        upright = upright.scaled(kMaxPhotoSide, kMaxPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    photo.image = upright.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A conversion that runs out of memory also gives a null image, which must not leave without a
    // problem text.
    if (photo.image.isNull()) photo.problem = Say("WATERMARK > SIGNATURE > PHOTO-TOO-LARGE");
    return photo;
}
