#include "KwJpegReader.h"
#include "KwPixelMemory.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Working memory of a decode beside its whole-image coefficient buffers (tables, row buffers).
constexpr int64_t kWorkingBytes = int64_t(32) << 20;

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// decoding function. Warnings of damaged data jump back too, so that a damaged file fails at once
// instead of being decoded to its end with grey in place of the missing data. Only plain data lives
// between setjmp and the jump.
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
    KwDecodeFailure failure;
};

[[noreturn]] void Fail(j_common_ptr info, KwDecodeFailure failure)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->failure = failure;
    longjmp(manager->jump, 1);
}

void ErrorExit(j_common_ptr info)
{
    switch (info->err->msg_code) {
    case JERR_OUT_OF_MEMORY: Fail(info, KwDecodeFailure::NoMemory);
    // The memory limit refused the whole-image buffers: more than a real photo of the size needs.
    case JERR_NO_BACKING_STORE: Fail(info, KwDecodeFailure::TooLarge);
    default: Fail(info, KwDecodeFailure::Damaged);
    }
}

// Warnings that mean the pixels are not what the file meant: missing or corrupt entropy-coded data.
// Others (an unknown JFIF revision or Adobe transform, a bad ICC marker, stray bytes between
// segments) leave every pixel whole.
bool IsDamageWarning(const jpeg_error_mgr& errors)
{
    switch (errors.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL: return true;
    default: break;
    }
    // The arithmetic decoder's warning has no fixed code across library versions: known by its text.
    const int code = errors.msg_code;
    return code > 0 && code <= errors.last_jpeg_message && errors.jpeg_message_table &&
           std::strstr(errors.jpeg_message_table[code], "bad arithmetic code") != nullptr;
}

void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && IsDamageWarning(*info->err)) Fail(info, KwDecodeFailure::Damaged);
}

void OutputMessage(j_common_ptr) {}

void SetUpErrors(jpeg_decompress_struct* info, ErrorManager* manager)
{
    info->err = jpeg_std_error(&manager->base);
    manager->base.error_exit = ErrorExit;
    manager->base.emit_message = EmitMessage;
    manager->base.output_message = OutputMessage;
    manager->failure = KwDecodeFailure::None;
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

// The fewest bytes of entropy-coded data a whole Huffman-coded file of this geometry holds: every
// block of a scanned component costs at least one bit, and at least one component is scanned. No
// bound for arithmetic coding, which can code a block in a fraction of a bit.
int64_t MinimumFileBytes(const jpeg_decompress_struct& info)
{
    if (info.arith_code || info.num_components <= 0) return 0;
    int64_t fewest = INT64_MAX;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        fewest = std::min(fewest, int64_t(component.width_in_blocks) * int64_t(component.height_in_blocks));
    }
    return fewest / 8;
}

// What libjpeg may take for a picture of this size: the coefficients of a three-component photo
// without subsampling (the most a real photo's whole-image buffers need) and its working memory.
long MemoryLimit(const jpeg_decompress_struct& info)
{
    const int64_t blocks = int64_t((info.image_width + 7) / 8) * int64_t((info.image_height + 7) / 8);
    const int64_t limit =
        3 * blocks * DCTSIZE2 * int64_t(sizeof(JCOEF)) + kWorkingBytes + int64_t(info.image_width) * 4 * 64;
    return long(std::min<int64_t>(limit, LONG_MAX));
}

// The scale in eighths for a reduced decode: the smallest of 1/2, 1/4 and 1/8 (whose inverse transforms
// are the fast ones) that keeps the longer side at least minLongerSide; 8 (full size) when none does.
unsigned ScaleNumerator(unsigned longer, int minLongerSide)
{
    if (minLongerSide <= 0) return 8;
    unsigned num = 8;
    while (num > 1 && (longer * (num / 2) + 7) / 8 >= unsigned(minLongerSide)) num /= 2;
    return num;
}

// Rows decoded together before they are placed turned: each placed run of a turned row is one cache line.
constexpr int kStripRows = 16;

