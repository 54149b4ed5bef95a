/*
 * Turns a picture into the bytes of an image file and saves them, with quality, colour profile and
 * metadata taken from one property dictionary. SaveImage settles the type, fills in that
 * dictionary and calls Encode, which looks the type up in kTypes and hands the pixels to libjpeg,
 * libheif, Qt's writers or the GIF encoder; the file is saved once the bytes are whole. JPEG takes
 * its rows one at a time, so it can start while rowsReady is still bringing in the picture,
 * whereas the other encoders wait for the last row. When a type has no encoder, or HEIC fails,
 * SaveImage goes round again with JPEG. The KwBitmap members at the end pass their calls on to
 * KwImageEncoder.
 */
#include "KwImageEncoder.h"
#include "KwBitmap.h"
#include "KwExivAdapter.h"
#include "KwGifEncoder.h"
#include "KwMetadataKeys.h"
#include "KwPixelMemory.h"

#include "core/KwDefs.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwPrint.h"
#include "core/KwStatus.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtGui/QColorSpace>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// Keys of the property dictionary that Encode reads. Quality runs from 0 to 1 and counts as 1 when
// absent, colour sharing counts as true, and the background as white. SaveImage sets quality and
// background itself, so values for them in a caller's metadata have no effect there.
const char kCGImageDestinationLossyCompressionQuality[] = "kCGImageDestinationLossyCompressionQuality";
const char kCGImageDestinationOptimizeColorForSharing[] = "kCGImageDestinationOptimizeColorForSharing";
const char kCGImageDestinationBackgroundColor[] = "kCGImageDestinationBackgroundColor";
// The JPEG keys are read by JpegOptions::From alone: a QSize with 1 or 2 on each side, then two
// booleans that are off when absent.
const char kKwJpegLumaSampling[] = "KwJpegLumaSampling";
const char kKwJpegOptimizeCoding[] = "KwJpegOptimizeCoding";
const char kKwJpegProgressive[] = "KwJpegProgressive";

