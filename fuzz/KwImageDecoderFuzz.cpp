// Feeds arbitrary bytes to the image decoders (JPEG through libjpeg-turbo, HEIF through libheif, the rest
// through Qt's readers), whole, as a thumbnail and straight into a caller's pixels: each answers an image
// within the limits or nothing, in bounded memory and time, whatever the header claims; the header reader
// says why it refuses.
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"

#include <QtGui/QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The harness's own limits keep a pass quick (thousands of inputs, not a few): inputs of at most 256 KiB,
// and pictures decoded whole only up to a megapixel (larger ones as a thumbnail, from their header on).
constexpr std::size_t kMaxInput = std::size_t(1) << 18;
constexpr int64_t kMaxWholePixels = int64_t(1) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    KwImageDecoder::Info info;
    KwDecodeFailure failure = KwDecodeFailure::None;
    const bool known = KwImageDecoder::ReadInfo(data, size, &info, &failure);
    if (known && !KwImageDecoder::IsWithinLimits(info.width, info.height)) std::abort();
    if (!known && failure == KwDecodeFailure::None) std::abort();
    const bool small = !known || int64_t(info.width) * info.height <= kMaxWholePixels;
    if (small) {
        const KwImage image = KwImageDecoder::Decode(data, size, 1, 0, "fuzz", &failure);
        if (!image.IsNull() &&
            (!KwImageDecoder::IsWithinLimits(image.GetPixelWidth(), image.GetPixelHeight()) ||
             failure != KwDecodeFailure::None))
            std::abort();
    }
    const KwImage thumbnail = KwImageDecoder::Decode(data, size, 1, 64, "fuzz");
    if (!thumbnail.IsNull() && std::max(thumbnail.GetPixelWidth(), thumbnail.GetPixelHeight()) > 64)
        std::abort();

    if (known && small) {
        QImage target(info.width, info.height,
                      info.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (!target.isNull()) KwImageDecoder::DecodeInto(data, size, &target, "fuzz");
    }
    return 0;
}
