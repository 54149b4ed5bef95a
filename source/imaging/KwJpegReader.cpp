#include "KwJpegReader.h"
#include "KwPixelMemory.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// decoding function. Only plain data lives between setjmp and the jump.
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
    bool truncated;
};

void ErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void EmitMessage(j_common_ptr info, int level)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) manager->truncated = true;
}

void OutputMessage(j_common_ptr) {}

void SetUpErrors(jpeg_decompress_struct* info, ErrorManager* manager)
{
    info->err = jpeg_std_error(&manager->base);
    manager->base.error_exit = ErrorExit;
    manager->base.emit_message = EmitMessage;
    manager->base.output_message = OutputMessage;
    manager->truncated = false;
}

int OrientationOfMarkers(jpeg_decompress_struct* info)
{
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        const int orientation = KwJpegReader::ParseExifOrientation(marker->data, marker->data_length);
        if (orientation) return orientation;
    }
    return 0;
}

// The scale in eighths for a reduced decode: the smallest of 1/2, 1/4 and 1/8 (whose inverse transforms
// are the fast ones) that keeps the longer side at least minLongerSide; 8 (full size) when none does.
unsigned ScaleNumerator(unsigned longer, int minLongerSide)
{
    unsigned num = 8;
    while (num > 1 && (longer * (num / 2) + 7) / 8 >= unsigned(minLongerSide)) num /= 2;
    return num;
}

// Decodes into rows of a caller's buffer (header phase and the decode itself share this function, so
// that no object with a destructor lives across the jump). rows is null for the header only.
bool RunDecoder(const uint8_t* bytes, size_t size, int minLongerSide, KwJpegReader::Header* header,
                QImage* image)
{
    jpeg_decompress_struct info;
    ErrorManager manager;
    std::memset(&info, 0, sizeof(info));
    SetUpErrors(&info, &manager);
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (header) jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (header) {
        header->width = int(info.image_width);
        header->height = int(info.image_height);
        header->isCmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        header->exifOrientation = OrientationOfMarkers(&info);
        jpeg_destroy_decompress(&info);
        return true;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    if (minLongerSide > 0) {
        // The smallest eighth that keeps the longer side at least minLongerSide.
        const unsigned longer = info.image_width > info.image_height ? info.image_width : info.image_height;
        info.scale_num = ScaleNumerator(longer, minLongerSide);
        info.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&info);
    if (int(info.output_width) != image->width() || int(info.output_height) != image->height() ||
        info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    uchar* const first = image->bits();
    const qsizetype stride = image->bytesPerLine();
    while (info.output_scanline < info.output_height && !manager.truncated) {
        JSAMPROW row = first + qsizetype(info.output_scanline) * stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    }
    const bool complete = info.output_scanline == info.output_height && !manager.truncated;
    if (complete) jpeg_finish_decompress(&info);
    const bool clean = complete && !manager.truncated;
    jpeg_destroy_decompress(&info);
    return clean;
}

// Output dimensions for a scale chosen as in RunDecoder.
void ScaledSize(int width, int height, int minLongerSide, int* outW, int* outH)
{
    const unsigned num =
        minLongerSide > 0 ? ScaleNumerator(unsigned(width > height ? width : height), minLongerSide) : 8;
    // libjpeg rounds each side up: ceil(side * num / 8).
    *outW = int((unsigned(width) * num + 7) / 8);
    *outH = int((unsigned(height) * num + 7) / 8);
}

uint16_t Read16(const uint8_t* p, bool little)
{
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

uint32_t Read32(const uint8_t* p, bool little)
{
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

int KwJpegReader::ParseExifOrientation(const uint8_t* exif, size_t size)
{
    if (!exif || size < 6 + 8 || std::memcmp(exif, "Exif\0\0", 6) != 0) return 0;
    const uint8_t* tiff = exif + 6;
    const size_t length = size - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        little = false;
    } else {
        return 0;
    }
    if (Read16(tiff + 2, little) != 42) return 0;
    const uint32_t ifd = Read32(tiff + 4, little);
    if (ifd > length || length - ifd < 2) return 0;
    const unsigned count = Read16(tiff + ifd, little);
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        if (entry + 12 > length) return 0;
        if (Read16(tiff + entry, little) != 0x0112) continue;
        const uint16_t type = Read16(tiff + entry + 2, little);
        if (type != 3) return 0; // SHORT
        const int value = Read16(tiff + entry + 8, little);
        return value >= 1 && value <= 8 ? value : 0;
    }
    return 0;
}

bool KwJpegReader::ReadHeader(const uint8_t* bytes, size_t size, Header* header)
{
    if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || !header) return false;
    *header = Header();
    return RunDecoder(bytes, size, 0, header, nullptr) && header->width > 0 && header->height > 0;
}

QImage KwJpegReader::Decode(const uint8_t* bytes, size_t size, int minLongerSide)
{
    Header header;
    if (!ReadHeader(bytes, size, &header) || header.isCmyk) return QImage();
    int width = 0, height = 0;
    ScaledSize(header.width, header.height, minLongerSide, &width, &height);
    QImage image = KwPixelMemoryImage(width, height, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    if (!RunDecoder(bytes, size, minLongerSide, nullptr, &image)) return QImage();
    return image;
}