namespace {

enum Encoder
{
    ENCODER_NONE,
    ENCODER_JPEG,
    ENCODER_HEIC,
    ENCODER_QT, // Qt's image writers
    ENCODER_GIF,
};

// One file type and how it is written. qtFormat is set just for the ENCODER_QT rows and is null
// elsewhere. hasAlpha says whether PreparePixels may leave transparency in; where it is false, the
// pixels are composed over the background first.
struct TypeRow
{
    const char* type;
    Encoder encoder;
    const char* qtFormat;
    bool hasAlpha;
};

const TypeRow kTypes[] = {
    {kUTTypeJPEG, ENCODER_JPEG, nullptr, false}, {AVFileTypeHEIC, ENCODER_HEIC, nullptr, false},
    {kUTTypePNG, ENCODER_QT, "png", true},       {kUTTypeTIFF, ENCODER_QT, "tiff", true},
    {kKwTypeWebP, ENCODER_QT, "webp", true},     {kUTTypeWebP, ENCODER_QT, "webp", true},
    {kUTTypeBMP, ENCODER_QT, "bmp", false},      {kUTTypeGIF, ENCODER_GIF, nullptr, true},
};

// Null means that the type cannot be written here, either because kTypes has no row for it or
// because the running Qt has no writer plugin for it. SaveImage depends on this answer to change
// to JPEG before it encodes anything.
const TypeRow* FindType(const KwStr& type)
{
    for (const TypeRow& row : kTypes) {
        if (type.IsEqualNoCase(KwStr(row.type))) {
            if (row.qtFormat && !QImageWriter::supportedImageFormats().contains(row.qtFormat)) return nullptr;
            return &row;
        }
    }
    return nullptr;
}

// The background colour that transparent pixels are composed over in types without alpha (opaque).
QColor BackgroundColour(const KwPropDict& properties)
{
    QColor background = properties.value(kCGImageDestinationBackgroundColor).value<QColor>();
    // A missing entry, or one that holds no colour, gives an invalid QColor, so white is the
    // fallback.
    if (!background.isValid()) background = Qt::white;
    background.setAlpha(255);
    return background;
}

// The pixels in sRGB, unless the caller keeps their colour space.
QImage SharedColourSpace(const QImage& source, const KwPropDict& properties)
{
    const bool forSharing = properties.value(kCGImageDestinationOptimizeColorForSharing, true).toBool();
    const QColorSpace space = source.colorSpace();
    // Pixels without a colour space pass unchanged, as there is nothing to convert from;
    // ProfileToWrite then gives them the profile of the source photo. Encode repeats this
    // condition as converts, and the two must stay the same.
    if (forSharing && space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        return source.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    return source;
}

// The pixels ready for a type: in the shared colour space, and opaque over the background colour for
// types without alpha.
QImage PreparePixels(const QImage& source, const KwPropDict& properties, bool keepAlpha)
{
    QImage pixels = SharedColourSpace(source, properties);
    // Pixels with alpha that the type can hold keep their format. Everything else leaves as
    // Format_RGB32, so the encoders after this need not deal with transparency.
    if (!keepAlpha || !pixels.hasAlphaChannel()) {
        if (pixels.hasAlphaChannel()) {
            QImage opaque(pixels.size(), QImage::Format_RGB32);
            // A new QImage has no colour space. Without this line ProfileToWrite would fall back
            // to the source photo's profile, which need not fit pixels that were already
            // converted.
            opaque.setColorSpace(pixels.colorSpace());
            opaque.fill(BackgroundColour(properties));
            QPainter painter(&opaque);
            painter.drawImage(0, 0, pixels);
            // The painter lets go before the assignment, because QImage makes a deep copy of an
            // image that is still being painted on.
            painter.end();
            pixels = opaque;
        } else if (pixels.format() != QImage::Format_RGB32) {
            pixels = pixels.convertToFormat(QImage::Format_RGB32);
        }
    }
    return pixels;
}

// One row of 32-bit pixels for libjpeg (blue, green, red, unused in memory): an opaque row as it is,
// one with alpha composed over the background into spare.
const uchar* OpaqueRow(const QImage& pixels, int y, QRgb background, std::vector<QRgb>* spare)
{
    const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    const QImage::Format format = pixels.format();
    if (format == QImage::Format_RGB32) return reinterpret_cast<const uchar*>(row);
    const int width = pixels.width();
    // The opaque run at the start, in blocks whose alphas are tested together (the compiler vectorises
    // the block), then pixel by pixel in the block that is not opaque.
    constexpr int kBlock = 64;
    int x = 0;
    while (x + kBlock <= width) {
        QRgb all = 0xff000000u;
        // The AND keeps the top byte at 0xff only if all 64 alphas are 255. A single alpha of 254
        // clears a bit, and the loop stops at the start of that block.
        for (int i = 0; i < kBlock; ++i) all &= row[x + i];
        if ((all & 0xff000000u) != 0xff000000u) break;
        x += kBlock;
    }
    while (x < width && qAlpha(row[x]) == 255) ++x;
    if (x == width) return reinterpret_cast<const uchar*>(row);
    const int br = qRed(background), bg = qGreen(background), bb = qBlue(background);
    QRgb* out = spare->data();
    // The opaque run already found is copied as it is, so the blending below starts at the first
    // pixel that needs it.
    std::copy(row, row + x, out);
    if (format == QImage::Format_ARGB32_Premultiplied) {
        for (; x < width; ++x) {
            const QRgb p = row[x];
            const int rest = 255 - qAlpha(p);
            // Premultiplied colours already carry their alpha, so only the background is weighted;
            // 127 rounds to the nearest value. Half-transparent red (alpha 128, stored red 128)
            // over white gives red 128 + 127 = 255 and green 0 + 127 = 127. A channel is at most
            // its alpha, so the sum stays within 255.
            out[x] = qRgb(qRed(p) + (rest * br + 127) / 255, qGreen(p) + (rest * bg + 127) / 255,
                          qBlue(p) + (rest * bb + 127) / 255);
        }
    } else {
        for (; x < width; ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p), rest = 255 - a;
            // Here the colours are stored unweighted, so both sides are weighted before one
            // division. Red 255 with alpha 128 over white gives red (255*128 + 255*127 + 127) /
            // 255 = 255 and green 127, the same as the premultiplied branch.
            out[x] = qRgb((qRed(p) * a + br * rest + 127) / 255, (qGreen(p) * a + bg * rest + 127) / 255,
                          (qBlue(p) * a + bb * rest + 127) / 255);
        }
    }
    return reinterpret_cast<const uchar*>(out);
}

// The quality as the 1 to 100 that the encoders take. Rounding matters: 0.29 * 100 is slightly
// below 29 in a double, and a plain cast would give 28. A quality of 0 becomes 1.
int QualityPercent(const KwPropDict& properties)
{
    const double quality = properties.value(kCGImageDestinationLossyCompressionQuality, 1.0).toDouble();
    return std::clamp(static_cast<int>(std::lround(quality * 100.0)), 1, 100);
}

// The colour profile a file gets: the pixels' own colour space when it is not sRGB; for pixels without
// one (decoded as stored), the profile of the photo they came from.
QByteArray ProfileToWrite(const QImage& pixels, const QByteArray& sourceIcc)
{
    const QColorSpace space = pixels.colorSpace();
    // A valid colour space of the pixels wins over sourceIcc. After a conversion to sRGB the
    // photo's old profile would describe the wrong colours, so no profile is written then.
    if (space.isValid()) return space != QColorSpace(QColorSpace::SRgb) ? space.iccProfile() : QByteArray();
    return sourceIcc;
}

// JPEG through libjpeg.

struct JpegErrorExit
{
    // manager stays the first member: libjpeg knows only its address, and OnJpegError casts that
    // address back to the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted first, as the code at
// the setjmp in EncodeJpeg reads it after the jump.
void OnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegErrorExit*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

// Collects the compressed data in a QByteArray through a fixed working buffer (libjpeg's own memory
// destination regrows its buffer and is several times slower for large images).
struct JpegByteSink
{
    // First member for the same reason as in JpegErrorExit: the callbacks cast info->dest back to
    // the sink.
    jpeg_destination_mgr manager;
    QByteArray* bytes;
    QByteArray chunk;
};

// Makes the whole chunk free again. libjpeg calls it when compression starts, and FlushJpegSink
// calls it after each full chunk.
void StartJpegSink(j_compress_ptr info)
{
    auto* sink = reinterpret_cast<JpegByteSink*>(info->dest);
    sink->manager.next_output_byte = reinterpret_cast<JOCTET*>(sink->chunk.data());
    sink->manager.free_in_buffer = static_cast<size_t>(sink->chunk.size());
}

boolean FlushJpegSink(j_compress_ptr info)
{
    auto* sink = reinterpret_cast<JpegByteSink*>(info->dest);
    // The whole chunk is taken without a look at free_in_buffer: libjpeg calls this when the
    // buffer is full, and its contract says to ignore the counters at that moment.
    sink->bytes->append(sink->chunk.constData(), sink->chunk.size());
    StartJpegSink(info);
    return TRUE;
}

void EndJpegSink(j_compress_ptr info)
{
    auto* sink = reinterpret_cast<JpegByteSink*>(info->dest);
    // The last chunk is usually only partly filled. With 262144 bytes of room and 262000 still
    // free, 144 bytes are appended.
    sink->bytes->append(sink->chunk.constData(),
                        sink->chunk.size() - static_cast<qsizetype>(sink->manager.free_in_buffer));
}

// The metadata segments of a JPEG file, made before the pixels are compressed.
struct JpegSegments
{
    QByteArray exif; // APP1 "Exif"
    QByteArray xmp;  // APP1 XMP
    QByteArray iptc; // APP13 "Photoshop 3.0"