// Places rows [y0, y0 + count) of a decoded picture of width x height (32-bit pixels, in the rows of
// strip, whose first pixel is column stripLeft) into target turned upright by the EXIF orientation (2 to
// 8); for 5 to 8 only the columns [from, to).
void PlaceTurned(const JSAMPARRAY strip, int stripLeft, int y0, int count, int width, int height,
                 int orientation, int from, int to, uchar* first, qsizetype stride)
{
    const auto source = [strip](int k) { return reinterpret_cast<const uint32_t*>(strip[k]); };
    if (orientation <= 4) {
        // Rows stay rows: mirrored (2, 3) and from the bottom (3, 4).
        for (int k = 0; k < count; ++k) {
            const int y = y0 + k;
            const int row = orientation >= 3 ? height - 1 - y : y;
            auto* out = reinterpret_cast<uint32_t*>(first + qsizetype(row) * stride);
            const uint32_t* in = source(k);
            if (orientation == 4) {
                std::memcpy(out, in, size_t(width) * 4);
            } else {
                for (int x = 0; x < width; ++x) out[width - 1 - x] = in[x];
            }
        }
        return;
    }
    // Columns become rows: column x is row x (5, 6) or width - 1 - x (7, 8); source row y is column y
    // (5, 8) or height - 1 - y (6, 7).
    const bool fromRight = orientation == 6 || orientation == 7;
    for (int x = from; x < to; ++x) {
        const int row = orientation <= 6 ? x : width - 1 - x;
        auto* out = reinterpret_cast<uint32_t*>(first + qsizetype(row) * stride);
        const int at = x - stripLeft;
        if (fromRight) {
            for (int k = 0; k < count; ++k) out[height - 1 - (y0 + k)] = source(k)[at];
        } else {
            for (int k = 0; k < count; ++k) out[y0 + k] = source(k)[at];
        }
    }
}

// A picture turned a quarter (orientation 5 to 8) is decoded in bands of its stored columns, each of
// which becomes a band of rows of the turned picture, the upper first: the encoder takes one while the
// next is decoded. Each band's decode reads the whole file again.
constexpr int kTurnedBands = 3;

// The first row of band k (0 to kTurnedBands) of a turned picture whose stored width is width: a
// multiple of 16 rows, the last band ending at width.
int TurnedBandTop(int width, int band)
{
    return band >= kTurnedBands ? width : (width * band / kTurnedBands) & ~15;
}

// The columns [*from, *to) of a stored picture of this width that make band band of the turned picture
// (orientation 5 to 8): its rows are the stored columns from the left (5, 6) or the right (7, 8).
void TurnedBandColumns(int width, int band, int orientation, int* from, int* to)
{
    const int top = TurnedBandTop(width, band), bottom = TurnedBandTop(width, band + 1);
    *from = orientation <= 6 ? top : width - bottom;
    *to = orientation <= 6 ? bottom : width - top;
}

// Limits the output of a decode that has not yet given a row to the columns [from, to) and a few more on
// each side, so that the upsampled colours at the band's edges are those of the whole picture. The
// first column libjpeg gives.
int CropToColumns(jpeg_decompress_struct* info, int width, int from, int to)
{
    if (from <= 0 && to >= width) return 0;
    JDIMENSION left = JDIMENSION(std::max(0, from - 32));
    JDIMENSION cropped = JDIMENSION(std::min(width, to + 32)) - left;
    jpeg_crop_scanline(info, &left, &cropped);
    return int(left);
}

// Decodes the current output pass of info row by row through a strip and places the rows turned into
// target (of stride stride at first).
void DecodeTurnedPass(jpeg_decompress_struct* info, JSAMPARRAY strip, int stripLeft, int width, int height,
                      int orientation, int from, int to, uchar* first, qsizetype stride, const uint8_t* bytes,
                      const std::function<void(size_t)>* inputRead, KwRowProgress* progress)
{
    while (info->output_scanline < info->output_height) {
        const int y0 = int(info->output_scanline);
        const int count = std::min(kStripRows, height - y0);
        for (int k = 0; k < count; ++k) {
            JSAMPROW row = strip[k];
            if (jpeg_read_scanlines(info, &row, 1) != 1)
                Fail(reinterpret_cast<j_common_ptr>(info), KwDecodeFailure::Damaged);
        }
        PlaceTurned(strip, stripLeft, y0, count, width, height, orientation, from, to, first, stride);
        if (inputRead && *inputRead) (*inputRead)(size_t(info->src->next_input_byte - bytes));
        // A mirrored picture's rows are final as they come.
        if (progress && orientation == 2) progress->Publish(int(info->output_scanline));
    }
}

