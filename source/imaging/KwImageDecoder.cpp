/*
 * Turns the bytes of an image file into pixels, either as a new KwImage or written into a 32-bit
 * QImage that the caller supplies, or reports just size, orientation and alpha. The bytes choose
 * the path: HEIF goes to libheif, JPEG to KwJpegReader, and the rest, CMYK JPEG included, to Qt's
 * readers through QtSource. Sizes named by a header are held against the limits before pixels are
 * decoded. The input bytes are borrowed without a copy, so they must stay valid and unchanged
 * during a call. The reason for a failure goes to an optional KwDecodeFailure, which the decoding
 * entry points reset first.
 */
#include "KwImageDecoder.h"

#include "KwBitmap.h"
#include "KwJpegReader.h"
#include "KwPixelMemory.h"
#include "KwPngMetadata.h"
#include "core/KwPrint.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageIOHandler>
#include <QtGui/QImageReader>

#include <libheif/heif.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Qt refuses images above 256 MB by default; a 128-megapixel image of 16-bit channels needs 1 GiB.
constexpr int kAllocationLimitMB = 1100;
// The largest image file read.
constexpr int64_t kMaxFileBytes = (int64_t(2) << 30) - 1;

// Runs once per process, whichever entry point comes first; call_once makes other threads wait
// until the setup is done, so none of them decodes with Qt's default limit or an uninitialised
// libheif.
void SetUpDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // This limit is static in Qt: it applies to every QImageReader of the process, not just to
        // those made here.
        QImageReader::setAllocationLimit(kAllocationLimitMB);
        heif_init(nullptr);
    });
}

// Gives the messages a printable name: ReadInfo passes a null name, which must not reach a %s.
const char* Label(const char* name)
{
    return name && *name ? name : "image";
}

// The reason is optional, so a null pointer is simply skipped. Callers write "return
// SetFailure(...), value;": the comma operator records the reason and then returns the value.
void SetFailure(KwDecodeFailure* failure, KwDecodeFailure value)
{
    if (failure) *failure = value;
}

// Qt names the steps that show the picture, with turns clockwise; KwImage names the resulting
// placement. Rotate90 sends the top-left pixel to the top right, which is Right: (H - v, u).
// MirrorAndRotate90 mirrors u to W - u first and then turns, giving (H - v, W - u), RightMirrored.
// An unlisted value, no transformation included, becomes Up.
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
    // Both sides get the same factor: 4000 x 3000 with a limit of 1000 gives 0.25 and so 1000 x
    // 750. A limit of 0 or less means no limit. A thin picture keeps at least one pixel: 5000 x 2
    // with a limit of 100 would round to 100 x 0 and becomes 100 x 1.
    const int longer = std::max(size.width(), size.height());
    if (maxPixelSize <= 0 || longer <= maxPixelSize) return size;
    const double factor = double(maxPixelSize) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

// Asks the format alone, so it also works on the format a reader announces before there are any
// pixels.
bool HasAlpha(QImage::Format format)
{
    return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
}

// Copies pixels of another format into target's rows (same size): converted row by row, so that no
// second picture-sized block is taken.
void ConvertInto(const QImage& source, QImage* target)
{
    // The target must have four bytes a pixel, which DecodeInto ensures by accepting just two
    // 32-bit formats. Taking the smaller of both sizes keeps the copy inside both images.
    const int rows = std::min(source.height(), target->height());
    const int columns = std::min(source.width(), target->width());
    for (int y = 0; y < rows; ++y) {
        const QImage row = source.copy(0, y, columns, 1).convertToFormat(target->format());
        // Copies the pixels of the row and not its full stride, so the target's row padding stays
        // as it is.
        std::memcpy(target->scanLine(y), row.constScanLine(0), size_t(columns) * 4);
    }
}

// ---- HEIF through libheif

using HeifContext = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HeifHandle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using HeifImage = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// A HEIF file's primary image, opened.
struct HeifPrimary
{
    // Members are destroyed in reverse order, so the handle is released before the context it came
    // from.
    HeifContext context{nullptr, heif_context_free};
    HeifHandle handle{nullptr, heif_image_handle_release};
    int width = 0; // as shown: libheif applies the file's rotation and mirroring
    int height = 0;
    bool alpha = false;
    bool premultiplied = false;