    // False when a block does not fit in one segment (the metadata is then written by exiv2).
    bool Make(const KwPropDict& properties)
    {
        const QByteArray tiff = KwExivMakeExifBlock(properties);
        // The lengths are given because the prefixes contain zero bytes, at which a plain C string
        // would end. An empty block stays empty, without a prefix, and EncodeJpeg then writes no
        // segment for it.
        if (!tiff.isEmpty()) exif = QByteArray("Exif\0\0", 6) + tiff;
        const QByteArray packet = KwExivMakeXmpPacket(properties);
        if (!packet.isEmpty()) xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
        const QByteArray block = KwExivMakeIptcBlock(properties);
        if (!block.isEmpty()) iptc = QByteArray("Photoshop 3.0\0", 14) + block;
        // A segment's length is a 16-bit number that counts its own two bytes, which leaves 65535
        // - 2 = 65533 for prefix and data together.
        constexpr qsizetype kMaxSegment = 65533;
        return exif.size() <= kMaxSegment && xmp.size() <= kMaxSegment && iptc.size() <= kMaxSegment;
    }
};

// The JPEG options of the properties: the luma's sampling factors (null: libjpeg's) and Huffman
// optimisation.
struct JpegOptions
{
    QSize lumaSampling;
    bool optimizeCoding = false;
    bool progressive = false;

