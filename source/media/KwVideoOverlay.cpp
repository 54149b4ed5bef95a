/*
 * Blends a still picture over decoded video frames without leaving their Y'CbCr format. Prepare
 * does the floating-point work once: it clips the picture to the frame, grows the rectangle to
 * whole chroma blocks and stores per-sample terms scaled by 255, which Compose then applies to a
 * frame with integers. Compose only reads that state, so one prepared object serves a whole run of
 * frames; their planes must cover the frameSize given to Prepare.
 */
#include "KwVideoOverlay.h"

#include <algorithm>
#include <cmath>

namespace {

// Luma weights of red and blue; green takes the rest, so for BT.709 it is 1 - 0.2126 - 0.0722 =
// 0.7152.
struct Coefficients
{
    double kr, kb;
};

Coefficients CoefficientsOf(KwVideoOverlay::Matrix matrix)
{
    switch (matrix) {
    case KwVideoOverlay::Matrix::Bt601: return {0.299, 0.114};
    case KwVideoOverlay::Matrix::Bt709: return {0.2126, 0.0722};
    case KwVideoOverlay::Matrix::Smpte240m: return {0.212, 0.087};
    case KwVideoOverlay::Matrix::Bt2020: return {0.2627, 0.0593};
    }
    return {0.2126, 0.0722};
}

} // namespace

bool KwVideoOverlay::Prepare(const QImage& picture0, QPoint origin, QSize frameSize, Matrix matrix,
                             bool fullRange)
{
    // The old state goes before the early return below, so a Prepare that answers false leaves an
    // empty rect and Compose does nothing.
    rect = QRect();
    alpha.clear();
    luma.clear();
    keep.clear();
    blue.clear();
    red.clear();
    firstX.clear();
    lastX.clear();
    firstBlock.clear();
    lastBlock.clear();
    const QImage picture = picture0.format() == QImage::Format_ARGB32_Premultiplied
                               ? picture0
                               : picture0.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Whole 2 x 2 blocks of the frame (an odd last row or column is not encoded).
    const QRect frame(0, 0, frameSize.width() & ~1, frameSize.height() & ~1);
    const QRect visible = QRect(origin, picture.size()).intersected(frame);
    if (picture.isNull() || visible.isEmpty()) return false;
    // Corners move outwards to even values: visible columns 3 to 6 give left 2 and right (6 + 2) &
    // ~1 = 8, so columns 2 to 7 are kept.
    const int left = visible.left() & ~1, top = visible.top() & ~1;
    const int right = std::min((visible.right() + 2) & ~1, frame.width());
    const int bottom = std::min((visible.bottom() + 2) & ~1, frame.height());
    rect = QRect(left, top, right - left, bottom - top);

    const Coefficients k = CoefficientsOf(matrix);
    const double kg = 1 - k.kr - k.kb;
    // 255 x the colour values of a premultiplied pixel: luma over its range's foot, chroma about 128.
    const double lumaScale = fullRange ? 255 : 219, lumaFoot = fullRange ? 0 : 16;
    const double chromaScale = fullRange ? 255 : 224;
    const int width = rect.width(), height = rect.height();
    alpha.assign(size_t(width) * size_t(height), 0);
    luma.assign(alpha.size(), 0);
    // A row starts as an empty span (first past its end, last at -1); a fully transparent row
    // stays that way and Compose skips it.
    firstX.assign(size_t(height), width);
    lastX.assign(size_t(height), -1);
    const size_t blocks = size_t(width / 2) * size_t(height / 2);
    keep.assign(blocks, 1020);
    blue.assign(blocks, 0);
    red.assign(blocks, 0);
    firstBlock.assign(size_t(height / 2), width / 2);
    lastBlock.assign(size_t(height / 2), -1);
    for (int y = 0; y < height; ++y) {
        // Growing to whole blocks can add a line outside the picture; its samples keep alpha 0.
        const int py = rect.top() + y - origin.y();
        if (py < 0 || py >= picture.height()) continue;
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
        for (int x = 0; x < width; ++x) {
            const int px = rect.left() + x - origin.x();
            if (px < 0 || px >= picture.width()) continue;
            const QRgb pixel = row[px];
            const int a = qAlpha(pixel);
            if (a == 0) continue;
            const double r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            const double yp = k.kr * r + kg * g + k.kb * b;
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            alpha[at] = uint8_t(a);
            // Opaque white in limited range gives 16 × 255 + 219 × 255 = 59925, which Compose
            // divides back to 235.
            luma[at] = int32_t(std::lround(lumaFoot * a + lumaScale * yp));
            const size_t block = size_t(y / 2) * size_t(width / 2) + size_t(x / 2);
            keep[block] = uint16_t(keep[block] - a);
            // b - yp reaches at most (1 - kb) × 255, so the division limits chroma to half its
            // scale on either side of 128: opaque blue in limited range gives (128 + 112) × 255 =
            // 61200 per pixel.
            blue[block] += int32_t(std::lround(128.0 * a + chromaScale * (b - yp) / (2 * (1 - k.kb))));
            red[block] += int32_t(std::lround(128.0 * a + chromaScale * (r - yp) / (2 * (1 - k.kr))));
            // Spans widen to whole pairs; x | 1 stays inside the row because the width is even.
            firstX[size_t(y)] = std::min(firstX[size_t(y)], x & ~1);
            lastX[size_t(y)] = std::max(lastX[size_t(y)], x | 1);
            firstBlock[size_t(y / 2)] = std::min(firstBlock[size_t(y / 2)], x / 2);
            lastBlock[size_t(y / 2)] = std::max(lastBlock[size_t(y / 2)], x / 2);
        }
    }
    return true;
}