    // Parses the file's structure without decoding pixels and fills in the fields. When it returns
    // false the reason has been set and the fields must not be used. The bytes must outlive this
    // object, because the context keeps reading from them.
    bool Open(const uint8_t* bytes, size_t size, const char* name, KwDecodeFailure* failure)
    {
        context.reset(heif_context_alloc());
        if (!context) return SetFailure(failure, KwDecodeFailure::NoMemory), false;
        // Set before the file is parsed, so that libheif works under this limit from the start.
        // IsWithinLimits below still has to check each side and the pixel count.
        heif_context_set_maximum_image_size_limit(context.get(), KW_IMAGE_MAX_SIDE);
        heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes, size, nullptr);
        if (error.code != heif_error_Ok) {
            KwPrint("Image decoder: %s is no readable HEIF file (%s)\n", Label(name), error.message);
            return SetFailure(failure, KwDecodeFailure::Damaged), false;
        }
        heif_image_handle* raw = nullptr;
        error = heif_context_get_primary_image_handle(context.get(), &raw);
        if (error.code != heif_error_Ok || !raw) return SetFailure(failure, KwDecodeFailure::Damaged), false;
        handle.reset(raw);
        width = heif_image_handle_get_width(raw);
        height = heif_image_handle_get_height(raw);
        if (!KwImageDecoder::IsWithinLimits(width, height)) {
            KwPrint("Image decoder: %s is %d x %d pixels, more than the decoder accepts\n", Label(name),
                    width, height);
            return SetFailure(failure, KwDecodeFailure::TooLarge), false;
        }
        alpha = heif_image_handle_has_alpha_channel(raw) != 0;
        // Asked only when there is alpha, so premultiplied implies alpha and the format choice in
        // WrapHeifPlane needs just three cases.
        premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(raw) != 0;
        return true;
    }
};

// Decodes an image of the file (the primary one or a thumbnail) into interleaved RGB or RGBA, with the
// file's transformations applied.
HeifImage DecodeHeifImage(heif_image_handle* handle, bool alpha, const char* name, KwDecodeFailure* failure)
{
    // Returns an empty holder on failure, with the reason set; otherwise the holder owns the
    // decoded image. The null options leave libheif's defaults in force, under which rotation and
    // mirroring are applied.
    heif_image* raw = nullptr;
    const heif_error error =
        heif_decode_image(handle, &raw, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok || !raw) {
        KwPrint("Image decoder: %s cannot be decoded (%s)\n", Label(name), error.message);
        // A shortage of memory is told apart from a bad file, since the same bytes may decode
        // later. Success without an image counts as damage.
        SetFailure(failure, error.code == heif_error_Memory_allocation_error ? KwDecodeFailure::NoMemory
                                                                             : KwDecodeFailure::Damaged);
        return HeifImage(nullptr, heif_image_release);
    }
    return HeifImage(raw, heif_image_release);
}

// The interleaved plane of a decoded HEIF image as a QImage over libheif's memory (valid while the
// image lives).
QImage WrapHeifPlane(const heif_image* image, bool alpha, bool premultiplied)
{
    // libheif may pad its rows, so the stride it reports is passed on to QImage, which would
    // otherwise assume its own row alignment. A missing plane or a size outside the limits gives a
    // null image.
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || !KwImageDecoder::IsWithinLimits(width, height)) return QImage();
    const QImage::Format format = !alpha          ? QImage::Format_RGB888
                                  : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                  : QImage::Format_RGBA8888;
    return QImage(plane, width, height, stride, format);
}

// The file's own thumbnail whose longer side is at least minLongerSide and whose shape is the
// picture's; null when it has none.
HeifHandle LargeEnoughThumbnail(const HeifPrimary& primary, int minLongerSide)
{
    // Looks for the narrowest thumbnail that still has enough pixels, so that as little as
    // possible is decoded. The caller falls back to the primary image when the result is empty.
    HeifHandle best(nullptr, heif_image_handle_release);
    const int count = heif_image_handle_get_number_of_thumbnails(primary.handle.get());
    if (count <= 0) return best;
    // At most 16 thumbnails are considered, however many the file claims, so the claimed count
    // does not set the size of this vector.
    std::vector<heif_item_id> ids(size_t(std::min(count, 16)));
    const int listed =
        heif_image_handle_get_list_of_thumbnail_IDs(primary.handle.get(), ids.data(), int(ids.size()));
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary.handle.get(), ids[size_t(i)], &raw).code !=
                heif_error_Ok ||
            !raw)
            continue;
        HeifHandle thumbnail(raw, heif_image_handle_release);
        const int w = heif_image_handle_get_width(raw), h = heif_image_handle_get_height(raw);
        // The aspect ratio may differ by less than 2 percent, which leaves room for rounded
        // thumbnail sides. For a 4000 x 3000 picture (1.333) the margin is about 0.027: 320 x 240
        // fits, while 320 x 180 (1.778) does not and would appear stretched.
        const bool sameShape = w > 0 && h > 0 &&
                               std::fabs(double(w) / h - double(primary.width) / primary.height) <
                                   0.02 * double(primary.width) / primary.height;
        if (!sameShape || std::max(w, h) < minLongerSide || !KwImageDecoder::IsWithinLimits(w, h)) continue;
        // The candidates have nearly the same shape, so comparing widths is enough to rank them by
        // size. A handle that is not moved into best is released at the end of its turn.
        if (!best || w < heif_image_handle_get_width(best.get())) best = std::move(thumbnail);
    }
    return best;
}