    static JpegOptions From(const KwPropDict& properties)
    {
        JpegOptions options;
        const QSize sampling = properties.value(kKwJpegLumaSampling).toSize();
        // Sizes outside 1 to 2 are ignored. lumaSampling then stays the invalid default QSize,
        // which EncodeJpeg takes as leave libjpeg's factors alone.
        if (sampling.width() >= 1 && sampling.width() <= 2 && sampling.height() >= 1 &&
            sampling.height() <= 2)
            options.lumaSampling = sampling;
        options.optimizeCoding = properties.value(kKwJpegOptimizeCoding, false).toBool();
        options.progressive = properties.value(kKwJpegProgressive, false).toBool();
        return options;
    }
};

// Compresses source into bytes and empties bytes when it fails. segments may be null, in which
// case the caller adds the metadata afterwards. rowsReady may be empty when the picture is whole;
// otherwise it is called with a row index and returns how many rows from the top are ready, or a
// negative number to give up.
bool EncodeJpeg(const QImage& source, int quality, QRgb background, const JpegSegments* segments,
                const QByteArray& sourceIcc, const JpegOptions& options, QByteArray* bytes, QString* message,
                const KwImageRowsReady& rowsReady)
{
    // 32-bit rows go to libjpeg one by one, rows with alpha composed over the background on the way:
    // no picture-sized copy. Other formats are converted first.
    const QImage::Format format = source.format();
    // A 32-bit source is shared here, not copied, so rows that rowsReady completes later in that
    // same memory are seen by the loop below.
    const QImage pixels =
        format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                format == QImage::Format_ARGB32_Premultiplied
            ? source
            : source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    std::vector<QRgb> spare(size_t(pixels.width()));
    jpeg_compress_struct info;
    JpegErrorExit error;
    info.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills the manager with defaults; the default error_exit ends
    // the process.
    error.manager.error_exit = OnJpegError;
    JpegByteSink sink;
    sink.manager.init_destination = StartJpegSink;
    sink.manager.empty_output_buffer = FlushJpegSink;
    sink.manager.term_destination = EndJpegSink;
    sink.bytes = bytes;
    sink.chunk.resize(1 << 18);
    bytes->clear();
    // Room for the largest usual size, so that the data is not moved; pages never written cost nothing,
    // and the written ones come in huge pages.
    bytes->reserve(static_cast<qsizetype>(pixels.width()) * pixels.height() + 65536);
    KwPixelMemoryPreferLargePages(bytes->data(), size_t(bytes->capacity()));
    // OnJpegError comes back here with a nonzero value, so this has to stand before the first
    // libjpeg call that can fail. bytes is emptied so that no half-made file is left in it.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        bytes->clear();
        if (message) *message = QString::fromUtf8(error.message);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &sink.manager;
    info.image_width = static_cast<JDIMENSION>(pixels.width());
    info.image_height = static_cast<JDIMENSION>(pixels.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // Needs the input colour space set above, and resets sampling, tables and coding options. The
    // quality and the caller's options must therefore come after it.
    jpeg_set_defaults(&info);
    // TRUE holds the quantisation values to 255, the limit for baseline JPEG, which matters at low
    // quality.
    jpeg_set_quality(&info, quality, TRUE);
    if (options.lumaSampling.isValid() && info.num_components == 3) {
        // The factors are relative to the chroma's 1x1: luma 2x2 halves the chroma in both
        // directions, 2x1 halves only its width, and 1x1 keeps it at full size.
        info.comp_info[0].h_samp_factor = options.lumaSampling.width();
        info.comp_info[0].v_samp_factor = options.lumaSampling.height();
        for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    info.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    // After the components are set: the scan script follows them.
    if (options.progressive) jpeg_simple_progression(&info);
    // A file with EXIF starts with it, as camera files do.
    if (segments && !segments->exif.isEmpty()) info.write_JFIF_header = FALSE;
    jpeg_start_compress(&info, TRUE);
    // Markers and the colour profile belong between jpeg_start_compress and the first scanline;
    // libjpeg reports an error for them at any other point.
    if (segments) {
        const auto writeSegment = [&info](int marker, const QByteArray& data) {
            if (data.isEmpty()) return;
            jpeg_write_marker(&info, marker, reinterpret_cast<const JOCTET*>(data.constData()),
                              static_cast<unsigned int>(data.size()));
        };
        writeSegment(JPEG_APP0 + 1, segments->exif);
        writeSegment(JPEG_APP0 + 1, segments->xmp);
        writeSegment(JPEG_APP0 + 13, segments->iptc);
    }
    const QByteArray icc = ProfileToWrite(pixels, sourceIcc);
    if (!icc.isEmpty()) {
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()),
                               static_cast<unsigned int>(icc.size()));
    }
    // ready counts the finished rows from the top. Without a callback all rows count as ready and
    // rowsReady is not called. With one, an answer of 64 to row 0 lets rows 0 to 63 through, and
    // the next question is for row 64.
    int ready = rowsReady ? 0 : pixels.height();
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        if (y >= ready) {
            ready = rowsReady(y);
            if (ready < 0) {
                // The picture cannot be made whole: nothing is written.
                jpeg_destroy_compress(&info);
                bytes->clear();
                if (message) *message = QStringLiteral("the picture's rows could not be made");
                return false;
            }
            // A successful answer always counts row y as ready, so the loop moves on even if the
            // callback returns a smaller number.
            ready = std::max(y + 1, ready);
        }
        JSAMPROW row = const_cast<JSAMPROW>(OpaqueRow(pixels, y, background, &spare));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing calls EndJpegSink, which appends the last partial chunk; until then bytes lacks
    // the end of the file.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return !bytes->isEmpty();
}

// HEIC through libheif.

heif_error WriteHeifBytes(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Each step runs only while error is Ok, so the first failure skips to the clean-up at the end.
// The pointers start as null, and the clean-up releases just what was made.
bool EncodeHeic(const QImage& pixels, const KwPropDict& properties, QByteArray* bytes, QString* message)
{
    const QImage rgb = pixels.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    heif_error error = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    if (error.code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, QualityPercent(properties));
        error = heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                  &image);
    }
    if (error.code == heif_error_Ok) {
        error = heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    }
    if (error.code == heif_error_Ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgb.height(); ++y) {
            // Copied row by row because the two strides can differ: QImage pads rows to 4 bytes,
            // so 5 pixels take 15 bytes in a 16-byte row, while libheif picks its own stride.
            memcpy(plane + static_cast<ptrdiff_t>(y) * stride, rgb.constScanLine(y),
                   static_cast<size_t>(rgb.width()) * 3);
        }
        const QByteArray icc = ProfileToWrite(rgb, KwExivSourceIccProfile(properties));
        if (!icc.isEmpty())
            heif_image_set_raw_color_profile(image, "prof", icc.constData(), static_cast<size_t>(icc.size()));
        // The orientation tags the picture as the file's rotation and mirroring (which HEIF readers
        // apply), beside the EXIF value.
        heif_encoding_options* options = heif_encoding_options_alloc();
        const int orientation = properties.value(kCGImagePropertyOrientation, 1).toInt();
        // image_orientation exists from version 5 of the options struct, so older libraries must
        // not have it written. The EXIF numbers and heif_orientation match; 1 is upright and needs
        // no entry.
        if (options && options->version >= 5 && orientation >= 2 && orientation <= 8)
            options->image_orientation = static_cast<heif_orientation>(orientation);
        error = heif_context_encode_image(context, image, encoder, options, &handle);
        heif_encoding_options_free(options);
    }
    if (error.code == heif_error_Ok) {
        // Metadata is attached to the handle of the encoded image, so it can only follow the
        // encoding, and it must come before the context is written out.
        const QByteArray exif = KwExivMakeExifBlock(properties);
        if (!exif.isEmpty())
            error = heif_context_add_exif_metadata(context, handle, exif.constData(),
                                                   static_cast<int>(exif.size()));
    }
    if (error.code == heif_error_Ok) {
        const QByteArray xmp = KwExivMakeXmpPacket(properties);
        if (!xmp.isEmpty())
            error =
                heif_context_add_XMP_metadata(context, handle, xmp.constData(), static_cast<int>(xmp.size()));
    }
    if (error.code == heif_error_Ok) {
        heif_writer writer{1, &WriteHeifBytes};
        bytes->clear();
        error = heif_context_write(context, &writer, bytes);
    }
    // The text is copied before the release calls, as libheif can keep an error's message inside
    // the context.
    if (error.code != heif_error_Ok && message)
        *message = QString::fromUtf8(error.message ? error.message : "");
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return error.code == heif_error_Ok && !bytes->isEmpty();
}

