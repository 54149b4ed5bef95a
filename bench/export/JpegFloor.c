/* The floor of the photo benchmarks: what the machine takes to turn one JPEG into another with nothing but
 * libjpeg-turbo, as a process of its own. The file is read into memory, decoded into malloc'ed RGB rows
 * (the pages touched once, by the decode), encoded at the same quality as the export's default (95) with
 * the source's luma subsampling and without optimised Huffman tables (as the export writes), the source's
 * APP1 segments (EXIF, XMP) copied, and written; one thread.
 *
 *   tessaro_jpeg_floor IN OUT
 *
 * The batch floor is this program run on every photo of a folder by xargs -P$(nproc). It links only
 * libjpeg-turbo and the C library: its start is the start of a small program. */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h> /* after stdio.h, which it needs */

struct FloorError
{
    struct jpeg_error_mgr manager;
    jmp_buf jump;
};

static void OnError(j_common_ptr info)
{
    struct FloorError* error = (struct FloorError*)info->err;
    char message[JMSG_LENGTH_MAX];
    error->manager.format_message(info, message);
    fprintf(stderr, "tessaro_jpeg_floor: %s\n", message);
    longjmp(error->jump, 1);
}

/* The whole file in malloc'ed memory; null when it cannot be read. */
static unsigned char* ReadFile(const char* path, unsigned long* size)
{
    FILE* file = fopen(path, "rb");
    if (!file) return NULL;
    unsigned char* bytes = NULL;
    if (fseek(file, 0, SEEK_END) == 0) {
        const long length = ftell(file);
        if (length > 0 && fseek(file, 0, SEEK_SET) == 0) {
            bytes = malloc((size_t)length);
            if (bytes && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
                free(bytes);
                bytes = NULL;
            }
            *size = (unsigned long)length;
        }
    }
    fclose(file);
    return bytes;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: tessaro_jpeg_floor IN OUT\n");
        return 2;
    }
    unsigned long size = 0;
    unsigned char* bytes = ReadFile(argv[1], &size);
    if (!bytes) {
        fprintf(stderr, "tessaro_jpeg_floor: %s cannot be read\n", argv[1]);
        return 1;
    }

    struct jpeg_decompress_struct in;
    struct jpeg_compress_struct out;
    struct FloorError error;
    /* Set after the jump point and read after a jump. */
    unsigned char* volatile pixels = NULL;
    FILE* volatile output = NULL;
    in.err = jpeg_std_error(&error.manager);
    out.err = &error.manager;
    error.manager.error_exit = OnError;
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
        if (output) fclose(output);
        free(pixels);
        free(bytes);
        return 1;
    }

    jpeg_mem_src(&in, bytes, size);
    jpeg_save_markers(&in, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&in, TRUE);
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    const size_t stride = (size_t)in.output_width * 3;
    pixels = malloc(stride * in.output_height);
    if (!pixels) longjmp(error.jump, 1);
    while (in.output_scanline < in.output_height) {
        JSAMPROW row = pixels + (size_t)in.output_scanline * stride;
        jpeg_read_scanlines(&in, &row, 1);
    }

    output = fopen(argv[2], "wb");
    if (!output) {
        fprintf(stderr, "tessaro_jpeg_floor: %s cannot be written\n", argv[2]);
        longjmp(error.jump, 1);
    }
    jpeg_stdio_dest(&out, output);
    out.image_width = in.output_width;
    out.image_height = in.output_height;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 95, TRUE);
    if (in.num_components == 3 && out.num_components == 3) {
        out.comp_info[0].h_samp_factor = in.comp_info[0].h_samp_factor;
        out.comp_info[0].v_samp_factor = in.comp_info[0].v_samp_factor;
        for (int c = 1; c < 3; ++c) out.comp_info[c].h_samp_factor = out.comp_info[c].v_samp_factor = 1;
    }
    out.optimize_coding = FALSE;
    int hasExif = 0;
    for (jpeg_saved_marker_ptr marker = in.marker_list; marker; marker = marker->next)
        if (marker->data_length >= 6 && memcmp(marker->data, "Exif\0\0", 6) == 0) hasExif = 1;
    out.write_JFIF_header = hasExif ? FALSE : TRUE;
    jpeg_start_compress(&out, TRUE);
    for (jpeg_saved_marker_ptr marker = in.marker_list; marker; marker = marker->next)
        jpeg_write_marker(&out, marker->marker, marker->data, marker->data_length);
    while (out.next_scanline < out.image_height) {
        JSAMPROW row = pixels + (size_t)out.next_scanline * stride;
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    free(pixels);
    free(bytes);
    return fclose(output) == 0 ? 0 : 1;
}