// Without a reduction the picture is decoded through DecodeInto into memory from
// KwPixelMemoryImage; otherwise a preview is built here. In both cases the KwImage keeps the
// default orientation Up, because libheif has already turned the pixels and a second turn would
// show them wrongly.
KwImage DecodeHeif(const uint8_t* bytes, size_t size, float scale, int maxPixelSize, const char* name,
                   KwDecodeFailure* failure)
{
    HeifPrimary primary;
    if (!primary.Open(bytes, size, name, failure)) return KwImage();
    const QSize fullSize(primary.width, primary.height);
    const QSize thumb = ThumbnailSize(fullSize, maxPixelSize);
    if (thumb == fullSize) {
        // The format follows the primary's alpha because DecodeHeifInto refuses a picture with
        // alpha for an RGB32 target.
        QImage target =
            KwPixelMemoryImage(primary.width, primary.height,
                               primary.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (target.isNull()) return SetFailure(failure, KwDecodeFailure::NoMemory), KwImage();
        // DecodeInto opens the file anew from the same bytes; the primary opened above serves here
        // for the size and the alpha flag.
        if (!KwImageDecoder::DecodeInto(bytes, size, &target, name, failure)) return KwImage();
        return KwImage(target, scale);
    }
    // A preview: the file's own thumbnail when it is large enough, else the picture reduced by libheif
    // to at most twice the preview's size, then smoothed to the size.
    bool alpha = primary.alpha, premultiplied = primary.premultiplied;
    // The preview's longer side is the minimum, so a thumbnail is never enlarged by more than the
    // small difference in shape allows.
    HeifHandle thumbnail = LargeEnoughThumbnail(primary, std::max(thumb.width(), thumb.height()));
    HeifImage decoded(nullptr, heif_image_release);
    // A thumbnail has its own alpha properties, which may differ from those of the primary image.
    if (thumbnail) {
        alpha = heif_image_handle_has_alpha_channel(thumbnail.get()) != 0;
        premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(thumbnail.get()) != 0;
        decoded = DecodeHeifImage(thumbnail.get(), alpha, name, failure);
    }
    // Reached without a suitable thumbnail and also when decoding it failed. The alpha flags must
    // go back to the primary's, or the plane would be read with the wrong pixel layout.
    if (!decoded) {
        alpha = primary.alpha;
        premultiplied = primary.premultiplied;
        decoded = DecodeHeifImage(primary.handle.get(), alpha, name, failure);
        if (!decoded) return KwImage();
        // For a 4000 x 3000 picture and a 1000 x 750 preview this is 2000 x 1500. For a 3000 x
        // 2250 preview the doubled size is cut to the full 4000 x 3000, and libheif's scaling is
        // skipped.
        const QSize reduced(std::min(fullSize.width(), thumb.width() * 2),
                            std::min(fullSize.height(), thumb.height() * 2));
        heif_image* raw = nullptr;
        // A failed reduction is no error: the full picture stays in decoded and the smooth scaling
        // below handles it, just with more work. On success reset releases the full picture and
        // keeps the reduced one.
        if (reduced != fullSize &&
            heif_image_scale_image(decoded.get(), &raw, reduced.width(), reduced.height(), nullptr).code ==
                heif_error_Ok &&
            raw)
            decoded.reset(raw);
    }
    // The plane borrows the memory of decoded, which must live until the conversion below is done.
    // The plane's formats differ from both result formats, so convertToFormat makes new pixels
    // even when the plane already has the preview's size and scaled has nothing to change.
    const QImage plane = WrapHeifPlane(decoded.get(), alpha, premultiplied);
    if (plane.isNull()) return SetFailure(failure, KwDecodeFailure::Damaged), KwImage();
    // The smooth scaling makes pixels of our own before the plane is released.
    QImage result = plane.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull()) return SetFailure(failure, KwDecodeFailure::NoMemory), KwImage();
    return KwImage(result, scale);
}

// Decodes into libheif's own buffer first and then converts into the target row by row, so that
// buffer and the target exist side by side for a while.
bool DecodeHeifInto(const uint8_t* bytes, size_t size, QImage* target, const char* name,
                    KwDecodeFailure* failure)
{
    HeifPrimary primary;
    if (!primary.Open(bytes, size, name, failure)) return false;
    // The target must match the shown size exactly, since nothing is scaled here. A picture with
    // alpha needs the premultiplied format, while an opaque one may go into either. A mismatch is
    // reported as NotAnImage.
    if (target->size() != QSize(primary.width, primary.height) ||
        (primary.alpha && target->format() != QImage::Format_ARGB32_Premultiplied))
        return SetFailure(failure, KwDecodeFailure::NotAnImage), false;
    const HeifImage decoded = DecodeHeifImage(primary.handle.get(), primary.alpha, name, failure);
    if (!decoded) return false;
    const QImage plane = WrapHeifPlane(decoded.get(), primary.alpha, primary.premultiplied);
    // Also catches a null plane: its size is 0 x 0, and the target's size has just been matched
    // with a primary that is at least 1 x 1.
    if (plane.size() != target->size()) return SetFailure(failure, KwDecodeFailure::Damaged), false;
    ConvertInto(plane, target);
    return true;
}

// ---- JPEG through libjpeg-turbo

