/*
 * Reduces a bitmap to a few representative colours. GetColorPalette counts the pixels of a shrunk
 * copy in a coarse colour histogram, turns the filled cells into mean colours sorted by frequency,
 * and picks from them in passes that demand less and less distance between picks. If there are
 * still too few, it derives variants by scaling the picks, then sorts the result for display.
 * GetImageColorPalette loads an image into a bitmap and runs the same steps.
 */
#include "KwColorPalette.h"

#include "KwBitmap.h"
#include "core/KwScopes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kBins = 32;
constexpr int kWorkingSide = 120;
constexpr int kMinimumAlpha = 32;
// The least distance between picks, one value per pass. The final 0 lets a candidate in however
// close it lies to a pick.
constexpr float kPassDistances[] = {46, 32, 20, 12, 0};
// Brightness factors for variants, applied in this order: a pick of (100, 100, 100) gives 130 per
// channel first, then 70.
constexpr float kTopUpFactors[] = {1.3f, 0.7f, 1.5f, 0.5f, 1.15f, 0.85f};
constexpr float kSaturationThreshold = 0.12f;

// One cell per combination of the top five bits of red, green and blue. The sums are 64-bit so that a
// large buffer analysed whole cannot overflow them.
struct Cell
{
    uint32_t count = 0;
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
};

struct CandidateColor
{
    float red, green, blue; // means, 0..255
    uint32_t count;
};

struct PaletteColor
{
    float red, green, blue; // 0..255
    float hue, saturation, lightness;
};

int Bin(int value)
{
    // Dropping three bits maps 0..255 to 0..31, so 200 falls into bin 25.
    return std::clamp(value >> 3, 0, kBins - 1);
}

// Straight-line distance in RGB: (10, 0, 0) and (40, 40, 0) are 50 apart.
float Distance(const CandidateColor& a, const CandidateColor& b)
{
    const float dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// Computes hue, saturation and lightness in 0..1 from rounded channels, so that means such as
// 100.2, 100.4 and 99.8 count as one grey. The colour itself keeps the unrounded means.
PaletteColor ToPalette(const CandidateColor& pick)
{
    PaletteColor colour{pick.red, pick.green, pick.blue, 0, 0, 0};
    const float r = std::round(pick.red) / 255, g = std::round(pick.green) / 255,
                b = std::round(pick.blue) / 255;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    colour.lightness = (max + min) / 2;
    // A grey has no hue, and dividing by d would divide by zero.
    if (max == min) return colour;
    const float d = max - min;
    // Neither divisor can be zero here: max and min differ, so they are neither both 0 nor both 1.
    colour.saturation = colour.lightness > 0.5f ? d / (2 - max - min) : d / (max + min);
    float hue;
    if (max == r)
        hue = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        hue = (b - r) / d + 2;
    else
        hue = (r - g) / d + 4;
    // The sixths of the colour circle become 0..1: pure green has 2 and ends at 0.333.
    colour.hue = hue / 6;
    return colour;
}

bool ByRgb(const PaletteColor& a, const PaletteColor& b)
{
    if (a.red != b.red) return a.red < b.red;
    if (a.green != b.green) return a.green < b.green;
    return a.blue < b.blue;
}

// Every tie goes on to a further criterion, so the order of unequal colours does not depend on how
// they came into the list.
bool PaletteOrder(const PaletteColor& a, const PaletteColor& b)
{
    const bool aSaturated = a.saturation >= kSaturationThreshold;
    const bool bSaturated = b.saturation >= kSaturationThreshold;
    if (aSaturated != bSaturated) return aSaturated;
    if (aSaturated) {
        if (a.hue != b.hue) return a.hue < b.hue;
        if (a.lightness != b.lightness) return a.lightness > b.lightness;
        if (a.saturation != b.saturation) return a.saturation > b.saturation;
        return ByRgb(a, b);
    }
    if (a.lightness != b.lightness) return a.lightness > b.lightness;
    return ByRgb(a, b);
}

} // namespace