void KwVideoOverlay::Compose(uint8_t* const planes[3], const int linesize[3]) const
{
    if (rect.isEmpty()) return;
    const int width = rect.width();
    for (int y = 0; y < rect.height(); ++y) {
        const int first = firstX[size_t(y)], last = lastX[size_t(y)];
        if (last < first) continue;
        uint8_t* samples = planes[0] + ptrdiff_t(rect.top() + y) * linesize[0] + rect.left();
        const uint8_t* a = alpha.data() + size_t(y) * size_t(width);
        const int32_t* c = luma.data() + size_t(y) * size_t(width);
        for (int x = first; x <= last; ++x) {
            // a = 0 gives the sample back as it was.
            const uint32_t value = (uint32_t(samples[x]) * (255u - a[x]) + uint32_t(c[x]) + 127u) / 255u;
            samples[x] = uint8_t(std::min(value, 255u));
        }
    }
    const int blocksWide = width / 2;
    for (int y = 0; y < rect.height() / 2; ++y) {
        const int first = firstBlock[size_t(y)], last = lastBlock[size_t(y)];
        if (last < first) continue;
        const ptrdiff_t row = ptrdiff_t(rect.top() / 2 + y);
        uint8_t* cb = planes[1] + row * linesize[1] + rect.left() / 2;
        uint8_t* cr = planes[2] + row * linesize[2] + rect.left() / 2;
        const size_t at = size_t(y) * size_t(blocksWide);
        const uint16_t* n = keep.data() + at;
        const int32_t* b = blue.data() + at;
        const int32_t* r = red.data() + at;
        // With two of a block's four pixels opaque blue, n is 510 and the blue sum 122400: a Cb
        // sample of 100 becomes (51000 + 122400 + 510) / 1020 = 170, midway between 100 and 240.
        for (int x = first; x <= last; ++x) {
            // A block without alpha (n = 1020, sums 0) gives its samples back as they were.
            const int64_t u = (int64_t(cb[x]) * n[x] + b[x] + 510) / 1020;
            const int64_t v = (int64_t(cr[x]) * n[x] + r[x] + 510) / 1020;
            cb[x] = uint8_t(std::clamp<int64_t>(u, 0, 255));
            cr[x] = uint8_t(std::clamp<int64_t>(v, 0, 255));
        }
    }
}