bool ReadJpegHeader(const uint8_t* bytes, size_t size, const char* name, KwJpegReader::Header* header,
                    KwDecodeFailure* failure)
{
    // Returns true when the caller may go on with the header. Otherwise the reason is set and the
    // message printed.
    if (!KwJpegReader::ReadHeader(bytes, size, header)) {
        KwPrint("Image decoder: %s is a damaged JPEG file\n", Label(name));
        return SetFailure(failure, KwDecodeFailure::Damaged), false;
    }
    // CMYK files skip the checks below because the callers hand them to Qt's path, where
    // QtSource::Check looks at completeness and size.
    if (header->isCmyk) return true;
    if (!KwImageDecoder::IsWithinLimits(header->width, header->height)) {
        KwPrint("Image decoder: %s is %d x %d pixels, more than the decoder accepts\n", Label(name),
                header->width, header->height);
        return SetFailure(failure, KwDecodeFailure::TooLarge), false;
    }
    // Refuses a header whose size the file cannot back up before memory is taken for the pixels.
    if (int64_t(size) < header->minimumFileBytes) {
        KwPrint("Image decoder: %s is too small for the %d x %d pixels it claims\n", Label(name),
                header->width, header->height);
        return SetFailure(failure, KwDecodeFailure::Damaged), false;
    }
    return true;
}

// Tests the start-of-image marker and the 0xFF that begins the next marker. This picks the path
// and says nothing about the rest of the file.
bool IsJpeg(const uint8_t* bytes, size_t size)
{
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The pixels stay as stored and the EXIF orientation travels with the KwImage. Limiting the longer
// stored side also limits the picture as shown, because a quarter turn only exchanges the sides.
KwImage DecodeJpeg(const uint8_t* bytes, size_t size, float scale, int maxPixelSize, const char* name,
                   const KwJpegReader::Header& header, KwDecodeFailure* failure)
{
    const QSize fullSize(header.width, header.height);
    const QSize thumb = ThumbnailSize(fullSize, maxPixelSize);
    // The reader gets the wanted longer side, or 0 for the full picture. It need not hit that size
    // exactly, which is why the result is compared with thumb and scaled afterwards.
    QImage image = KwJpegReader::Decode(
        bytes, size, thumb != fullSize ? std::max(thumb.width(), thumb.height()) : 0, failure);
    if (image.isNull()) {
        KwPrint("Image decoder: %s is a truncated or damaged JPEG file\n", Label(name));
        return KwImage();
    }
    if (image.size() != thumb) image = image.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return KwImage(image, scale, KwImageDecoder::OrientationFromExif(header.exifOrientation));
}

// ---- Everything else through Qt's image readers

// The orientation a file read by Qt is shown with: the reader's, and for a PNG file its EXIF orientation
// (which Qt's reader leaves aside), as a JPEG file's.
int OrientationOfQtImage(QImageReader& reader, const uint8_t* bytes, size_t size)
{
    // A nonzero EXIF value in a PNG takes precedence over the reader's transformation; 0 falls
    // through to it. The byte array wraps the file's bytes without copying them.
    if (reader.format() == "png") {
        const int exif = KwPngExifOrientation(
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size)));
        if (exif != 0) return KwImageDecoder::OrientationFromExif(exif);
    }
    return OrientationFromTransformation(reader.transformation());
}

