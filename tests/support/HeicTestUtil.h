#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <libheif/heif.h>

#include <cstring>

// HEIC bytes of an opaque image through libheif's HEVC encoder; empty when there is no encoder.
// exifOrientation 2 to 8 stores the picture turned as phones do: the file's rotation and mirroring
// (which readers apply) and the same value in an EXIF block. A thumbnail image, when given, becomes the
// file's own thumbnail, reduced to at most thumbnailSide pixels on its longer side.
// With compression heif_compression_AV1 the file is an AVIF file (when libheif has an AV1 encoder).
inline QByteArray EncodeHeic(const QImage& source, int exifOrientation = 1,
                             const QImage& thumbnail = QImage(), int thumbnailSide = 0,
                             heif_compression_format compression = heif_compression_HEVC)
{
    heif_init(nullptr);
    if (!heif_have_encoder_for_format(compression)) return QByteArray();
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, compression, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_encoding_options* options = heif_encoding_options_alloc();
    if (exifOrientation >= 2 && exifOrientation <= 8)
        options->image_orientation = static_cast<heif_orientation>(exifOrientation);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, image, encoder, options, &handle);
    if (handle && !thumbnail.isNull() && thumbnailSide > 0) {
        const QImage small = thumbnail.convertToFormat(QImage::Format_RGB888);
        heif_image* thumb = nullptr;
        heif_image_create(small.width(), small.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &thumb);
        heif_image_add_plane(thumb, heif_channel_interleaved, small.width(), small.height(), 8);
        uint8_t* rows = heif_image_get_plane(thumb, heif_channel_interleaved, &stride);
        for (int y = 0; y < small.height(); ++y)
            std::memcpy(rows + y * stride, small.constScanLine(y), size_t(small.width()) * 3);
        heif_context_encode_thumbnail(context, thumb, handle, encoder, options, thumbnailSide, nullptr);
        heif_image_release(thumb);
    }
    if (handle && exifOrientation >= 2 && exifOrientation <= 8) {
        // "Exif\0\0" is not part of the item; it starts with the offset (0) of the TIFF header.
        const char exif[] = {0,
                             0,
                             0,
                             0,
                             'I',
                             'I',
                             42,
                             0,
                             8,
                             0,
                             0,
                             0,
                             1,
                             0,
                             0x12,
                             0x01,
                             3,
                             0,
                             1,
                             0,
                             0,
                             0,
                             char(exifOrientation),
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0};
        heif_context_add_exif_metadata(context, handle, exif, int(sizeof(exif)));
    }
    heif_encoding_options_free(options);
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(context, &writer, &bytes);
    if (handle) heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}
