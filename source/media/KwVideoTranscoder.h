#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <optional>

struct AVDictionary;
struct AVFormatContext;

// Re-encodes a video file frame by frame with FFmpeg: the first video track is decoded (threaded),
// converted to premultiplied ARGB32 (BGRA bytes), handed to a frame callback that draws into it, then
// converted back and encoded as H.264 (libx264, High profile, its default quality) into the container of
// the output file's extension. The display rotation of the source is kept on the output track; the
// frames reach the callback as stored, with the clockwise angle that shows them upright. The first audio
// track is copied when the output container takes its codec and its players play it (no Vorbis, Opus or
// FLAC in a QuickTime or MPEG-4 file), else re-encoded as AAC (64 kbit/s, 44.1 kHz, stereo).
//
// The file is written beside the output path under a hidden temporary name and renamed over the output
// only when everything succeeded: a failed or cancelled run leaves nothing at the output path. Frame
// sizes come from the decoded frames; odd sizes lose their last column or row (4:2:0 needs even sizes).
class KwVideoTranscoder
{
public:
    enum class Outcome
    {
        Success,
        Failure,
        Cancelled
    };

    struct Options
    {
        QString sourcePath;
        QString outputPath;
        // Puts the output's metadata into the muxer before its header is written; null: the output
        // carries no metadata at all.
        std::function<void(AVFormatContext* output, AVDictionary** muxerOptions)> applyMetadata;
        // Once, before the first frame, with the upright (displayed) frame size; false stops the run
        // (the callback's message, else a generic one). Setting preparedSize to a non-empty size
        // switches to prepared frames (see prepare) of that upright size.
        std::function<bool(QSize upright, QSize* preparedSize, QString* error)> begin;
        // Once, after begin, with the stored frame size and the rotation: a picture that is the same over
        // every frame (premultiplied ARGB32 as stored, its top-left corner at origin in the frame), or a
        // null image when the frames must be drawn into. When the decoded frames are 8-bit Y'CbCr 4:2:0 the
        // picture is composed straight into their planes (KwVideoOverlay: only its rectangle, no round trip
        // through RGB, untouched samples exactly as decoded) and neither region nor frame is asked; other
        // frames go through region and frame.
        std::function<QImage(QSize storedSize, int rotation, QPoint* origin)> overlay;
        // Once, after begin, with the stored frame size and the rotation: the part of every frame that the
        // frame callback draws into (empty: none), or nothing for the whole frame. Only that part is
        // converted to and from BGRA when the decoded frames allow it.
        std::function<std::optional<QRect>(QSize storedSize, int rotation)> region;
        // Each frame as stored (or the region's part of it, whose top-left corner in the frame is origin),
        // premultiplied ARGB32, drawn into in place; rotation is 0, 90, 180 or 270 (clockwise degrees that
        // show the frame upright). False stops the run.
        std::function<bool(QImage& pixels, QPoint origin, int rotation, QString* error)> frame;
        // Prepared frames: each decoded frame, turned upright (premultiplied ARGB32), and the output
        // frame of the prepared size (its width and height rounded down to even ones), which the callback
        // fills whole (created once and reused). The output track then carries no rotation. False stops
        // the run. Neither region nor frame is asked.
        std::function<bool(const QImage& upright, QImage& output, QString* error)> prepare;
        // Before each frame is composed, drawn into or prepared, with its number (0: the first).
        std::function<void(int frame)> beforeFrame;
        // Polled between packets and while the libraries block; true cancels.
        std::function<bool()> isCancelled;
        // Progress 0..1 of the source's duration, at most every 0.25 s.
        std::function<void(double fraction)> progress;
        // Called once the frames are done and the file is being finished.
        std::function<void()> finalizing;
        // The video ends with its first frame at or after this time (the audio ends there too); 0: the
        // whole video.
        double stopAtSeconds = 0;
        // A run that reads or writes nothing for this long, or whose finish takes this long, fails.
        double stallLimitSeconds = 30;
        // Largest decoded frame (pixels) accepted; bigger ones fail before memory is taken for them.
        long long maxFramePixels = 8192LL * 8192LL;
    };

    struct Result
    {
        Outcome outcome = Outcome::Failure;
        QString error;                 // the failure's text (fixed English)
        bool sourceUnreadable = false; // the source is no media file that can be opened
        int systemError = 0;           // the errno behind a failure (ENOSPC: the output's disk is full), or 0
        int frames = 0;
        bool audioCopied = false;
        bool audioEncoded = false;
    };

    // Runs the whole transcode on the calling thread.
    static Result Run(const Options& options);

    // The clockwise angle (0, 90, 180, 270) that shows frames of a track with this display matrix
    // (nine 32-bit values, FFmpeg's layout) upright; 0 without a matrix.
    static int RotationOf(const int32_t* displayMatrix);
};