// A reader over the bytes, checked before anything is decoded: the format is known, the file holds
// what it claims (JPEG, PNG and BMP files whole, a PNG large enough for its size) and the size is within the
// limits.
class QtSource
{
public:
    // Chains three objects without copying the file: data_ points at the caller's bytes, buffer_
    // at data_ and the reader at buffer_. The caller's bytes must therefore outlive this object.
    QtSource(const uint8_t* bytes, size_t size)
        : data_(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size))),
          buffer_(&data_)
    {
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        reader_.setDecideFormatFromContent(true);
        // The reader must not turn the pixels itself: the orientation is handed on in the KwImage,
        // and applying it twice would show the picture wrongly.
        reader_.setAutoTransform(false);
    }

    QImageReader& Reader() { return reader_; }

    // Has to run before Size() is used, since it fills size_. A format that cannot tell its size
    // in advance passes with an invalid size, so callers must deal with that: DecodeWithQt checks
    // the decoded picture, ReadInfo refuses.
    bool Check(const uint8_t* bytes, size_t size, const char* name, KwDecodeFailure* failure)
    {
        if (!reader_.canRead()) {
            KwPrint("Image decoder: %s is no image the decoders know\n", Label(name));
            return SetFailure(failure, KwDecodeFailure::NotAnImage), false;
        }
        const QByteArray format = reader_.format();
        // The callers have already sent other readable JPEG files to KwJpegReader, so this
        // concerns the CMYK ones.
        if (format == "jpeg" && !KwImageDecoder::IsCompleteJpeg(bytes, size)) {
            KwPrint("Image decoder: %s is a truncated or damaged JPEG file\n", Label(name));
            return SetFailure(failure, KwDecodeFailure::Damaged), false;
        }
        if (format == "png" && !KwImageDecoder::IsCompletePng(bytes, size)) {
            KwPrint("Image decoder: %s is a truncated or damaged PNG file\n", Label(name));
            return SetFailure(failure, KwDecodeFailure::Damaged), false;
        }
        if (format == "bmp" && !KwImageDecoder::IsCompleteBmp(bytes, size)) {
            KwPrint("Image decoder: %s is a truncated BMP file\n", Label(name));
            return SetFailure(failure, KwDecodeFailure::Damaged), false;
        }
        size_ = reader_.size();
        if (size_.isValid() && !KwImageDecoder::IsWithinLimits(size_.width(), size_.height())) {
            KwPrint("Image decoder: %s is %d x %d pixels, more than the decoder accepts\n", Label(name),
                    size_.width(), size_.height());
            return SetFailure(failure, KwDecodeFailure::TooLarge), false;
        }
        // Deflate packs at most about 1032 bytes into one: the rows of a PNG (a filter byte and at least
        // one bit a pixel) cannot fit in fewer bytes than that allows.
        if (format == "png" && size_.isValid()) {
            // Example: 8000 x 8000 at one bit a pixel takes 1 + 1000 bytes a row, 8,008,000 in
            // all; divided by 1032 that is 7759, so a shorter file is refused. The 64-bit
            // arithmetic keeps the product from overflowing an int.
            const int64_t rawBytes = int64_t(size_.height()) * (1 + (int64_t(size_.width()) + 7) / 8);
            if (int64_t(size) < rawBytes / 1032) {
                KwPrint("Image decoder: %s is too small for the %d x %d pixels it claims\n", Label(name),
                        size_.width(), size_.height());
                return SetFailure(failure, KwDecodeFailure::Damaged), false;
            }
        }
        // LZW codes of at most 12 bits stand for at most 4096 pixels each: a GIF whose screen holds far
        // more pixels than its bytes can give is a forged header, whatever the reader would fill in.
        // The reader paints every frame on the logical screen that the header names (bytes 6 to 9).
        if (format == "gif" && size >= 10) {
            // Both sides are 16-bit numbers, low byte first. 4096 pixels for 12 bits, or 1.5
            // bytes, is about 2731 pixels a byte. A 1000 x 1000 screen gives 1,000,000 / 2731 =
            // 366, and with the allowance of 64 a file under 302 bytes is refused.
            const int width = bytes[6] | bytes[7] << 8;
            const int height = bytes[8] | bytes[9] << 8;
            if (int64_t(width) * height / 2731 > int64_t(size) + 64) {
                KwPrint("Image decoder: %s is too small for the %d x %d pixels it claims\n", Label(name),
                        width, height);
                return SetFailure(failure, KwDecodeFailure::Damaged), false;
            }
        }
        return true;
    }

    // The size as stored, before any orientation; invalid until Check has run, and after it when
    // the format does not announce one.
    QSize Size() const { return size_; }

private:
    // The order of these members matters: each is used by the next, so they are built from the
    // bytes up and destroyed from the reader down.
    QByteArray data_;
    QBuffer buffer_;
    QImageReader reader_;
    QSize size_;
};