bool EncodeWithQt(const QImage& pixels, const char* format, int quality, QByteArray* bytes, QString* message)
{
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Only WebP gets the percentage. Qt's PNG writer, for one, would read it as a compression
    // effort and not as picture quality.
    if (qstrcmp(format, "webp") == 0) writer.setQuality(quality);
    if (!writer.write(pixels)) {
        if (message) *message = writer.errorString();
        return false;
    }
    return !bytes->isEmpty();
}

} // namespace

// Turns a compression into a quality: 0.25 gives 0.75, which QualityPercent later makes 75.
// Exactly -1 or KW_UNSET asks for the default; other values are clamped, so -0.5 gives quality 1.
float KwImageEncoder::GetQuality(float compression)
{
    if (compression == -1.0f || compression == static_cast<float>(KW_UNSET)) return kDefaultQuality;
    // NaN passes through std::clamp unchanged, so it is replaced first and gives the full quality.
    if (std::isnan(compression)) compression = 0;
    return 1.0f - std::clamp(compression, 0.0f, 1.0f);
}

// An unknown type or a null source returns false without setting error, so callers cannot count on
// a text. Metadata goes in during encoding for JPEG and HEIC, and by a rewrite of the finished
// bytes for Qt's types.
bool KwImageEncoder::Encode(const QImage& source, const KwStr& type, const KwPropDict& properties,
                            QByteArray* bytes, QString* error, const KwImageRowsReady& rowsReady)
{
    const TypeRow* row = FindType(type);
    if (!row || source.isNull()) return false;
    // Everything but a row-by-row JPEG of pixels kept as they are reads the whole picture at once.
    const QColorSpace space = source.colorSpace();
    // Must match the test in SharedColourSpace. If that converted while this said false, the
    // conversion would read rows that are not there yet.
    const bool converts = properties.value(kCGImageDestinationOptimizeColorForSharing, true).toBool() &&
                          space.isValid() && space != QColorSpace(QColorSpace::SRgb);
    if (rowsReady && (row->encoder != ENCODER_JPEG || converts) && rowsReady(source.height() - 1) < 0) {
        if (error) *error = QStringLiteral("the picture's rows could not be made");
        return false;
    }
    // After a conversion the pixels are a new, complete image, all of whose rows were waited for
    // above, so EncodeJpeg gets no callback.
    const KwImageRowsReady jpegRows = converts ? KwImageRowsReady() : rowsReady;
    if (row->encoder == ENCODER_JPEG) {
        // The metadata goes in as the file is made; exiv2 rewrites the file only for blocks too large
        // for one segment. Alpha is composed over the background row by row.
        JpegSegments segments;
        // Without metadata the segments stay empty and Make is not called. If Make finds a block
        // too large, EncodeJpeg gets null and KwExivWriteProperties adds all the metadata below.
        const bool inSegments = !KwExivHasMetadata(properties) || segments.Make(properties);
        if (!EncodeJpeg(SharedColourSpace(source, properties), QualityPercent(properties),
                        BackgroundColour(properties).rgb(), inSegments ? &segments : nullptr,
                        KwExivSourceIccProfile(properties), JpegOptions::From(properties), bytes, error,
                        jpegRows)) {
            return false;
        }
        if (inSegments) return true;
        return KwExivWriteProperties(bytes, properties, error);
    }
    const QImage pixels = PreparePixels(source, properties, row->hasAlpha);
    bool encoded = false;
    switch (row->encoder) {
    case ENCODER_JPEG: return false;
    case ENCODER_HEIC: return EncodeHeic(pixels, properties, bytes, error);
    // GIF holds no metadata that the dictionary names.
    case ENCODER_GIF: return KwGifEncoder::Encode(pixels, bytes, error);
    case ENCODER_QT:
        encoded = EncodeWithQt(pixels, row->qtFormat, QualityPercent(properties), bytes, error);
        break;
    case ENCODER_NONE: return false;
    }
    if (!encoded) return false;
    if (!KwExivHasMetadata(properties)) return true;
    return KwExivWriteProperties(bytes, properties, error);
}

