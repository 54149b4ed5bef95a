#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <cstdint>
#include <vector>

// A picture composed over every frame of a video in the frames' own format, 8-bit Y'CbCr 4:2:0 (three
// planes), without a round trip through RGB: the premultiplied ARGB32 picture is turned into the frames'
// colour values once (with their matrix and range), and each frame then takes only the picture's
// rectangle, in integer arithmetic. Source-over, as on RGB: with a the picture's alpha (0..255), a luma
// sample becomes (sample × (255 − a) + 255 × the picture's own premultiplied luma) / 255, rounded; a chroma
// sample the same over its 2 × 2 block, with the block's four alphas summed. Samples under a = 0 (and
// chroma blocks whose four alphas are 0) are left exactly as decoded.
class KwVideoOverlay
{
public:
    // The colour matrices of Y'CbCr video.
    enum class Matrix
    {
        Bt601,
        Bt709,
        Smpte240m,
        Bt2020,
    };

    // Takes the picture (premultiplied ARGB32, as stored: the frames' own orientation) whose top-left
    // corner lies at origin in frames of frameSize. The part inside the frame, grown to whole 2 × 2
    // blocks, is kept; false when nothing of it is visible (then Compose does nothing).
    bool Prepare(const QImage& picture, QPoint origin, QSize frameSize, Matrix matrix, bool fullRange);
    // Composes the picture into a frame's three planes (Y, Cb, Cr; chroma at half width and height).
    void Compose(uint8_t* const planes[3], const int linesize[3]) const;

    // The rectangle of the frame that Compose changes (even corners); empty when nothing.
    QRect GetRect() const { return rect; }

private:
    QRect rect;
    // Luma: per sample the alpha and 255 × the picture's premultiplied luma; per row the first and last
    // sample with some alpha (last < first: none).
    std::vector<uint8_t> alpha;
    std::vector<int32_t> luma;
    // Chroma: per 2 × 2 block 1020 − the sum of its alphas (1020: untouched) and 255 × the sum of the
    // picture's premultiplied Cb and Cr.
    std::vector<uint16_t> keep;
    std::vector<int32_t> blue, red;
    std::vector<int> firstX, lastX;         // luma rows
    std::vector<int> firstBlock, lastBlock; // chroma rows
};