// Checks the source, lets the reader reduce the picture while decoding where it can, and brings
// the result into one of the two drawing formats. The orientation is collected before the read and
// passed on with the pixels unturned.
KwImage DecodeWithQt(const uint8_t* bytes, size_t size, float scale, int maxPixelSize, const char* name,
                     KwDecodeFailure* failure)
{
    QtSource source(bytes, size);
    if (!source.Check(bytes, size, name, failure)) return KwImage();
    QImageReader& reader = source.Reader();
    const QSize fullSize = source.Size();
    const int orientation = OrientationOfQtImage(reader, bytes, size);
    // Reducing inside the reader avoids a full-size picture, but needs a size known in advance and
    // a handler that supports it. Otherwise the picture is decoded whole and reduced further down.
    const bool scaled = fullSize.isValid() && maxPixelSize > 0 &&
                        ThumbnailSize(fullSize, maxPixelSize) != fullSize &&
                        reader.supportsOption(QImageIOHandler::ScaledSize);
    if (scaled) reader.setScaledSize(ThumbnailSize(fullSize, maxPixelSize));
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        KwPrint("Image decoder: %s cannot be decoded (%@)\n", Label(name), reader.errorString());
        return SetFailure(failure, KwDecodeFailure::Damaged), KwImage();
    }
    // Needed although Check has looked at the header: a format without an announced size is
    // measured here for the first time.
    if (!KwImageDecoder::IsWithinLimits(image.width(), image.height()))
        return SetFailure(failure, KwDecodeFailure::TooLarge), KwImage();
    // Does the reduction the reader could not do. After a scaled read the longer side already
    // equals the limit, so ThumbnailSize returns the size unchanged and nothing happens.
    if (maxPixelSize > 0) {
        const QSize thumb = ThumbnailSize(image.size(), maxPixelSize);
        if (thumb != image.size())
            image = image.scaled(thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The drawing formats: premultiplied alpha or opaque 32-bit words.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The image was not null after the read, so a null one here means that scaling or converting
    // found no memory.
    if (image.isNull()) return SetFailure(failure, KwDecodeFailure::NoMemory), KwImage();
    return KwImage(image, scale, orientation);
}

// Tries to have the reader write straight into the target, which saves a second picture-sized
// block. Where the file's format does not allow that, the reader uses its own memory and the rows
// are converted.
bool DecodeWithQtInto(const uint8_t* bytes, size_t size, QImage* target, const char* name,
                      KwDecodeFailure* failure)
{
    QtSource source(bytes, size);
    if (!source.Check(bytes, size, name, failure)) return false;
    QImageReader& reader = source.Reader();
    // Compared as stored, without the orientation: a quarter-turned picture needs a target with
    // the unturned width and height.
    if (source.Size() != target->size()) return SetFailure(failure, KwDecodeFailure::NotAnImage), false;
    const QImage::Format native = reader.imageFormat();
    // These three formats take four bytes a pixel like the target, so the target's memory and
    // stride fit them. The format given is the file's own and not the target's, because the reader
    // would replace an image whose format differs.
    const bool wordFormat = native == QImage::Format_RGB32 || native == QImage::Format_ARGB32 ||
                            native == QImage::Format_ARGB32_Premultiplied;
    // An opaque target cannot hold the alpha, so the mismatch is refused before anything is
    // written.
    if (HasAlpha(native) && target->format() != QImage::Format_ARGB32_Premultiplied)
        return SetFailure(failure, KwDecodeFailure::NotAnImage), false;
    // The reader writes into memory it is given when the size and format are its own.
    QImage image =
        wordFormat ? QImage(target->bits(), target->width(), target->height(), target->bytesPerLine(), native)
                   : QImage();
    // A failed read may already have written some rows into the target, so its content must not be
    // used after a false return.
    if (!reader.read(&image) || image.isNull() || image.size() != target->size()) {
        KwPrint("Image decoder: %s cannot be decoded (%@)\n", Label(name), reader.errorString());
        return SetFailure(failure, KwDecodeFailure::Damaged), false;
    }
    // The pointers show where the reader wrote. Different ones mean it used its own memory, and
    // the rows are still to be copied. constBits is used because bits could detach a shared image
    // and change the address being compared.
    if (image.constBits() != target->constBits()) {
        ConvertInto(image, target);
    } else if (image.format() == QImage::Format_ARGB32) {
        // The pixels are in place but carry plain alpha, while the target promises premultiplied
        // values. For example, 0x80FF0000 (half-transparent red) becomes 0x80800000. RGB32 and
        // premultiplied data need no such step.
        for (int y = 0; y < target->height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(target->scanLine(y));
            for (int x = 0; x < target->width(); ++x) row[x] = qPremultiply(row[x]);
        }
    }
    return true;
}

// Length of the marker segment at p (after its two marker bytes); -1 when it runs past the end.
int SegmentLength(const uint8_t* p, const uint8_t* end)
{
    // The length is stored high byte first and counts its own two bytes, so 00 10 means 16 bytes
    // including them. Values 0 and 1 are impossible and refused. A valid result is at least 2, so
    // a caller that adds it moves forward and stays within the end.
    if (end - p < 2) return -1;
    const int length = (p[0] << 8) | p[1];
    if (length < 2 || end - p < length) return -1;
    return length;
}

} // namespace

// Takes 64-bit values, so int sides are widened before they are multiplied. The sides are tested
// first, so the product is formed only from two sides already within the limit.
bool KwImageDecoder::IsWithinLimits(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= KW_IMAGE_MAX_SIDE && height <= KW_IMAGE_MAX_SIDE &&
           width * height <= KW_IMAGE_MAX_PIXELS;
}

// The table is indexed by the EXIF value 1 to 8; entry 0 just fills the unused place. Value 6,
// shown by a clockwise quarter turn, gives Right, and 8 gives Left. A value outside the range
// counts as upright.
int KwImageDecoder::OrientationFromExif(int exifOrientation)
{
    static const int table[9] = {
        KwImage::Up,           KwImage::Up,    KwImage::UpMirrored,    KwImage::Down, KwImage::DownMirrored,
        KwImage::LeftMirrored, KwImage::Right, KwImage::RightMirrored, KwImage::Left};
    return exifOrientation >= 1 && exifOrientation <= 8 ? table[exifOrientation] : KwImage::Up;
}

// Needs the first 12 bytes, and at most 1024 are passed on, which also keeps the length within an
// int. Only a file type that libheif says it supports counts, so an unsupported relative goes on
// to the other readers.
bool KwImageDecoder::IsHeif(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 12) return false;
    SetUpDecoders();
    const int length = int(std::min<size_t>(size, 1024));
    return heif_check_filetype(bytes, length) == heif_filetype_yes_supported;
}