// Saves image at path and returns whether the file was written. An empty type means JPEG for an
// opaque picture and PNG for one with transparency. status, writtenType, metadata and rowsReady
// may each be null or empty.
bool KwImageEncoder::SaveImage(const KwImage& image, KwFilePath path, float compression, KwStr type,
                               const KwPropDict* metadata, KwStatus* status, KwStr* writtenType,
                               const KwImageRowsReady& rowsReady)
{
    // A picture whose rows are still coming is whole before anything reads it all.
    bool allReady = !rowsReady;
    // Choosing a type reads every alpha in IsOpaque, so all rows are needed now. A null image is
    // left to the size check below.
    if (type.IsEmpty() && !allReady && !image.IsNull()) {
        if (rowsReady(int(image.GetPixelHeight()) - 1) < 0) {
            if (status) {
                status->BeginToWork("save image");
                status->EndWorkFailure(KwStr("SaveImage: the picture's rows could not be made"));
            }
            return false;
        }
        allReady = true;
    }
    KwStatus localStatus;
    if (!status) status = &localStatus;

    KwStr defaultType;
    if (type.IsEmpty()) defaultType = IsOpaque(image, false) ? kUTTypeJPEG : kUTTypePNG;
    const float quality = GetQuality(compression);

    // Read before BeginToWork. On success a unit that the caller had already started stays running
    // for the caller to end; failures are reported with EndWorkFailure in both cases.
    const bool hadUnit = status->IsRunning();
    status->BeginToWork("save image");
    path = KwFilePath(KwFileWritePath(path));
    status->SetRelatedFile(path, type.IsEmpty() ? defaultType : type);

    const KwGSize size = image.GetSize();
    if (image.IsNull() || std::min(size.width, size.height) < 1.0f) {
        status->EndWorkFailure(KwStr("SaveImage(%@,%@): invalid 'UIImage'!", type, path));
        return false;
    }
    KwStatus folderStatus;
    if (!KwFileEnsureDirExists(path, &folderStatus)) {
        status->EndWorkFailure(folderStatus);
        return false;
    }

    // A copy, so the caller's dictionary stays as it was. Quality and background are overwritten,
    // while a colour sharing choice in the metadata is kept.
    KwPropDict properties = metadata ? *metadata : KwPropDict();
    properties.insert(kCGImageDestinationLossyCompressionQuality, static_cast<double>(quality));
    if (!properties.contains(kCGImageDestinationOptimizeColorForSharing)) {
        properties.insert(kCGImageDestinationOptimizeColorForSharing, true);
    }
    properties.insert(kCGImageDestinationBackgroundColor, QColor(Qt::white));

    const QString fileName = QFileInfo(path.GetQString()).fileName();
    for (int retries = 0;; ++retries) {
        if (!defaultType.IsEmpty()) type = defaultType;
        // Done before FindType, so a PDF request does not use up a retry.
        if (type.IsEqualNoCase(KwStr(kUTTypePDF))) type = kUTTypeJPEG;
        if (!FindType(type)) {
            // No encoder for the type: JPEG in its place, twice at most.
            if (type.IsEqualNoCase(KwStr(kUTTypeJPEG)) || retries >= 2) {
                status->EndWorkFailure(KwStr("CGImageDestinationCreateWithURL(%@,%@)", type, fileName));
                return false;
            }
            type = kUTTypeJPEG;
            // Cleared because the top of the loop would otherwise put the default type back: a PNG
            // default without a writer would return on each pass and JPEG would not be tried.
            defaultType = KwStr();
            continue;
        }
        QByteArray bytes;
        QString reason;
        if (!Encode(image.GetQImage(), type, properties, &bytes, &reason,
                    allReady ? KwImageRowsReady() : KwImageRowsReady([&](int row) {
                        const int ready = rowsReady(row);
                        // Remembers that the picture is complete. If HEIC fails after all rows
                        // have come, the JPEG pass reads them without calling rowsReady again.
                        if (ready >= int(image.GetPixelHeight())) allReady = true;
                        return ready;
                    }))) {
            KwPrint("SaveImage: %@ not encoded: %@\n", type, reason);
            if (type.IsEqualNoCase(KwStr(AVFileTypeHEIC)) && retries < 2) {
                type = kUTTypeJPEG;
                continue;
            }
            status->EndWorkFailure(KwStr("CGImageDestinationFinalize(%@,%@)", type, fileName));
            return false;
        }
        KwStatus fileStatus;
        // Reached only after Encode has made all the bytes, so a failed encode does not get as far
        // as writing the file.
        if (!KwFileSave(path, bytes.constData(), bytes.size(), &fileStatus)) {
            status->EndWorkFailure(fileStatus);
            return false;
        }
        // Set again because a fallback may have changed the type since the first call. The path
        // stays as it was, so writtenType is how the caller learns of the change.
        status->SetRelatedFile(path, type);
        if (writtenType) *writtenType = type;
        if (!hadUnit) status->EndWorkSuccess();
        return true;
    }
}