// The header phase and the decode share this function, so that no object with a destructor lives
// across the jump. target is null for the header only.
bool RunDecoder(const uint8_t* bytes, size_t size, int minLongerSide, KwJpegReader::Header* header,
                QImage* target, KwDecodeFailure* failure, KwRowProgress* progress = nullptr,
                int orientation = 1, const std::function<void(size_t)>* inputRead = nullptr,
                int turnedBand = -1)
{
    jpeg_decompress_struct info;
    ErrorManager manager;
    std::memset(&info, 0, sizeof(info));
    SetUpErrors(&info, &manager);
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        if (failure) *failure = manager.failure;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (header) jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        Fail(reinterpret_cast<j_common_ptr>(&info), KwDecodeFailure::Damaged);
    if (header) {
        header->width = int(info.image_width);
        header->height = int(info.image_height);
        header->isCmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        header->exifOrientation = OrientationOfMarkers(&info);
        header->minimumFileBytes = MinimumFileBytes(info);
        // The chroma subsampling: the luma's sampling factors over the chroma's (1 x 1 in every usual file).
        if (info.num_components == 3 && info.comp_info) {
            const jpeg_component_info* c = info.comp_info;
            if (c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 &&
                c[2].v_samp_factor == 1) {
                header->lumaSampling = QSize(c[0].h_samp_factor, c[0].v_samp_factor);
            }
        }
        jpeg_destroy_decompress(&info);
        return true;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        Fail(reinterpret_cast<j_common_ptr>(&info), KwDecodeFailure::NotAnImage);
    if (int64_t(size) < MinimumFileBytes(info))
        Fail(reinterpret_cast<j_common_ptr>(&info), KwDecodeFailure::Damaged);
    info.mem->max_memory_to_use = MemoryLimit(info);
    info.out_color_space = JCS_EXT_BGRA;
    const unsigned longer = std::max(info.image_width, info.image_height);
    info.scale_num = ScaleNumerator(longer, minLongerSide);
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    const QSize turned =
        KwJpegReader::TurnedSize(QSize(int(info.output_width), int(info.output_height)), orientation);
    if (turned != target->size() || info.output_components != 4 || target->depth() != 32)
        Fail(reinterpret_cast<j_common_ptr>(&info), KwDecodeFailure::NotAnImage);
    jpeg_start_decompress(&info);
    uchar* const first = target->bits();
    const qsizetype stride = target->bytesPerLine();
    if (orientation > 1) {
        // Decoded a strip of rows at a time into libjpeg's own memory (freed with it), then placed. A band
        // of a picture turned a quarter is a band of its stored columns: libjpeg decodes only those (and
        // a few more on each side, so that the upsampled colours at the band's edges are those of the
        // whole picture).
        const int width = int(info.output_width), height = int(info.output_height);
        int from = 0, to = width;
        if (turnedBand >= 0 && orientation >= 5)
            TurnedBandColumns(width, turnedBand, orientation, &from, &to);
        const int stripLeft = CropToColumns(&info, width, from, to);
        JSAMPARRAY strip = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                     info.output_width * 4, kStripRows);
        DecodeTurnedPass(&info, strip, stripLeft, width, height, orientation, from, to, first, stride, bytes,
                         inputRead, progress);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return true;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = first + qsizetype(info.output_scanline) * stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            Fail(reinterpret_cast<j_common_ptr>(&info), KwDecodeFailure::Damaged);
        // In steps of 32 rows: often enough for a consumer, rarely enough to cost nothing.
        if ((info.output_scanline & 31) == 0) {
            if (inputRead && *inputRead) (*inputRead)(size_t(info.src->next_input_byte - bytes));
            if (progress) progress->Publish(int(info.output_scanline));
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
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
    return RunDecoder(bytes, size, 0, header, nullptr, nullptr) && header->width > 0 && header->height > 0;
}

QSize KwJpegReader::OutputSize(const Header& header, int minLongerSide)
{
    const unsigned num = ScaleNumerator(unsigned(std::max(header.width, header.height)), minLongerSide);
    // libjpeg rounds each side up: ceil(side * num / 8).
    return QSize(int((unsigned(header.width) * num + 7) / 8), int((unsigned(header.height) * num + 7) / 8));
}

QSize KwJpegReader::TurnedSize(QSize size, int exifOrientation)
{
    return exifOrientation >= 5 && exifOrientation <= 8 ? size.transposed() : size;
}

bool KwJpegReader::DecodeInto(const uint8_t* bytes, size_t size, int minLongerSide, QImage* target,
                              KwDecodeFailure* failure, KwRowProgress* progress, int exifOrientation,
                              const std::function<void(size_t)>& inputRead)
{
    if (exifOrientation < 1 || exifOrientation > 8) exifOrientation = 1;
    if (failure) *failure = KwDecodeFailure::None;
    if (!bytes || size < 4 || !target || target->isNull()) {
        if (failure) *failure = KwDecodeFailure::NotAnImage;
        if (progress) progress->Finish(false);
        return false;
    }
    bool ok;
    if (exifOrientation >= 5 && target->height() >= 16 * kTurnedBands) {
        // Each band's rows are final once it is decoded. A window asked for holds at least a band.
        if (progress) progress->RaiseLead(TurnedBandTop(target->height(), 1));
        // The bands before the last are decoded side by side, each after the first on a thread of its
        // own, so that the encoder finds the next ready when it has taken one; the last is decoded once
        // the first is taken (into the memory its encoded rows gave back) and alone tells of the bytes
        // read. Each decode has a picture of its own over target's pixels and writes only its band's rows.
        uchar* const pixels = target->bits();
        QImage views[kTurnedBands];
        for (QImage& view : views)
            view =
                QImage(pixels, target->width(), target->height(), target->bytesPerLine(), target->format());
        KwDecodeFailure failures[kTurnedBands] = {};
        bool done[kTurnedBands] = {};
        const auto decodeBand = [&](int band) {
            done[band] =
                RunDecoder(bytes, size, minLongerSide, nullptr, &views[band], &failures[band], nullptr,
                           exifOrientation, band + 1 == kTurnedBands ? &inputRead : nullptr, band);
        };
        std::thread beside[kTurnedBands];
        for (int band = 1; band + 1 < kTurnedBands; ++band) {
            try {
                beside[band] = std::thread(decodeBand, band);
            } catch (const std::system_error&) {
                // No thread to be had: this one decodes the band in its turn.
            }
        }
        decodeBand(0);
        ok = done[0];
        for (int band = 1; band < kTurnedBands; ++band) {
            if (ok && progress) progress->Publish(TurnedBandTop(target->height(), band));
            if (beside[band].joinable()) {
                beside[band].join();
            } else if (ok) {
                decodeBand(band);
            }
            ok = ok && done[band];
        }
        if (!ok && failure) {
            *failure = KwDecodeFailure::Damaged;
            for (const KwDecodeFailure which : failures) {
                if (which != KwDecodeFailure::None) {
                    *failure = which;
                    break;
                }
            }
        }
    } else {
        ok = RunDecoder(bytes, size, minLongerSide, nullptr, target, failure, progress, exifOrientation,
                        &inputRead);
    }
    if (progress) progress->Finish(ok);
    return ok;
}

void KwRowProgress::SetLead(int rows)
{
    std::lock_guard guard(lock_);
    lead_ = std::max(0, rows);
}

void KwRowProgress::RaiseLead(int rows)
{
    std::lock_guard guard(lock_);
    if (lead_ > 0) lead_ = std::max(lead_, rows);
}

void KwRowProgress::Publish(int rows)
{
    std::unique_lock guard(lock_);
    rows_ = std::max(rows_, rows);
    changed_.notify_all();
    if (lead_ > 0) changed_.wait(guard, [&] { return int64_t(rows_) < int64_t(wanted_) + lead_; });
}

void KwRowProgress::Finish(bool ok)
{
    {
        std::lock_guard guard(lock_);
        finished_ = true;
        if (ok) rows_ = INT_MAX;
    }
    changed_.notify_all();
}

bool KwRowProgress::WaitFor(int rows)
{
    std::unique_lock guard(lock_);
    if (rows > wanted_) {
        wanted_ = rows;
        changed_.notify_all();
    }
    changed_.wait(guard, [&] { return rows_ >= rows || finished_; });
    return rows_ >= rows;
}

bool KwRowProgress::Has(int rows)
{
    std::lock_guard guard(lock_);
    return rows_ >= rows || finished_;
}

QImage KwJpegReader::Decode(const uint8_t* bytes, size_t size, int minLongerSide, KwDecodeFailure* failure)
{
    if (failure) *failure = KwDecodeFailure::None;
    Header header;
    if (!ReadHeader(bytes, size, &header) || header.isCmyk) {
        if (failure) *failure = header.isCmyk ? KwDecodeFailure::NotAnImage : KwDecodeFailure::Damaged;
        return QImage();
    }
    // A file too small for the picture it claims fails before the picture is allocated.
    if (int64_t(size) < header.minimumFileBytes) {
        if (failure) *failure = KwDecodeFailure::Damaged;
        return QImage();
    }
    const QSize output = OutputSize(header, minLongerSide);
    QImage image = KwPixelMemoryImage(output.width(), output.height(), QImage::Format_RGB32);
    if (image.isNull()) {
        if (failure) *failure = KwDecodeFailure::NoMemory;
        return QImage();
    }
    if (!RunDecoder(bytes, size, minLongerSide, nullptr, &image, failure)) return QImage();
    return image;
}

bool KwJpegReader::FindExifThumbnail(const uint8_t* bytes, size_t size, size_t* offset, size_t* length)
{
    if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || !offset || !length) return false;
    // The segments before the first scan; APP1 with an "Exif" block holds the thumbnail's directory.
    size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) return false;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;
        const size_t segment = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (segment < 2 || at + 2 + segment > size) return false;
        const uint8_t* exif = bytes + at + 4;
        const size_t exifSize = segment - 2;
        if (marker == JPEG_APP0 + 1 && exifSize >= 6 + 8 && std::memcmp(exif, "Exif\0\0", 6) == 0) {
            const uint8_t* tiff = exif + 6;
            const size_t tiffSize = exifSize - 6;
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return false;
            if (Read16(tiff + 2, little) != 42) return false;
            // IFD0, then the offset of IFD1 after its entries.
            const uint32_t ifd0 = Read32(tiff + 4, little);
            if (ifd0 > tiffSize || tiffSize - ifd0 < 2) return false;
            const size_t count0 = Read16(tiff + ifd0, little);
            const size_t next = size_t(ifd0) + 2 + count0 * 12;
            if (next + 4 > tiffSize) return false;
            const uint32_t ifd1 = Read32(tiff + next, little);
            if (ifd1 == 0 || ifd1 > tiffSize || tiffSize - ifd1 < 2) return false;
            const size_t count1 = Read16(tiff + ifd1, little);
            uint32_t start = 0, bytesLong = 0;
            for (size_t i = 0; i < count1; ++i) {
                const size_t entry = size_t(ifd1) + 2 + i * 12;
                if (entry + 12 > tiffSize) return false;
                const uint16_t tag = Read16(tiff + entry, little);
                const uint16_t type = Read16(tiff + entry + 2, little);
                if (tag != 0x0201 && tag != 0x0202) continue;
                const uint32_t value =
                    type == 3 ? Read16(tiff + entry + 8, little) : Read32(tiff + entry + 8, little);
                (tag == 0x0201 ? start : bytesLong) = value;
            }
            if (start == 0 || bytesLong < 4 || start > tiffSize || tiffSize - start < bytesLong) return false;
            *offset = size_t(tiff - bytes) + start;
            *length = bytesLong;
            return true;
        }
        at += 2 + segment;
    }
    return false;
}