// Walks the marker segments without decoding and accepts the file when an end marker follows at
// least one scan. Bytes after that end marker are not looked at. Compressed data that is wrong but
// well-formed is not noticed here.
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
        // The file ended within fill bytes, so there is no marker to read.
        if (p >= end) return false;
        const uint8_t marker = *p++;
        if (marker == 0xD9) return sawScan;                                 // end of image
        // These markers stand alone; reading a length after them would take the following bytes
        // for a segment.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        const int length = SegmentLength(p, end);
        if (length < 0) return false;
        p += length;
        // A start-of-scan header is followed by compressed data that has no length of its own, so
        // that data has to be searched for the next marker.
        if (marker != 0xDA) continue;
        sawScan = true;
        // Entropy-coded data: 0xFF is followed by 0x00 (stuffing) or a restart marker inside the scan;
        // any other marker ends the scan.
        for (;;) {
            // When p has reached the end the search length is 0 and nothing is found, so data that
            // stops before another marker counts as truncated.
            const void* found = std::memchr(p, 0xFF, size_t(end - p));
            if (!found) return false;
            p = static_cast<const uint8_t*>(found);
            if (end - p < 2) return false;
            const uint8_t next = p[1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                // After FF FF just one byte is skipped, because the second FF may begin a marker.
                // In FF FF D9, skipping two would jump over the end of the image. A stuffed zero
                // or a restart marker is skipped whole.
                p += next == 0xFF ? 1 : 2;
                continue;
            }
            // p stays on the 0xFF of the marker, which is what the outer loop expects. A file with
            // several scans passes through here once for each.
            break;
        }
    }
    return false;
}

// Checks the framing alone: the CRC values are not computed, and bytes after the end chunk are
// ignored.
bool KwImageDecoder::IsCompletePng(const uint8_t* bytes, size_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!bytes || size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    // Each chunk: its length, its type, its data and a CRC, up to the end chunk; none may claim more bytes
    // than the file has left.
    size_t at = 8;
    // 12 is the size of a chunk without data: 4 bytes each for length, type and CRC. The position
    // never exceeds size, so the unsigned subtraction cannot wrap around.
    while (size - at >= 12) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
        // Compared by subtraction, as adding a huge length to the position could wrap where size_t
        // has 32 bits. This comes before the IEND test, so an end chunk that is itself cut off is
        // refused.
        if (length > size - at - 12) return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
        at += 12 + size_t(length);
    }
    return false;
}

// Returns false only where the header proves the file incomplete or impossible. Where the size of
// the pixel data cannot be told from the header, the answer is true and the reader decides. The
// minimum of 34 bytes covers the last field read here, four bytes at offset 30.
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
    // A negative height marks rows stored from the top down. Widening before abs matters: the
    // smallest 32-bit value has no positive counterpart in 32 bits.
    const int64_t height = std::abs(int64_t(int32_t(u32(22))));
    const int bitsPerPixel = bytes[28] | bytes[29] << 8;
    const uint32_t compression = u32(30);
    if (compression != 0 && compression != 3) return true; // run-length data: no fixed size
    if (width <= 0) return false;
    // At most 2^31 x 2^16 bits a row and 2^31 rows: the rows are compared with what the file has left
    // after the pixel data's offset, never multiplied out.
    const int64_t stride = ((int64_t(bitsPerPixel) * width + 31) / 32) * 4;
    // The stride above rounds each row up to whole 4-byte words: 10 pixels of 24 bits are 240
    // bits, which makes 8 words or 32 bytes.
    const int64_t offset = int64_t(u32(10));
    if (offset > int64_t(size)) return false;
    // With a stride of 32 and 10 rows, 320 remaining bytes give 32 and pass, while 319 give 31 and
    // fail. A height of 0 is answered first, so there is no division by zero.
    return height == 0 || stride <= (int64_t(size) - offset) / height;
}

// The order of the tests decides which library sees the bytes. A failure in the HEIF or JPEG path
// is final and is not tried again with Qt. A null KwImage means failure.
KwImage KwImageDecoder::Decode(const uint8_t* bytes, size_t size, float scale, int maxPixelSize,
                               const char* name, KwDecodeFailure* failure)
{
    SetFailure(failure, KwDecodeFailure::None);
    if (!bytes || size == 0) return SetFailure(failure, KwDecodeFailure::NotAnImage), KwImage();
    SetUpDecoders();
    if (IsHeif(bytes, size)) return DecodeHeif(bytes, size, scale, maxPixelSize, name, failure);
    // JPEG files go straight through libjpeg-turbo (faster, and damage is recognised), except CMYK
    // ones, which Qt's reader converts.
    if (IsJpeg(bytes, size)) {
        KwJpegReader::Header header;
        if (!ReadJpegHeader(bytes, size, name, &header, failure)) return KwImage();
        // A CMYK file leaves this block without returning and continues to Qt's path below.
        if (!header.isCmyk) return DecodeJpeg(bytes, size, scale, maxPixelSize, name, header, failure);
    }
    // Limits Qt's path alone, as the other two have returned by now.
    if (size > size_t(std::numeric_limits<int>::max()))
        return SetFailure(failure, KwDecodeFailure::TooLarge), KwImage();
    return DecodeWithQt(bytes, size, scale, maxPixelSize, name, failure);
}

