#pragma once

#include "KwImageDecoder.h"

#include <QtGui/QImage>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

// How far a decode on another thread has come: the rows written so far, published in steps, and the end.
// A consumer waits for the rows it needs and may use them while the decode goes on below them.
class KwRowProgress
{
public:
    // The consumer, before the decode starts: the decoder stays at most rows ahead of the rows asked
    // for (WaitFor), so that a consumer releasing the rows behind it keeps a window of the picture in
    // memory rather than all of it. 0 (the default): no limit.
    void SetLead(int rows);
    // The decoder that gives its rows in bands of this many: a lead asked for holds at least a band, so
    // that the next band is decoded while one is used. Without a lead, nothing.
    void RaiseLead(int rows);
    // The decoder: rows [0, rows) are written. Waits while the decoder is the lead ahead.
    void Publish(int rows);
    // The decoder: finished (ok: every row written).
    void Finish(bool ok);
    // Waits until rows [0, rows) are written: true; false when the decode ended without them.
    bool WaitFor(int rows);
    // Whether rows [0, rows) are written already (or the decode has ended), without waiting.
    bool Has(int rows);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int rows_ = 0;
    int wanted_ = 0;
    int lead_ = 0;
    bool finished_ = false;
};

// JPEG decoding straight through libjpeg-turbo into 32-bit pixels (QImage::Format_RGB32, which is also
// a valid opaque Format_ARGB32_Premultiplied), with reduced-size decoding by DCT scaling for thumbnails
// and the EXIF orientation read from the APP1 segment. Damaged data is refused, never shown grey:
// a file that ends before its last scan, a scan cut short by a marker and libjpeg's other corrupt-data
// warnings fail the decode at once. Forged headers are bounded: a file too small to hold the picture
// it claims fails before anything is allocated, and libjpeg's own memory is limited to what a real
// photo of the claimed size needs. Safe on any thread.
class KwJpegReader
{
public:
    struct Header
    {
        int width = 0;
        int height = 0;
        int exifOrientation = 0; // 1 to 8, 0 when the file has none
        bool isCmyk = false;     // CMYK or YCCK: not decoded here
        // The luma's sampling factors of a three-component file whose chroma is sampled 1 x 1 (2 x 2 is
        // 4:2:0, 2 x 1 is 4:2:2, 1 x 1 is 4:4:4); invalid for other files.
        QSize lumaSampling;
        // The fewest bytes a whole file of this geometry can have (0 when no bound is known, as for
        // arithmetic coding); a smaller file is damaged or forged.
        int64_t minimumFileBytes = 0;
    };

    // Reads the header (and EXIF orientation). False for bytes that are no JPEG file.
    [[nodiscard]] static bool ReadHeader(const uint8_t* bytes, size_t size, Header* header);

    // The size Decode gives for a header and minLongerSide.
    static QSize OutputSize(const Header& header, int minLongerSide);
    // The size of a picture of size once turned upright by an EXIF orientation (5 to 8 swap the sides).
    static QSize TurnedSize(QSize size, int exifOrientation);

    // Decodes the image. minLongerSide above 0 lets the decoder scale down by 1/2, 1/4 or 1/8 while the
    // longer side stays at least that many pixels. Null on any failure, a truncated file included.
    static QImage Decode(const uint8_t* bytes, size_t size, int minLongerSide = 0,
                         KwDecodeFailure* failure = nullptr);
    // The same into the rows of target, which must have OutputSize and a 32-bit format (RGB32, ARGB32
    // or ARGB32_Premultiplied; every pixel is written opaque). False on any failure; target's content
    // is then undefined.
    // progress, when given, hears of the rows as they are written and of the end (also on failure).
    // exifOrientation 2 to 8 turns the picture upright as it is decoded, in one pass into target (of
    // TurnedSize); then orientations 1 and 2 report rows as they come, 5 to 8 each band of rows of target
    // once it is decoded (a quarter turn is decoded in three bands of the stored columns, the file read
    // once for each: the first two side by side, the last once the consumer has asked for rows past the
    // first when it keeps a window), and 3 and 4 nothing before the end.
    // inputRead, when given, is told as the rows come how many bytes from the file's start the decode has
    // passed; it never reads them again (a caller that owns the bytes may give their memory back).
    [[nodiscard]] static bool DecodeInto(const uint8_t* bytes, size_t size, int minLongerSide, QImage* target,
                                         KwDecodeFailure* failure = nullptr,
                                         KwRowProgress* progress = nullptr, int exifOrientation = 1,
                                         const std::function<void(size_t)>& inputRead = {});

    // Where the EXIF thumbnail (a small JPEG picture of the photo, stored in the APP1 segment's second
    // directory) lies in the file: *offset and *length in bytes from the file's start. False when the file
    // has none or its directory points outside the segment.
    static bool FindExifThumbnail(const uint8_t* bytes, size_t size, size_t* offset, size_t* length);

    // The EXIF orientation (1 to 8) of an EXIF block ("Exif\0\0" followed by a TIFF structure); 0 when
    // it has none or the block is malformed.
    static int ParseExifOrientation(const uint8_t* exif, size_t size);
};
