/*
 * Encodes one image as a single-frame GIF in memory. The pixels are brought to straight ARGB and
 * scanned for transparency, a palette is chosen and padded to a size GIF allows, and giflib then
 * writes header, optional transparency block, image descriptor and rows through a callback that
 * appends to the caller's byte array. Each row is dithered just before it is written, so two rows
 * of error values are enough. A failed write stops the later ones, while closing the file and
 * freeing the colour map still happen.
 */
#include "KwGifEncoder.h"

#include "KwColorPalette.h"
#include "KwImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kMaxColours = 256;
constexpr int kTransparentAlpha = 128;

// giflib takes a returned count other than the length as a write error.
int WriteToBytes(GifFileType* file, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(file->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// The nearest palette entry of a colour, remembered per 15-bit colour cell.
class NearestColour
{
public:
    // Keeps a reference, so the palette must outlive this object and stay unchanged; -1 marks a
    // cell not yet searched.
    explicit NearestColour(const std::vector<QRgb>& palette) : palette(palette) { cells.fill(-1); }

    int Find(int red, int green, int blue)
    {
        // Five bits per channel give an index from 0 to 32767, provided the channels are within 0
        // to 255.
        const int cell = ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
        if (cells[size_t(cell)] >= 0) return cells[size_t(cell)];
        // The cell's centre stands for its colours.
        const int r = (red & ~7) | 4, g = (green & ~7) | 4, b = (blue & ~7) | 4;
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < palette.size(); i++) {
            const long dr = qRed(palette[i]) - r, dg = qGreen(palette[i]) - g, db = qBlue(palette[i]) - b;
            // A weighted distance in which green differences count most and red ones least; on a
            // tie the lower index wins.
            const long distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = int(i);
                bestDistance = distance;
            }
        }
        cells[size_t(cell)] = short(best);
        return best;
    }

private:
    const std::vector<QRgb>& palette;
    std::array<short, 32768> cells;
};

} // namespace

bool KwGifEncoder::Encode(const QImage& source, QByteArray* bytes, QString* error)
{
    if (source.isNull() || source.width() > 65535 || source.height() > 65535) {
        if (error) *error = QStringLiteral("no image that GIF can hold");
        return false;
    }
    const QImage pixels = source.convertToFormat(QImage::Format_ARGB32);
    const int width = pixels.width(), height = pixels.height();
    bool transparent = false;
    for (int y = 0; y < height && !transparent; y++) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width && !transparent; x++) transparent = qAlpha(row[x]) < kTransparentAlpha;
    }

    // The palette; the transparent index follows the colours.
    std::array<QColor, kMaxColours> colours;
    // One colour fewer than the maximum is asked for, which leaves an index free for transparency.
    const int count = KwColorPalette::GetImageColorPalette(KwImage(pixels), kMaxColours - 1, colours.data());
    std::vector<QRgb> palette;
    for (int i = 0; i < count; i++)
        if (colours[size_t(i)].isValid()) palette.push_back(colours[size_t(i)].rgb());
    // The search and the colour map need at least one entry, so black stands in when no colour was
    // found.
    if (palette.empty()) palette.push_back(qRgb(0, 0, 0));
    const int transparentIndex = transparent ? int(palette.size()) : -1;
    // The size of a GIF colour map is a power of two: five colours and the transparent index need
    // 6 entries and get 8.
    int mapSize = 2;
    while (mapSize < int(palette.size()) + (transparent ? 1 : 0)) mapSize *= 2;

    ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
    if (!map) {
        if (error) *error = QStringLiteral("no colour map");
        return false;
    }
    for (int i = 0; i < mapSize; i++) {
        const QRgb colour = i < int(palette.size()) ? palette[size_t(i)] : qRgb(0, 0, 0);
        map->Colors[i] = {GifByteType(qRed(colour)), GifByteType(qGreen(colour)), GifByteType(qBlue(colour))};
    }

    bytes->clear();
    int code = 0;
    // The byte array becomes the file's UserData, where WriteToBytes finds it.
    GifFileType* file = EGifOpen(bytes, WriteToBytes, &code);
    if (!file) {
        GifFreeMapObject(map);
        if (error) *error = QString::fromLatin1(GifErrorString(code));
        return false;
    }
    // The graphics control extension belongs to GIF89a.
    EGifSetGifVersion(file, true);
    bool written = EGifPutScreenDesc(file, width, height, map->BitsPerPixel, 0, map) == GIF_OK;
    // The control block applies to the image that follows it, so it must come before the image
    // descriptor.
    if (written && transparent) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        written = EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    written = written && EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) == GIF_OK;

    // Floyd-Steinberg: the error of each pixel goes to its right and lower neighbours.
    NearestColour nearest(palette);
    // Two rows of three channels, with a spare cell at each end, so the neighbours of the first
    // and last pixel need no bounds test.
    std::vector<int> errors(size_t(width + 2) * 3 * 2, 0);
    int* current = errors.data();
    int* next = errors.data() + size_t(width + 2) * 3;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; written && y < height; y++) {
        // After the swap this row still holds the errors of an earlier line.
        std::fill(next, next + size_t(width + 2) * 3, 0);
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width; x++) {
            const QRgb pixel = row[x];
            // A transparent pixel drops the error it received and passes none on.
            if (transparent && qAlpha(pixel) < kTransparentAlpha) {
                line[size_t(x)] = GifPixelType(transparentIndex);
                continue;
            }
            int* error3 = current + size_t(x + 1) * 3;
            // Errors are stored in sixteenths and divided here; the clamp also keeps the cell
            // index of Find in range.
            const int r = std::clamp(qRed(pixel) + error3[0] / 16, 0, 255);
            const int g = std::clamp(qGreen(pixel) + error3[1] / 16, 0, 255);
            const int b = std::clamp(qBlue(pixel) + error3[2] / 16, 0, 255);
            const int index = nearest.Find(r, g, b);
            line[size_t(x)] = GifPixelType(index);
            // The error is measured from the clamped colour, so it cannot build up beyond the
            // channel range. A red of 100 mapped to 84 leaves 16: 112 is stored to the right,
            // which adds 7 there.
            const int diff[3] = {r - qRed(palette[size_t(index)]), g - qGreen(palette[size_t(index)]),
                                 b - qBlue(palette[size_t(index)])};
            for (int c = 0; c < 3; c++) {
                current[size_t(x + 2) * 3 + size_t(c)] += diff[c] * 7;
                next[size_t(x) * 3 + size_t(c)] += diff[c] * 3;
                next[size_t(x + 1) * 3 + size_t(c)] += diff[c] * 5;
                next[size_t(x + 2) * 3 + size_t(c)] += diff[c];
            }
        }
        written = EGifPutLine(file, line.data(), width) == GIF_OK;
        std::swap(current, next);
    }
    // Read the error before closing, because EGifCloseFile frees the file structure.
    if (!written && error) *error = QString::fromLatin1(GifErrorString(file->Error));
    // The close comes first in the condition so that it runs after a failed write too; its own
    // error is reported only when there was none before.
    if (EGifCloseFile(file, &code) != GIF_OK && written) {
        written = false;
        if (error) *error = QString::fromLatin1(GifErrorString(code));
    }
    GifFreeMapObject(map);
    return written && !bytes->isEmpty();
}