// On success bytes holds the size the file had when it was opened; on failure it is empty. An
// empty file, a directory, a device or a pipe counts as a failure.
bool KwImageDecoder::ReadFile(const QString& path, QByteArray* bytes)
{
    bytes->clear();
    if (path.isEmpty()) return false;
    // Without blocking: opening a named pipe for reading would wait for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    // Asks the open descriptor and not the path, so the file examined is the one that is read,
    // even if the path is replaced meanwhile.
    bool read =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kMaxFileBytes;
    if (read) {
        bytes->resize(qsizetype(info.st_size));
        read = bytes->size() == qsizetype(info.st_size);
        if (read) KwPixelMemoryPreferLargePages(bytes->data(), size_t(bytes->size()));
    }
    // One read may deliver less than asked, so the loop goes on from done until the buffer is
    // full. An interrupted call is repeated, and an end of file before the expected size is a
    // failure.
    qsizetype done = 0;
    while (read && done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            read = false; // shortened meanwhile, or unreadable
        else
            done += got;
    }
    ::close(fd);
    // Drops a partly filled buffer, so that a caller never gets bytes that were not read.
    if (!read) bytes->clear();
    return read;
}

KwImage KwImageDecoder::DecodeFile(const QString& path, float scale, int maxPixelSize,
                                   KwDecodeFailure* failure)
{
    // Read, not mapped: a mapped file that another process shortens would end the process.
    QByteArray data;
    // Unreadable covers everything ReadFile refuses, a missing, empty or oversized file included;
    // later failures carry Decode's own reason.
    if (!ReadFile(path, &data)) return SetFailure(failure, KwDecodeFailure::Unreadable), KwImage();
    // Kept in a variable because Decode receives a bare pointer into it and uses it for its
    // messages.
    const QByteArray name = path.toUtf8();
    return Decode(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), scale,
                  maxPixelSize, name.constData(), failure);
}

// Reads headers without decoding pixels. info must not be null and is reset at once, so after a
// failure it holds default values. For JPEG and Qt's formats the size is the stored one with the
// orientation beside it; for HEIF it is the shown size with Up.
bool KwImageDecoder::ReadInfo(const uint8_t* bytes, size_t size, Info* info, KwDecodeFailure* failure)
{
    *info = Info();
    SetFailure(failure, KwDecodeFailure::None);
    if (!bytes || size == 0) return SetFailure(failure, KwDecodeFailure::NotAnImage), false;
    SetUpDecoders();
    if (IsHeif(bytes, size)) {
        HeifPrimary primary;
        if (!primary.Open(bytes, size, nullptr, failure)) return false;
        *info = Info{primary.width, primary.height, KwImage::Up, primary.alpha};
        return true;
    }
    if (IsJpeg(bytes, size)) {
        KwJpegReader::Header header;
        if (!ReadJpegHeader(bytes, size, nullptr, &header, failure)) return false;
        if (!header.isCmyk) {
            *info = Info{header.width, header.height, OrientationFromExif(header.exifOrientation), false};
            return true;
        }
    }
    if (size > size_t(std::numeric_limits<int>::max()))
        return SetFailure(failure, KwDecodeFailure::TooLarge), false;
    QtSource source(bytes, size);
    if (!source.Check(bytes, size, nullptr, failure) || !source.Size().isValid()) {
        // Check may succeed for a format that announces no size; that leaves no reason set, so one
        // is given here. A reason set by Check itself is kept.
        if (failure && *failure == KwDecodeFailure::None) *failure = KwDecodeFailure::NotAnImage;
        return false;
    }
    *info = Info{source.Size().width(), source.Size().height(),
                 OrientationOfQtImage(source.Reader(), bytes, size), HasAlpha(source.Reader().imageFormat())};
    return true;
}

// Fills pixels the caller has allocated, of exactly the stored size (for HEIF the shown size). The
// orientation is not returned, so a caller who needs it takes it from ReadInfo.
bool KwImageDecoder::DecodeInto(const uint8_t* bytes, size_t size, QImage* target, const char* name,
                                KwDecodeFailure* failure)
{
    SetFailure(failure, KwDecodeFailure::None);
    // Just these two formats are accepted because the steps behind this point write four bytes a
    // pixel, either opaque or with premultiplied alpha.
    if (!bytes || size == 0 || !target ||
        (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied))
        return SetFailure(failure, KwDecodeFailure::NotAnImage), false;
    SetUpDecoders();
    if (IsHeif(bytes, size)) return DecodeHeifInto(bytes, size, target, name, failure);
    if (IsJpeg(bytes, size)) {
        KwJpegReader::Header header;
        if (!ReadJpegHeader(bytes, size, name, &header, failure)) return false;
        if (!header.isCmyk) {
            // The 0 asks for the full picture, as in DecodeJpeg. The reader receives failure
            // itself, so only the message is added here.
            if (KwJpegReader::DecodeInto(bytes, size, 0, target, failure)) return true;
            KwPrint("Image decoder: %s is a truncated or damaged JPEG file\n", Label(name));
            return false;
        }
    }
    if (size > size_t(std::numeric_limits<int>::max()))
        return SetFailure(failure, KwDecodeFailure::TooLarge), false;
    return DecodeWithQtInto(bytes, size, target, name, failure);
}