int KwColorPalette::GetColorPalette(KwBitmap& bitmap, int count, QColor* colours)
{
    if (count < 1 || !colours || !bitmap.IsValid()) return 0;
    std::fill(colours, colours + count, QColor());

    // A small working copy of a large buffer.
    KwBitmap shrunk;
    // If the image cannot be made or shrunk, the analysis runs on the whole bitmap.
    KwBitmap* working = &bitmap;
    if (std::max(bitmap.width, bitmap.height) > kWorkingSide) {
        const KwImage image = bitmap.GetUIImage(bitmap.scale);
        if (!image.IsNull() &&
            shrunk.Load(image, {float(kWorkingSide), float(kWorkingSide)},
                        BITMAP_ARGB32 | BITMAP_SCALE_1 | BITMAP_HIGH_QUALITY | BITMAP_FIT_SHRINK) &&
            shrunk.IsValid())
            working = &shrunk;
    }

    // The stored values of every pixel: premultiplied red, green, blue and alpha.
    QImage pixels = working->GetCGImage();
    if (pixels.format() != QImage::Format_ARGB32_Premultiplied)
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<Cell> histogram(kBins * kBins * kBins);
    uint64_t counted = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) < kMinimumAlpha) continue;
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            // Red, green and blue bins form one index: (255, 128, 0) gives 31 * 1024 + 16 * 32 + 0
            // = 32256 of 32768 cells.
            Cell& cell = histogram[size_t(Bin(r) * kBins * kBins + Bin(g) * kBins + Bin(b))];
            ++cell.count;
            cell.red += uint64_t(r);
            cell.green += uint64_t(g);
            cell.blue += uint64_t(b);
            ++counted;
        }
    }
    // No pixel was opaque enough; the entries stay invalid.
    if (counted == 0) return 0;

    std::vector<CandidateColor> candidates;
    for (const Cell& cell : histogram) {
        if (!cell.count) continue;
        const float n = float(cell.count);
        candidates.push_back({float(cell.red) / n, float(cell.green) / n, float(cell.blue) / n, cell.count});
    }
    // Most frequent first, since the passes below prefer earlier candidates; the channel
    // comparisons make equal counts repeatable.
    std::sort(candidates.begin(), candidates.end(), [](const CandidateColor& a, const CandidateColor& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.red != b.red) return a.red < b.red;
        if (a.green != b.green) return a.green < b.green;
        return a.blue < b.blue;
    });

    std::vector<CandidateColor> picks;
    const size_t wanted = size_t(count);
    for (const float minimum : kPassDistances) {
        for (const CandidateColor& candidate : candidates) {
            if (picks.size() >= wanted) break;
            const bool apart = std::all_of(picks.begin(), picks.end(), [&](const CandidateColor& pick) {
                return Distance(candidate, pick) >= minimum;
            });
            if (apart) picks.push_back(candidate);
        }
        if (picks.size() >= wanted) break;
    }

    if (!picks.empty() && picks.size() < wanted) {
        // Variants come from these first n picks and not from other variants, so n picks yield at
        // most 7 * n colours, which may be fewer than wanted.
        const size_t n = picks.size();
        for (const float factor : kTopUpFactors) {
            for (size_t i = 0; i < n && picks.size() < wanted; ++i) {
                // Looked up anew in each round, because push_back may move the elements.
                const CandidateColor& pick = picks[i];
                picks.push_back({std::clamp(pick.red * factor, 0.0f, 255.0f),
                                 std::clamp(pick.green * factor, 0.0f, 255.0f),
                                 std::clamp(pick.blue * factor, 0.0f, 255.0f), 1});
            }
            if (picks.size() >= wanted) break;
        }
    }

    std::vector<PaletteColor> palette;
    palette.reserve(picks.size());
    for (const CandidateColor& pick : picks) palette.push_back(ToPalette(pick));
    std::sort(palette.begin(), palette.end(), PaletteOrder);

    const int filled = int(std::min(palette.size(), wanted));
    for (int i = 0; i < filled; ++i)
        colours[i] = QColor::fromRgbF(palette[size_t(i)].red / 255, palette[size_t(i)].green / 255,
                                      palette[size_t(i)].blue / 255, 1);
    return filled;
}

int KwColorPalette::GetImageColorPalette(const KwImage& image, int count, QColor* colours)
{
    if (image.IsNull() || !colours || count < 1) return 0;
    std::fill(colours, colours + count, QColor());
    KwBitmap bitmap;
    // A failed load answers 0 after the entries were already made invalid.
    if (!bitmap.Load(image, image.GetSize(), BITMAP_ARGB32)) return 0;
    _KwMemPool pool;
    return GetColorPalette(bitmap, count, colours);
}
