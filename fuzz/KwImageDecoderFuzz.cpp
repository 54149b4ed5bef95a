// Feeds arbitrary bytes to the image decoders (JPEG through libjpeg-turbo, HEIF through libheif, the rest
// through Qt's readers), whole, as a thumbnail and straight into a caller's pixels: each answers an image
// within the limits or nothing, in bounded memory and time, whatever the header claims.
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"

#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 22)) return 0;
    KwDecodeFailure failure = KwDecodeFailure::None;
    const KwImage image = KwImageDecoder::Decode(data, size, 1, 0, "fuzz", &failure);
    if (!image.IsNull() && (!KwImageDecoder::IsWithinLimits(image.GetPixelWidth(), image.GetPixelHeight()) ||
                            failure != KwDecodeFailure::None))
        std::abort();
    const KwImage thumbnail = KwImageDecoder::Decode(data, size, 1, 64, "fuzz");
    if (!thumbnail.IsNull() && std::max(thumbnail.GetPixelWidth(), thumbnail.GetPixelHeight()) > 64)
        std::abort();

    KwImageDecoder::Info info;
    if (KwImageDecoder::ReadInfo(data, size, &info) &&
        int64_t(info.width) * info.height <= (int64_t(1) << 22)) {
        QImage target(info.width, info.height,
                      info.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (!target.isNull()) KwImageDecoder::DecodeInto(data, size, &target, "fuzz");
    }
    return 0;
}