// Passes no type, so the picture's opacity decides between JPEG and PNG, and no status, so the
// caller learns only success or failure.
bool KwImageEncoder::Save(KwBitmap& bitmap, KwFilePath path, float compression)
{
    const KwImage image = bitmap.GetUIImage();
    if (image.IsNull()) return false;
    return SaveImage(image, std::move(path), compression, KwStr(), nullptr, nullptr);
}

// A null image or one without an alpha channel counts as opaque at once. Otherwise the scan stops
// at the first alpha below 255, so an opaque picture that has an alpha channel costs a pass over
// all its pixels.
bool KwImageEncoder::IsOpaque(const KwImage& image, bool full)
{
    const QImage& pixels = image.GetQImage();
    if (pixels.isNull() || !pixels.hasAlphaChannel()) return true;
    const QImage argb =
        pixels.format() == QImage::Format_ARGB32 || pixels.format() == QImage::Format_ARGB32_Premultiplied
            ? pixels
            : pixels.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255) return false;
        }
    }
    return true;
}

// A bitmap that gives a null image counts as opaque here, whereas Save fails for it.
bool KwImageEncoder::IsOpaque(KwBitmap& bitmap, bool full)
{
    return IsOpaque(bitmap.GetUIImage(), full);
}

// Passes no rowsReady, so the image has to be complete when this is called.
bool KwBitmap::SaveImage(const KwImage& image, KwFilePath path, float compression, KwStr type,
                         const KwPropDict* metadata, KwStatus* status, KwStr* writtenType)
{
    return KwImageEncoder::SaveImage(image, std::move(path), compression, std::move(type), metadata, status,
                                     writtenType);
}

bool KwBitmap::Save(KwFilePath path, float compression)
{
    return KwImageEncoder::Save(*this, std::move(path), compression);
}

bool KwBitmap::IsOpaque(const KwImage& image, bool full)
{
    return KwImageEncoder::IsOpaque(image, full);
}

bool KwBitmap::IsOpaque(bool full)
{
    return KwImageEncoder::IsOpaque(*this, full);
}
