#pragma once

// Writes a CMYK JPEG (as prepress programs do, Adobe's inverted CMYK) with libjpeg-turbo: a file Qt cannot
// write itself.
#include <QtCore/QFile>
#include <QtCore/QString>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

// A plain CMYK picture of the size, every pixel the four ink values (0 none, 255 full); false when the file
// cannot be written.
inline bool WriteCmykJpeg(const QString& path, int width, int height, const unsigned char ink[4])
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) row[size_t(x) * 4 + size_t(c)] = static_cast<unsigned char>(255 - ink[c]);
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}
