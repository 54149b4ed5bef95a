/*
 * Re-encodes a video as H.264 while callbacks or a constant picture change its frames, and carries
 * the audio along by copying it or turning it into AAC. Run takes one Transcode through OpenInput,
 * OpenOutput, Loop and Finish in that order. The encoders and the container's header wait for the
 * first decoded frame, so audio read before it is held back. A frame goes one of four ways:
 * prepared, overlay, region or whole frame. Errors travel as a Failure exception, and the output
 * is built under a temporary name that Finish renames to the target.
 */
#include "KwVideoTranscoder.h"

#include "KwVideoOverlay.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtGui/QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace {

// Audio packets held while the first video frame is decoded (the header needs its size).
constexpr size_t kMaxHeldPackets = 4096;
// Re-encoded audio is resampled to this rate, and its timestamps count samples in units of 1/44100
// second.
constexpr int kAacRate = 44100;
constexpr int kAacBitRate = 64000;

// Texts that reach the caller in Result::error; Fail may add FFmpeg's own description in brackets.
const char* const kNoVideoTrack = "Failed to access movie's video track (no video track found).";
const char* const kReaderFailed = "Failed to start reading a movie (can't add an output object).";
const char* const kWriterFailed = "Failed to start writing a movie file.";
const char* const kWriterSettings = "Failed to start writing a movie file (bad movie writter settings).";
const char* const kStartWriting = "Failed to start writing a video track.";
const char* const kReadFrame = "Failed to read video frame data (empty buffer and invalid status').";
const char* const kDamaged = "Failed to read video frame data (the video is damaged).";
const char* const kWriteFrame = "Failed to write a watermarked video frame.";
const char* const kFrameMemory = "Failed to create a video frame image (most likely we're out of memory).";
const char* const kReadAudio = "Failed to read the video's audio.";
const char* const kWriteAudio = "Failed to write the video's audio.";
const char* const kAudioReader = "Failed to init an audio track reader.";
const char* const kAudioWriter = "Failed to init audio writer object (can't add input).";
const char* const kStalled = "Video export stopped making progress. Try exporting the video again.";
const char* const kFinish = "Failed to finish writing the video.";
const char* const kTooLarge = "The video's frames are too large to export.";
const char* const kPrepareFrame = "Failed to prepare a video frame image (most likely we're out of memory).";

// Thrown from any depth of a run and caught in Run. An empty text stands for a cancelled run, so a
// real failure must carry some text.
struct Failure
{
    QString text;
};

// True when audio of the codec is copied into the container as it is; otherwise it is re-encoded as AAC.
bool ContainerCarriesAudio(const AVOutputFormat* container, AVCodecID codec)
{
    // The query answers 1 for yes, 0 for no and a negative value when the muxer cannot tell; not
    // knowing counts as no, and the audio is re-encoded.
    if (!container || avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) != 1) return false;
    // The QuickTime and MPEG-4 family takes Vorbis (under an identifier no standard gives it), and Opus
    // and FLAC in MPEG-4 files, which few of those files' players play: such audio is re-encoded.
    for (const char* name : {"mov", "mp4", "ipod", "3gp", "3g2", "psp", "ismv", "f4v"})
        if (std::strcmp(container->name, name) == 0)
            return codec != AV_CODEC_ID_VORBIS && codec != AV_CODEC_ID_OPUS && codec != AV_CODEC_ID_FLAC;
    // Other containers keep whatever the query accepted, so Opus going into Matroska is copied.
    return true;
}

// Everything one run holds; released (and the temporary file removed) whatever the way out.
struct Transcode
{
    // A reference, not a copy: the caller's options must outlive the run.
    const KwVideoTranscoder::Options& options;
    KwVideoTranscoder::Result result;

    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVCodecContext* videoDecoder = nullptr;
    AVCodecContext* videoEncoder = nullptr;
    AVCodecContext* audioDecoder = nullptr;
    AVCodecContext* audioEncoder = nullptr;
    SwsContext* toBgra = nullptr;
    SwsContext* fromBgra = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* outPacket = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* encoded = nullptr;
    AVFrame* regionYuv = nullptr;
    AVFrame* bgraFrame = nullptr;     // the memory of image
    AVFrame* preparedFrame = nullptr; // the memory of prepared
    AVFrame* audioFrame = nullptr;
    AVFrame* audioOut = nullptr;
    // Clones of audio packets read before the header was written, in reading order. They are owned
    // here until WriteHeader takes them out; the destructor frees what is left.
    std::deque<AVPacket*> held;

    AVStream* videoIn = nullptr;
    AVStream* audioIn = nullptr;
    AVStream* videoOut = nullptr;
    AVStream* audioOut_ = nullptr;
    // Decided in OpenAudio. When false, the audio decoder, encoder and fifo exist and packets pass
    // through them; when true, those pointers stay null.
    bool copyAudio = false;
    // Until this is set, Loop puts audio packets into held, because the muxer accepts no packet
    // before its header.
    bool headerWritten = false;

    QImage image;                // the pixels the callback draws into
    QImage turned;               // prepared frames: the decoded frame upright
    QImage prepared;             // prepared frames: the output frame
    QSize preparedSize;          // prepared frames: the encoder's size; empty: frames as stored
    QImage drawnOver;            // their values before it drew
    std::optional<QRect> region; // set: only this part of each frame is drawn into
    // These two flags make the region and overlay callbacks one-time questions, even when the
    // answer was that there is nothing.
    bool regionAsked = false;
    bool overlayAsked = false;
    // A picture composed into every frame in the frames' own format (set when the caller gave one and
    // the frames allow it); the frame it is composed into when the decoder still holds the decoded one.
    std::optional<KwVideoOverlay> overlay;
    // A later frame of another pixel format does not match this and goes the region or whole-frame
    // way instead.
    int overlayFormat = AV_PIX_FMT_NONE;
    AVFrame* composed = nullptr;
    int rotation = 0;
    int colourSpace = SWS_CS_ITU601;
    int fullRange = 0;
    int frameWidth = 0, frameHeight = 0; // decoded size of the first frame
    // Timestamp of the last frame sent, in the source stream's time base; Send keeps the sequence
    // strictly rising with it.
    int64_t lastPts = AV_NOPTS_VALUE;
    // Timestamp of the next AAC frame in samples. It is seeded by the first decoded audio frame
    // and from then on advances by the samples sent.
    int64_t audioNextPts = AV_NOPTS_VALUE;
    // Seconds; 0 when the container does not tell, and then no progress is reported.
    double duration = 0;
    // Time at which the source's own clock starts. It is subtracted before comparing with the stop
    // time or the duration, both of which count from zero.
    double startSeconds = 0;
    // Set once a stream has reached the stop time; Loop ends early when the streams in use are
    // finished.
    bool videoDone = false;
    bool audioDone = false;

    QString tempPath;
    // Once true, the temporary name no longer exists and the destructor leaves the file system
    // alone.
    bool renamed = false;

    QElapsedTimer sinceProgress; // restarted whenever something was read or written
    QElapsedTimer sinceReport;
    double limitSeconds = 30;
    bool stalled = false;

    explicit Transcode(const KwVideoTranscoder::Options& o) : options(o)
    {
        // Zero or a negative limit falls back to 30 seconds.
        limitSeconds = o.stallLimitSeconds > 0 ? o.stallLimitSeconds : 30;
        // The timer must run before the first FFmpeg call, since Interrupt reads its elapsed time
        // during that call.
        sinceProgress.start();
    }

    // Also runs for a half-built object: these FFmpeg release functions accept pointers that are
    // still null, so a run that failed early needs no path of its own.
    ~Transcode()
    {
        for (AVPacket* p : held) av_packet_free(&p);
        avcodec_free_context(&videoDecoder);
        avcodec_free_context(&videoEncoder);
        avcodec_free_context(&audioDecoder);
        avcodec_free_context(&audioEncoder);
        sws_freeContext(toBgra);
        sws_freeContext(fromBgra);
        swr_free(&resampler);
        if (fifo) av_audio_fifo_free(fifo);
        av_packet_free(&packet);
        av_packet_free(&outPacket);
        av_frame_free(&decoded);
        av_frame_free(&encoded);
        av_frame_free(&regionYuv);
        av_frame_free(&bgraFrame);
        av_frame_free(&preparedFrame);
        av_frame_free(&composed);
        av_frame_free(&audioFrame);
        av_frame_free(&audioOut);
        avformat_close_input(&input);
        // The file is closed before its context is freed. After a completed Finish, pb is already
        // null, because avio_closep clears it, and is not closed twice.
        if (output) {
            if (output->pb) avio_closep(&output->pb);
            avformat_free_context(output);
        }
        // This comes after the close above, and does nothing once the file carries its final name.
        if (!renamed && !tempPath.isEmpty()) QFile::remove(tempPath);
    }

    // Without a callback a run cannot be cancelled.
    bool Cancelled() const { return options.isCancelled && options.isCancelled(); }

    // FFmpeg calls this while it waits for input or output, and a nonzero answer makes the blocked
    // call return with an error. The stall is recorded in a flag because that error alone does not
    // say why the call ended; Fail reads the flag. Static, with the run as the opaque pointer,
    // since FFmpeg takes a plain C function.
    static int Interrupt(void* opaque)
    {
        auto* run = static_cast<Transcode*>(opaque);
        if (run->Cancelled()) return 1;
        if (run->sinceProgress.elapsed() > qint64(run->limitSeconds * 1000)) {
            run->stalled = true;
            return 1;
        }
        return 0;
    }

    // The failure for an FFmpeg error: the cancel or stall behind an interrupted call, else the text.
    [[noreturn]] void Fail(const char* text, int code = 0)
    {
        if (Cancelled()) throw Failure{};
        if (stalled) throw Failure{QString::fromLatin1(kStalled)};
        QString message = QString::fromLatin1(text);
        // A system error behind FFmpeg's (a full disk while writing) is kept as its number.
        if (code < 0 && code > -4096) result.systemError = -code;
        // The exit code says no more than that Interrupt stopped the call, so it adds no detail.
        // Other codes do: a full disk appends "(No space left on device)" to the text.
        if (code < 0 && code != AVERROR_EXIT) {
            char detail[AV_ERROR_MAX_STRING_SIZE] = {0};
            av_strerror(code, detail, sizeof(detail));
            message += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail));
        }
        throw Failure{message};
    }

    // The same two tests as Interrupt, for the time spent outside FFmpeg's input and output, such
    // as decoding or the caller's drawing. Loop runs it before each packet it reads.
    void CheckCancel()
    {
        if (Cancelled()) throw Failure{};
        if (sinceProgress.elapsed() > qint64(limitSeconds * 1000)) {
            stalled = true;
            throw Failure{QString::fromLatin1(kStalled)};
        }
    }

    // The limit counts from the last progress, not from the start: an export of two hours does not
    // stall as long as no single gap exceeds limitSeconds.
    void Progressed() { sinceProgress.restart(); }

    // Opens the source, chooses its streams and readies the video decoder. sourceUnreadable is set
    // only where the file itself cannot be opened or probed; a missing video track or decoder is
    // reported without it.
    void OpenInput()
    {
        const QByteArray name = QFile::encodeName(options.sourcePath);
        struct stat info = {};
        // Only regular files: a pipe or a device would block or never end.
        if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            result.sourceUnreadable = true;
            Fail("The video file could not be opened.");
        }
        // Allocated by hand so that the interrupt callback is in place while the file is being
        // opened.
        input = avformat_alloc_context();
        if (!input) Fail(kFrameMemory);
        input->interrupt_callback = {&Transcode::Interrupt, this};
        // On failure this call frees the context and sets input to null, so the destructor has
        // nothing left to close.
        int code = avformat_open_input(&input, name.constData(), nullptr, nullptr);
        if (code < 0) {
            result.sourceUnreadable = true;
            Fail("The video file could not be opened.", code);
        }
        if ((code = avformat_find_stream_info(input, nullptr)) < 0) {
            result.sourceUnreadable = true;
            Fail("The video file could not be opened.", code);
        }
        // The container's duration is in microseconds: 12500000 becomes 12.5 seconds.
        if (input->duration > 0) duration = double(input->duration) / AV_TIME_BASE;
        if (input->start_time != AV_NOPTS_VALUE) startSeconds = double(input->start_time) / AV_TIME_BASE;

        const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex < 0) Fail(kNoVideoTrack);
        videoIn = input->streams[videoIndex];
        // Passing the video's index makes FFmpeg prefer audio that belongs to the same programme.
        // A negative answer leaves audioIn null, and the output then has no audio stream.
        const int audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
        if (audioIndex >= 0) audioIn = input->streams[audioIndex];
        // Streams that are not used, such as subtitles or a second audio track, are marked so that
        // the demuxer can drop their packets.
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (input->streams[i] != videoIn && input->streams[i] != audioIn)
                input->streams[i]->discard = AVDISCARD_ALL;

        // A display matrix is nine 32-bit integers; a shorter block is not read and rotation stays
        // 0.
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(videoIn, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t))
            rotation = KwVideoTranscoder::RotationOf(reinterpret_cast<const int32_t*>(matrix));

        const AVCodec* codec = avcodec_find_decoder(videoIn->codecpar->codec_id);
        if (!codec) Fail(kReaderFailed);
        videoDecoder = avcodec_alloc_context3(codec);
        if (!videoDecoder || avcodec_parameters_to_context(videoDecoder, videoIn->codecpar) < 0)
            Fail(kReaderFailed);
        videoDecoder->thread_count = 0; // as many as the machine has
        videoDecoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        // Tells the decoder the unit of the packets' timestamps, which it needs for its
        // best-effort times.
        videoDecoder->pkt_timebase = videoIn->time_base;
        // With this limit the decoder refuses an oversized picture before allocating it; Begin
        // checks the size of the first frame again.
        AVDictionary* decoderOptions = nullptr;
        av_dict_set_int(&decoderOptions, "max_pixels", options.maxFramePixels, 0);
        code = avcodec_open2(videoDecoder, codec, &decoderOptions);
        // Freed before the check, because Fail throws and would skip it.
        av_dict_free(&decoderOptions);
        if (code < 0) Fail(kReaderFailed, code);
        packet = av_packet_alloc();
        outPacket = av_packet_alloc();
        decoded = av_frame_alloc();
        if (!packet || !outPacket || !decoded) Fail(kFrameMemory);
        Progressed();
    }

    // Chooses the container and opens the temporary file. Nothing is written until WriteHeader, as
    // the streams are not known yet.
    void OpenOutput()
    {
        const QFileInfo target(options.outputPath);
        const QByteArray finalName = QFile::encodeName(target.fileName());
        // The container follows from the output name's suffix; a suffix FFmpeg does not know gives
        // QuickTime.
        if (avformat_alloc_output_context2(&output, nullptr, nullptr, finalName.constData()) < 0 || !output) {
            if (avformat_alloc_output_context2(&output, nullptr, "mov", nullptr) < 0 || !output)
                Fail(kWriterFailed);
        }
        // clip.mov becomes something like .clip.1a2b3c4d.part.mov. The file lies in the target's
        // own folder so that the final rename stays within one file system, and the random part
        // keeps two exports to the same target apart.
        const QString suffix = target.suffix().isEmpty() ? QString() : QStringLiteral(".") + target.suffix();
        tempPath = target.dir().filePath(
            QStringLiteral(".%1.%2.part%3")
                .arg(target.completeBaseName(), QUuid::createUuid().toString(QUuid::Id128).left(8), suffix));
        output->interrupt_callback = {&Transcode::Interrupt, this};
        const QByteArray tempName = QFile::encodeName(tempPath);
        // The interrupt callback is handed over here too, so that a write blocked on a slow disk
        // can be stopped as well as a read.
        const int code = avio_open2(&output->pb, tempName.constData(), AVIO_FLAG_WRITE,
                                    &output->interrupt_callback, nullptr);
        if (code < 0) Fail(kWriterFailed, code);
        if (!options.applyMetadata) output->flags |= AVFMT_FLAG_BITEXACT; // not even the muxer's own tag
    }

    // The size of the first frame, and what the caller makes of it.
    void Begin(const AVFrame& first)
    {
        frameWidth = first.width;
        frameHeight = first.height;
        // Below two pixels nothing would remain after rounding down to even sides for 4:2:0.
        if (frameWidth < 2 || frameHeight < 2) Fail(kReadFrame);
        // The product is taken in double, as two int sides could overflow an int.
        if (double(frameWidth) * frameHeight > double(options.maxFramePixels)) Fail(kTooLarge);
        if (!options.begin) return;
        // The caller sees the picture as a viewer does: a stored 1920 × 1080 frame with rotation
        // 90 is announced as 1080 × 1920.
        const bool sideways = rotation == 90 || rotation == 270;
        const QSize upright = sideways ? QSize(frameHeight, frameWidth) : QSize(frameWidth, frameHeight);
        QSize asked;
        QString error;
        if (!options.begin(upright, &asked, &error))
            throw Failure{error.isEmpty() ? QString::fromLatin1(kWriteFrame) : error};
        // preparedSize stays empty here, which sends the frames through the overlay, region or
        // whole-frame ways.
        if (asked.isEmpty() || !options.prepare) return;
        // Odd sides lose one pixel: 1081 × 721 becomes 1080 × 720.
        preparedSize = QSize(asked.width() & ~1, asked.height() & ~1);
        if (preparedSize.width() < 2 || preparedSize.height() < 2) Fail(kPrepareFrame);
        if (double(preparedSize.width()) * preparedSize.height() > double(options.maxFramePixels))
            Fail(kTooLarge);
    }

    // Needs the first frame for its size and colour tags, and Begin before it for preparedSize. It
    // also settles fullRange and colourSpace, which the conversions and AskOverlay rely on later.
    void OpenVideoEncoder(const AVFrame& first)
    {
        const bool prepares = !preparedSize.isEmpty();
        const int width = prepares ? preparedSize.width() : frameWidth & ~1;
        const int height = prepares ? preparedSize.height() : frameHeight & ~1;
        // libx264 is preferred; without it any H.264 encoder of this FFmpeg build serves. The
        // profile option further down is set only for libx264.
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) Fail(kWriterSettings);
        videoEncoder = avcodec_alloc_context3(codec);
        if (!videoEncoder) Fail(kFrameMemory);
        videoEncoder->width = width;
        videoEncoder->height = height;
        videoEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // Sharing the source's time base lets Send pass on the decoder's timestamps without
        // rescaling.
        videoEncoder->time_base = videoIn->time_base;
        AVRational rate = av_guess_frame_rate(input, videoIn, nullptr);
        // An unknown rate leaves the field unset; the frames' own timestamps still carry the
        // timing.
        if (rate.num > 0 && rate.den > 0) videoEncoder->framerate = rate;
        // Prepared frames have square pixels.
        if (!prepares) videoEncoder->sample_aspect_ratio = first.sample_aspect_ratio;
        // The colour tags of the source: the frames keep its matrix and range.
        videoEncoder->color_range =
            first.color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        videoEncoder->colorspace = first.colorspace;
        videoEncoder->color_primaries = first.color_primaries;
        videoEncoder->color_trc = first.color_trc;
        fullRange = first.color_range == AVCOL_RANGE_JPEG || first.format == AV_PIX_FMT_YUVJ420P;
        // BT.470BG and SMPTE 170M tags share one matrix. A frame with no listed tag is judged by
        // size: 1280 × 720 counts as BT.709, 720 × 576 as BT.601.
        switch (first.colorspace) {
        case AVCOL_SPC_BT709: colourSpace = SWS_CS_ITU709; break;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: colourSpace = SWS_CS_ITU601; break;
        case AVCOL_SPC_SMPTE240M: colourSpace = SWS_CS_SMPTE240M; break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: colourSpace = SWS_CS_BT2020; break;
        default: colourSpace = frameHeight >= 720 || frameWidth >= 1280 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        }
        // A prepared frame of another size must not be guessed anew by a player: it is tagged with the
        // matrix its pixels were converted with.
        if (prepares && first.colorspace == AVCOL_SPC_UNSPECIFIED)
            videoEncoder->colorspace = colourSpace == SWS_CS_ITU709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        videoEncoder->thread_count = 0;
        // Containers such as MP4 keep the codec's parameter sets in their header, so the encoder
        // must deliver them apart from the packets.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) videoEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* encoderOptions = nullptr;
        if (std::strcmp(codec->name, "libx264") == 0) av_dict_set(&encoderOptions, "profile", "high", 0);
        const int code = avcodec_open2(videoEncoder, codec, &encoderOptions);
        av_dict_free(&encoderOptions);
        if (code < 0) Fail(kWriterSettings, code);

        videoOut = avformat_new_stream(output, nullptr);
        // Copied only after the encoder is open, because opening it produces the parameter sets
        // that the header needs.
        if (!videoOut || avcodec_parameters_from_context(videoOut->codecpar, videoEncoder) < 0)
            Fail(kWriterSettings);
        // This is a wish: the muxer may choose another time base when the header is written, and
        // Encode rescales to whatever it chose.
        videoOut->time_base = videoEncoder->time_base;
        videoOut->avg_frame_rate = videoEncoder->framerate;
        size_t size = 0;
        // Prepared frames are upright already.
        if (const uint8_t* matrix =
                prepares ? nullptr : av_stream_get_side_data(videoIn, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            // The copied matrix belongs to the output stream. It lets players turn the frames,
            // which are encoded in their stored orientation.
            uint8_t* copy = av_stream_new_side_data(videoOut, AV_PKT_DATA_DISPLAYMATRIX, size);
            if (!copy) Fail(kFrameMemory);
            std::memcpy(copy, matrix, size);
        }
        // Only the frame structure; ToEncoder allocates the pixels when one of the converting ways
        // first needs them.
        encoded = av_frame_alloc();
        if (!encoded) Fail(kFrameMemory);
    }

    // Adds the audio stream, which has to happen before WriteHeader. Compressed audio is copied
    // when the container carries its codec; otherwise a decoder, an AAC encoder and the fifo
    // between them are set up.
    void OpenAudio()
    {
        if (!audioIn) return;
        const AVCodecID id = audioIn->codecpar->codec_id;
        copyAudio = ContainerCarriesAudio(output->oformat, id);
        audioOut_ = avformat_new_stream(output, nullptr);
        if (!audioOut_) Fail(kAudioWriter);
        if (copyAudio) {
            if (avcodec_parameters_copy(audioOut_->codecpar, audioIn->codecpar) < 0) Fail(kAudioWriter);
            // The source container's tag may mean nothing in the new one; zero lets the muxer pick
            // its own.
            audioOut_->codecpar->codec_tag = 0;
            audioOut_->time_base = audioIn->time_base;
            result.audioCopied = true;
            return;
        }
        const AVCodec* decoder = avcodec_find_decoder(id);
        if (!decoder) Fail(kAudioReader);
        audioDecoder = avcodec_alloc_context3(decoder);
        if (!audioDecoder || avcodec_parameters_to_context(audioDecoder, audioIn->codecpar) < 0)
            Fail(kAudioReader);
        audioDecoder->pkt_timebase = audioIn->time_base;
        if (avcodec_open2(audioDecoder, decoder, nullptr) < 0) Fail(kAudioReader);

        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder) Fail(kAudioWriter);
        audioEncoder = avcodec_alloc_context3(encoder);
        if (!audioEncoder) Fail(kAudioWriter);
        audioEncoder->sample_rate = kAacRate;
        audioEncoder->bit_rate = kAacBitRate;
        // Planar float is what FFmpeg's AAC encoder takes. The resampler's output, the fifo and
        // audioOut use the same format.
        audioEncoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audioEncoder->time_base = AVRational{1, kAacRate};
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&audioEncoder->ch_layout, &stereo);
        if (output->oformat->flags & AVFMT_GLOBALHEADER) audioEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audioEncoder, encoder, nullptr) < 0) Fail(kAudioWriter);
        if (avcodec_parameters_from_context(audioOut_->codecpar, audioEncoder) < 0) Fail(kAudioWriter);
        audioOut_->time_base = audioEncoder->time_base;
        // Room for one second to begin with; the fifo grows by itself when more is written.
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, kAacRate);
        audioFrame = av_frame_alloc();
        audioOut = av_frame_alloc();
        if (!fifo || !audioFrame || !audioOut) Fail(kFrameMemory);
        result.audioEncoded = true;
    }

    // Both streams must have been added by now, since a muxer takes no new ones after its header.
    // The audio held back so far is then handled in reading order, ahead of any packet read later.
    void WriteHeader()
    {
        AVDictionary* muxerOptions = nullptr;
        if (options.applyMetadata) options.applyMetadata(output, &muxerOptions);
        const int code = avformat_write_header(output, &muxerOptions);
        // The muxer leaves options it did not recognise in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(&muxerOptions);
        if (code < 0) Fail(kStartWriting, code);
        headerWritten = true;
        Progressed();
        while (!held.empty()) {
            AVPacket* p = held.front();
            held.pop_front();
            HandleAudioPacket(p);
            av_packet_free(&p);
        }
    }

    // A stop time of 0 means no limit, and a packet without a timestamp is never past it. With
    // startSeconds 1 and a stop at 5, pts 540000 in units of 1/90000 is 6 - 1 = 5 seconds and
    // counts as past.
    bool PastStop(int64_t pts, AVRational base) const
    {
        return options.stopAtSeconds > 0 && pts != AV_NOPTS_VALUE &&
               pts * av_q2d(base) - startSeconds >= options.stopAtSeconds;
    }

    // Copies or re-encodes one packet, either fresh from Loop or replayed by WriteHeader. The
    // caller keeps the packet structure and releases it.
    void HandleAudioPacket(AVPacket* p)
    {
        // Unlike video, where the frame at the stop is still encoded, the audio packet at the stop
        // is left out.
        if (PastStop(p->pts, audioIn->time_base)) {
            audioDone = true;
            return;
        }
        if (copyAudio) {
            av_packet_rescale_ts(p, audioIn->time_base, audioOut_->time_base);
            p->stream_index = audioOut_->index;
            // The byte position in the source has no meaning in the new file; -1 marks it as
            // unknown.
            p->pos = -1;
            // The muxer takes over the packet's data and leaves p blank, so the caller's later
            // unref does no harm.
            const int code = av_interleaved_write_frame(output, p);
            if (code < 0) Fail(kWriteAudio, code);
            Progressed();
            return;
        }
        int code = avcodec_send_packet(audioDecoder, p);
        if (code < 0 && code != AVERROR(EAGAIN)) Fail(kReadAudio, code);
        // Emptying the decoder after each packet makes room for the next one.
        DrainAudioDecoder();
    }

    void DrainAudioDecoder()
    {
        // A packet may yield several frames or none; EAGAIN means that the decoder wants more
        // input first.
        for (;;) {
            const int code = avcodec_receive_frame(audioDecoder, audioFrame);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
            if (code < 0) Fail(kReadAudio, code);
            ResampleIntoFifo(audioFrame);
            av_frame_unref(audioFrame);
            EncodeAudioFromFifo(false);
        }
    }

    // Turns a decoded frame into stereo float at kAacRate and appends it to the fifo. A null frame
    // fetches the samples still inside the resampler; that is allowed only once the resampler
    // exists, which Finish checks.
    void ResampleIntoFifo(const AVFrame* frame)
    {
        // Built from the first decoded frame, whose layout, format and rate are what the decoder
        // really delivers.
        if (!resampler) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout layout = {};
            if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) Fail(kFrameMemory);
            const int made =
                swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLTP, kAacRate, &layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&layout);
            if (made < 0 || swr_init(resampler) < 0) Fail(kAudioReader);
            // Keeps the audio's offset against the video: a first pts of 48000 in units of 1/48000
            // becomes 44100, still one second.
            if (frame->pts != AV_NOPTS_VALUE)
                audioNextPts = av_rescale_q(frame->pts, audioIn->time_base, AVRational{1, kAacRate});
        }
        // An upper bound that includes samples kept back from earlier calls; the conversion may
        // make fewer.
        const int capacity = swr_get_out_samples(resampler, frame ? frame->nb_samples : 0);
        if (capacity <= 0) return;
        uint8_t** planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, 2, capacity, AV_SAMPLE_FMT_FLTP, 0) < 0)
            Fail(kFrameMemory);
        const int made =
            swr_convert(resampler, planes, capacity, frame ? (const uint8_t**)frame->extended_data : nullptr,
                        frame ? frame->nb_samples : 0);
        const int stored = made > 0 ? av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), made) : 0;
        // planes[0] owns the sample memory and planes the pointer array, so there are two
        // releases. Both come before the checks, because Fail throws.
        av_freep(&planes[0]);
        av_freep(&planes);
        if (made < 0) Fail(kReadAudio, made);
        if (stored < made) Fail(kFrameMemory);
    }

    // The AAC encoder wants frames of one fixed size, and only the last may be shorter. With 2500
    // samples waiting and a size of 1024, two frames go out and 452 samples stay until more arrive
    // or flush is set.
    void EncodeAudioFromFifo(bool flush)
    {
        // A size of 0 means that the encoder accepts any length; 1024 is used then.
        const int frameSize = audioEncoder->frame_size > 0 ? audioEncoder->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo));
            // The encoder may still refer to the previous samples, so each frame gets a buffer of
            // its own.
            av_frame_unref(audioOut);
            audioOut->nb_samples = count;
            audioOut->format = AV_SAMPLE_FMT_FLTP;
            audioOut->sample_rate = kAacRate;
            av_channel_layout_copy(&audioOut->ch_layout, &audioEncoder->ch_layout);
            if (av_frame_get_buffer(audioOut, 0) < 0) Fail(kFrameMemory);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioOut->data), count) < count)
                Fail(kReadAudio);
            // No timestamp was seen on the first audio frame, so the sound starts at zero.
            if (audioNextPts == AV_NOPTS_VALUE) audioNextPts = 0;
            audioOut->pts = audioNextPts;
            audioNextPts += count;
            SendAudio(audioOut);
        }
    }

    void SendAudio(const AVFrame* frame) { Encode(audioEncoder, audioOut_, frame, kWriteAudio); }

    // Sends the frame (null: the end) to the encoder and writes every packet it has ready.
    void Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame, const char* failure)
    {
        // AVERROR_EOF means that the encoder has already been told of the end, which is no
        // failure.
        int code = avcodec_send_frame(encoder, frame);
        if (code < 0 && code != AVERROR_EOF) Fail(failure, code);
        for (;;) {
            code = avcodec_receive_packet(encoder, outPacket);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
            if (code < 0) Fail(failure, code);
            // Packets leave the encoder in its time base and must enter the muxer in the stream's,
            // which may differ since the header was written.
            av_packet_rescale_ts(outPacket, encoder->time_base, stream->time_base);
            outPacket->stream_index = stream->index;
            // The muxer buffers packets to order the streams by time. It takes over the data and
            // leaves outPacket blank for the next round.
            if ((code = av_interleaved_write_frame(output, outPacket)) < 0) Fail(failure, code);
            Progressed();
        }
    }

    // Sends one decoded frame along its way. A prepared size rules out the overlay and region, and
    // an overlay rules out the region and the frame callback for the frames that fit it.
    void HandleVideoFrame(AVFrame* frame)
    {
        // The decoder can still hold frames when the stop is reached; they are dropped here.
        if (videoDone) return;
        // The order matters: Begin sets the prepared size that the encoder needs, and both output
        // streams have to exist before the header.
        if (!videoEncoder) {
            Begin(*frame);
            OpenVideoEncoder(*frame);
            OpenAudio();
            WriteHeader();
        }
        // FFmpeg's estimate of the display time, which can exist even when the frame's own pts is
        // missing.
        int64_t pts = frame->best_effort_timestamp;
        // The count of frames sent so far serves as the zero-based index of this one.
        if (options.beforeFrame) options.beforeFrame(result.frames);
        if (!preparedSize.isEmpty()) {
            DrawPrepared(frame);
            Send(encoded, pts);
            return;
        }
        if (!overlayAsked) {
            overlayAsked = true;
            AskOverlay(*frame);
        }
        // A frame whose size or format changed in mid-stream does not fit the prepared picture and
        // falls through to the ways below.
        if (overlay && frame->format == overlayFormat && frame->width == frameWidth &&
            frame->height == frameHeight) {
            Send(ComposeOverlay(frame), pts);
            return;
        }
        if (!regionAsked) {
            regionAsked = true;
            if (options.region) region = options.region(QSize(frameWidth, frameHeight), rotation);
            if (region) {
                // Whole chroma samples: even corners.
                const QRect bounds(0, 0, frameWidth & ~1, frameHeight & ~1);
                QRect r = region->intersected(bounds);
                if (!r.isEmpty()) {
                    // Grown outwards to whole 2 × 2 blocks and cut at the frame: columns 5 to 8
                    // become 4 to 9.
                    const int left = r.left() & ~1, top = r.top() & ~1;
                    const int right = std::min((r.right() + 2) & ~1, bounds.width());
                    const int bottom = std::min((r.bottom() + 2) & ~1, bounds.height());
                    r = QRect(left, top, right - left, bottom - top);
                    image = FrameImage(r.size(), bgraFrame);
                    if (image.isNull()) Fail(kFrameMemory);
                }
                // The grown rectangle replaces the caller's. An empty one stays set, so that
                // frames go to the encoder without any drawing.
                region = r;
            }
        }
        // Only frames like the first can be changed in place; others are converted and scaled as a
        // whole.
        const bool inPlace = region && frame->format == AV_PIX_FMT_YUV420P && frame->width == frameWidth &&
                             frame->height == frameHeight;
        if (inPlace)
            DrawIntoRegion(frame);
        else
            DrawIntoWholeFrame(frame);
        Send(inPlace ? frame : encoded, pts);
    }

    // Encodes the frame at the source's time; the first frame at or after the stop time is the last.
    void Send(AVFrame* sent, int64_t pts)
    {
        // H.264 encoding needs strictly rising timestamps. A missing one becomes the last plus 1,
        // or 0 at the start, and a repeated one is moved on: 3000 after 3000 is sent as 3001.
        if (pts == AV_NOPTS_VALUE) pts = lastPts == AV_NOPTS_VALUE ? 0 : lastPts + 1;
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) pts = lastPts + 1;
        lastPts = pts;
        sent->pts = pts;
        // A decoded frame still carries the picture type it had in the source, which the encoder
        // would take as an order to use the same type.
        sent->pict_type = AV_PICTURE_TYPE_NONE;
        SendVideo(sent);
        result.frames++;
        Report(pts * av_q2d(videoIn->time_base) - startSeconds);
        // Checked after sending, so the frame that reaches the stop time is part of the output.
        if (PastStop(pts, videoIn->time_base)) videoDone = true;
    }

    // Both conversions use the frames' own colour matrix and range (an untagged HD frame is BT.709), so a
    // watermark's colours come out as drawn and untouched pixels go back as they came.
    void MatchColours(SwsContext* context, bool toRgb)
    {
        const int* coefficients = sws_getCoefficients(colourSpace);
        // The BGRA side is always full range (1) and the video side has the source's range, so the
        // two flags swap with the direction. Brightness 0 and 1 << 16, which is 1.0 in fixed
        // point, leave the picture unadjusted. This has to follow each fetch of a cached context,
        // which may be a new one with default colours.
        sws_setColorspaceDetails(context, coefficients, toRgb ? fullRange : 1, coefficients,
                                 toRgb ? 1 : fullRange, 0, 1 << 16, 1 << 16);
    }

    // The frame as stored, through BGRA, to the encoder's frame (other sizes are scaled to the first).
    void DrawIntoWholeFrame(const AVFrame* frame)
    {
        // The whole image is offered to the callback, so its origin within the frame is (0, 0).
        ToBgra(frame);
        Draw(QPoint(0, 0));
        ToEncoder(image);
    }

    // The frame upright through the caller's preparation into the output frame, to the encoder's frame.
    void DrawPrepared(const AVFrame* frame)
    {
        ToBgra(frame);
        const QImage* upright = &image;
        // Without rotation the converted image is handed over directly and no copy is made.
        if (rotation) {
            turned = image.transformed(QTransform().rotate(rotation));
            if (!turned.isNull() && turned.format() != image.format()) turned.convertTo(image.format());
            if (turned.isNull()) Fail(kFrameMemory);
            upright = &turned;
        }
        // Allocated once and reused, so the previous output is still in it when the callback is
        // called; the callback has to cover the whole picture.
        if (prepared.size() != preparedSize) {
            prepared = FrameImage(preparedSize, preparedFrame);
            if (prepared.isNull()) Fail(kPrepareFrame);
        }
        QString error;
        if (!options.prepare(*upright, prepared, &error))
            throw Failure{error.isEmpty() ? QString::fromLatin1(kPrepareFrame) : error};
        ToEncoder(prepared);
    }

    // A premultiplied ARGB32 image over the BGRA picture of a frame that FFmpeg allocates itself, with
    // the line alignment and the padding its converters need: they read and write whole blocks past a
    // line's end and past the last line. The frame keeps the memory; the image only points at it.
    static QImage FrameImage(QSize size, AVFrame*& frame)
    {
        // The structure is reused, but the unref below releases its old pixels: an image made over
        // the same frame earlier must not be read afterwards.
        if (!frame) frame = av_frame_alloc();
        if (!frame) return QImage();
        av_frame_unref(frame);
        // BGRA in byte order is Qt's ARGB32 on a little-endian machine.
        frame->format = AV_PIX_FMT_BGRA;
        frame->width = size.width();
        frame->height = size.height();
        if (av_frame_get_buffer(frame, 0) < 0) return QImage();
        return QImage(frame->data[0], size.width(), size.height(), frame->linesize[0],
                      QImage::Format_ARGB32_Premultiplied);
    }

    // The decoded frame into image (BGRA, the first frame's size).
    void ToBgra(const AVFrame* frame)
    {
        if (image.size() != QSize(frameWidth, frameHeight)) {
            image = FrameImage(QSize(frameWidth, frameHeight), bgraFrame);
            if (image.isNull()) Fail(kFrameMemory);
        }
        // The context is reused while size and format stay the same and replaced when they change.
        // A later frame of another size is scaled to the first frame's size here.
        toBgra = sws_getCachedContext(toBgra, frame->width, frame->height, AVPixelFormat(frame->format),
                                      frameWidth, frameHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
        if (!toBgra) Fail(kFrameMemory);
        MatchColours(toBgra, true);
        // bits() copies the pixels into memory of Qt's own if another QImage shares them, and the
        // converter's padding would be lost; nothing should keep a copy of image between frames.
        uint8_t* const bgra[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int bgraStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(toBgra, frame->data, frame->linesize, 0, frame->height, bgra, bgraStride);
    }

    // BGRA pixels (at least the encoder's size) into the encoder's frame.
    void ToEncoder(const QImage& pixels)
    {
        // The encoder may still refer to the last buffer. It is then replaced rather than
        // overwritten; the first call finds no buffer at all and allocates one too.
        if (av_frame_is_writable(encoded) == 0 || !encoded->data[0]) {
            av_frame_unref(encoded);
            encoded->format = videoEncoder->pix_fmt;
            encoded->width = videoEncoder->width;
            encoded->height = videoEncoder->height;
            if (av_frame_get_buffer(encoded, 0) < 0) Fail(kFrameMemory);
        }
        // Source and target both have the encoder's even size, so the last column or row of an odd
        // image is not read.
        fromBgra = sws_getCachedContext(fromBgra, videoEncoder->width, videoEncoder->height, AV_PIX_FMT_BGRA,
                                        videoEncoder->width, videoEncoder->height, videoEncoder->pix_fmt,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!fromBgra) Fail(kFrameMemory);
        MatchColours(fromBgra, false);
        const uint8_t* const source[4] = {pixels.constBits(), nullptr, nullptr, nullptr};
        const int stride[4] = {int(pixels.bytesPerLine()), 0, 0, 0};
        sws_scale(fromBgra, source, stride, 0, videoEncoder->height, encoded->data, encoded->linesize);
    }

    // The caller's constant picture, when it has one and the frames are the encoder's own 8-bit 4:2:0.
    void AskOverlay(const AVFrame& first)
    {
        // The encoder takes 8-bit 4:2:0 tagged with the source's range: the frames go to it as they are.
        if (!options.overlay || first.format != AV_PIX_FMT_YUV420P) return;
        QPoint origin;
        // A null picture leaves overlay unset, and the region callback is asked instead.
        const QImage picture = options.overlay(QSize(frameWidth, frameHeight), rotation, &origin);
        if (picture.isNull()) return;
        // Follows the matrix that OpenVideoEncoder settled on, so the picture's colours are
        // computed as the conversion through BGRA would do it; BT.709 needs no case of its own.
        KwVideoOverlay::Matrix matrix = KwVideoOverlay::Matrix::Bt709;
        switch (colourSpace) {
        case SWS_CS_ITU601: matrix = KwVideoOverlay::Matrix::Bt601; break;
        case SWS_CS_SMPTE240M: matrix = KwVideoOverlay::Matrix::Smpte240m; break;
        case SWS_CS_BT2020: matrix = KwVideoOverlay::Matrix::Bt2020; break;
        default: break;
        }
        overlay.emplace();
        // A picture with nothing visible leaves every frame as decoded.
        (void)overlay->Prepare(picture, origin, QSize(frameWidth, frameHeight), matrix, fullRange != 0);
        // Set even when nothing of the picture is visible: such frames still take the overlay way
        // and skip the drawing callbacks.
        overlayFormat = first.format;
    }

    // The decoded frame with the picture composed into it: the frame itself when nothing shows or the
    // decoder no longer needs it, else a copy in a frame of this run's own, reused from frame to frame.
    AVFrame* ComposeOverlay(AVFrame* frame)
    {
        // Only the size fields shrink. The pixels and line lengths stay as they are, so nothing is
        // moved.
        frame->width = videoEncoder->width; // an odd last line or column is left out
        frame->height = videoEncoder->height;
        if (overlay->GetRect().isEmpty()) return frame;
        AVFrame* target = frame;
        // A decoder keeps reference frames for predicting later ones; drawing into such a buffer
        // would smear the picture into the frames that follow.
        if (!av_frame_is_writable(frame)) {
            if (!composed) composed = av_frame_alloc();
            if (!composed) Fail(kFrameMemory);
            // The encoder has let go of the last one (it copies what it is sent); otherwise a new buffer.
            if (!composed->buf[0] || !av_frame_is_writable(composed) || composed->width != frame->width ||
                composed->height != frame->height || composed->format != frame->format) {
                av_frame_unref(composed);
                composed->format = frame->format;
                composed->width = frame->width;
                composed->height = frame->height;
                if (av_frame_get_buffer(composed, 0) < 0) Fail(kFrameMemory);
            }
            // The properties carry the colour tags and times along with the pixels.
            if (av_frame_copy(composed, frame) < 0 || av_frame_copy_props(composed, frame) < 0)
                Fail(kFrameMemory);
            target = composed;
        }
        overlay->Compose(target->data, target->linesize);
        return target;
    }

    // Only the part the callback draws into goes through BGRA; the rest of the decoded frame goes to the
    // encoder as it is (a copy when the decoder still holds it).
    void DrawIntoRegion(AVFrame* frame)
    {
        frame->width = videoEncoder->width; // an odd last line or column is left out
        frame->height = videoEncoder->height;
        if (region->isEmpty()) return;
        // Makes a copy if the decoder still refers to the buffer. The plane pointers below must be
        // taken afterwards, as the frame may have new memory by then.
        if (av_frame_make_writable(frame) < 0) Fail(kFrameMemory);
        const QRect r = *region;
        uint8_t* planes[4] = {frame->data[0] + r.y() * frame->linesize[0] + r.x(),
                              frame->data[1] + (r.y() / 2) * frame->linesize[1] + r.x() / 2,
                              frame->data[2] + (r.y() / 2) * frame->linesize[2] + r.x() / 2, nullptr};
        toBgra = sws_getCachedContext(toBgra, r.width(), r.height(), AV_PIX_FMT_YUV420P, r.width(),
                                      r.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        fromBgra =
            sws_getCachedContext(fromBgra, r.width(), r.height(), AV_PIX_FMT_BGRA, r.width(), r.height(),
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!toBgra || !fromBgra) Fail(kFrameMemory);
        MatchColours(toBgra, true);
        MatchColours(fromBgra, false);
        uint8_t* const bgra[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int bgraStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(toBgra, planes, frame->linesize, 0, r.height(), bgra, bgraStride);
        // Keeps the pixels as they were before the callback, to find out later which ones it
        // touched.
        if (drawnOver.size() != image.size()) drawnOver = QImage(image.size(), image.format());
        if (drawnOver.isNull()) Fail(kFrameMemory);
        // Line by line: the two images' lines are of different lengths.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(drawnOver.scanLine(y), image.constScanLine(y), size_t(image.width()) * 4);
        // The callback gets the region's pixels together with their corner in the stored frame, so
        // it can shift its drawing to match.
        Draw(r.topLeft());
        // The converter writes whole blocks, past the width it is given: it writes into a frame of its
        // own. Only the 2 x 2 blocks the callback changed are copied into the decoded frame; the others
        // stay exactly as decoded (a round trip through RGB would clip saturated colours).
        if (!regionYuv) {
            regionYuv = av_frame_alloc();
            if (!regionYuv) Fail(kFrameMemory);
            regionYuv->format = AV_PIX_FMT_YUV420P;
            regionYuv->width = r.width();
            regionYuv->height = r.height();
            if (av_frame_get_buffer(regionYuv, 0) < 0) Fail(kFrameMemory);
        }
        sws_scale(fromBgra, bgra, bgraStride, 0, r.height(), regionYuv->data, regionYuv->linesize);
        // Two lines at a time, since one Cb and one Cr sample cover a 2 × 2 block. The region's
        // sides are even, so line y + 1 and column x + 1 exist.
        for (int y = 0; y < r.height(); y += 2) {
            const auto* now0 = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            const auto* now1 = reinterpret_cast<const uint32_t*>(image.constScanLine(y + 1));
            const auto* was0 = reinterpret_cast<const uint32_t*>(drawnOver.constScanLine(y));
            const auto* was1 = reinterpret_cast<const uint32_t*>(drawnOver.constScanLine(y + 1));
            uint8_t* luma0 = planes[0] + y * frame->linesize[0];
            uint8_t* luma1 = luma0 + frame->linesize[0];
            uint8_t* blue = planes[1] + (y / 2) * frame->linesize[1];
            uint8_t* red = planes[2] + (y / 2) * frame->linesize[2];
            const uint8_t* newLuma0 = regionYuv->data[0] + y * regionYuv->linesize[0];
            const uint8_t* newLuma1 = newLuma0 + regionYuv->linesize[0];
            const uint8_t* newBlue = regionYuv->data[1] + (y / 2) * regionYuv->linesize[1];
            const uint8_t* newRed = regionYuv->data[2] + (y / 2) * regionYuv->linesize[2];
            for (int x = 0; x < r.width(); x += 2) {
                // One changed pixel is enough to replace the whole block: its four pixels share
                // the chroma samples, which change with any of them.
                if (now0[x] == was0[x] && now0[x + 1] == was0[x + 1] && now1[x] == was1[x] &&
                    now1[x + 1] == was1[x + 1])
                    continue;
                luma0[x] = newLuma0[x];
                luma0[x + 1] = newLuma0[x + 1];
                luma1[x] = newLuma1[x];
                luma1[x + 1] = newLuma1[x + 1];
                blue[x / 2] = newBlue[x / 2];
                red[x / 2] = newRed[x / 2];
            }
        }
    }

    // Without a callback the pixels go on as they were converted. The rotation is passed along
    // because they are in stored, not upright, orientation; an answer of false ends the run with
    // the callback's text.
    void Draw(QPoint origin)
    {
        if (!options.frame) return;
        QString error;
        if (!options.frame(image, origin, rotation, &error))
            throw Failure{error.isEmpty() ? QString::fromLatin1(kWriteFrame) : error};
    }

    // A null frame tells the encoder that the video has ended, and its delayed packets are
    // written.
    void SendVideo(const AVFrame* frame) { Encode(videoEncoder, videoOut, frame, kWriteFrame); }

    // Takes the time from the start of the video. A sent frame counts as progress for the stall
    // limit even when nobody listens.
    void Report(double seconds)
    {
        Progressed();
        if (!options.progress || duration <= 0) return;
        // At most about four reports a second.
        if (sinceReport.isValid() && sinceReport.elapsed() < 250) return;
        sinceReport.start();
        // Three seconds of twelve give 0.25; the clamp covers timestamps before the start or past
        // the stated duration.
        options.progress(std::clamp(seconds / duration, 0.0, 1.0));
    }

    // Called after each packet and once more at the end. Reordering and threads delay frames, so a
    // packet may release none or several.
    void DrainVideoDecoder()
    {
        for (;;) {
            const int code = avcodec_receive_frame(videoDecoder, decoded);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
            if (code < 0) Fail(kDamaged, code);
            HandleVideoFrame(decoded);
            av_frame_unref(decoded);
        }
    }

    // Reads packets until the file ends or the streams in use have passed the stop time. The first
    // decoded frame opens the encoders and writes the header in the middle of this loop.
    void Loop()
    {
        for (;;) {
            CheckCancel();
            const int code = av_read_frame(input, packet);
            if (code == AVERROR_EOF) break;
            if (code < 0) Fail(kReadFrame, code);
            Progressed();
            // After the stop, video packets fall through to the last branch and are dropped
            // undecoded.
            if (packet->stream_index == videoIn->index && !videoDone) {
                const int sent = avcodec_send_packet(videoDecoder, packet);
                av_packet_unref(packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) Fail(kDamaged, sent);
                DrainVideoDecoder();
            } else if (audioIn && packet->stream_index == audioIn->index) {
                if (!headerWritten) {
                    if (held.size() >= kMaxHeldPackets) Fail(kReadFrame); // audio but never a frame
                    // A clone refers to the same data, so it stays valid when packet is released
                    // for the next read.
                    AVPacket* copy = av_packet_clone(packet);
                    if (!copy) Fail(kFrameMemory);
                    held.push_back(copy);
                } else {
                    HandleAudioPacket(packet);
                }
                av_packet_unref(packet);
            } else {
                av_packet_unref(packet);
            }
            // With the video finished, reading goes on only until the audio reaches the stop as
            // well, so that the sound is not cut short where the file stores it later than the
            // picture.
            if (videoDone && (!audioIn || audioDone || !headerWritten)) break;
        }
        if (!videoDone) {
            // An empty packet makes the decoder give out the frames it was still holding back.
            avcodec_send_packet(videoDecoder, nullptr);
            DrainVideoDecoder();
        }
        if (!videoEncoder) Fail(kReadFrame); // not one frame could be decoded
    }

    // Order matters: both encoders are emptied, then the trailer is written, the file closed and
    // finally renamed. A failure before the rename leaves the target as it was.
    void Finish()
    {
        if (options.finalizing) options.finalizing();
        CheckCancel();
        // The encoder holds frames back for reordering and looking ahead; their packets come out
        // now.
        SendVideo(nullptr);
        // Null when there is no audio or it was copied. Otherwise the rest moves on stage by
        // stage: from the resampler into the fifo, from the fifo as a last short frame, then out
        // of the encoder.
        if (audioEncoder) {
            // Missing when no audio frame was ever decoded; there is nothing to fetch then.
            if (resampler) {
                ResampleIntoFifo(nullptr);
                EncodeAudioFromFifo(true);
            }
            SendAudio(nullptr);
        }
        Progressed(); // the finish has its own limit from here
        int code = av_write_trailer(output);
        if (code < 0) Fail(kFinish, code);
        // Closing writes out what is still buffered, so a full disk may show only here. Its result
        // is therefore checked before the rename.
        code = avio_closep(&output->pb);
        if (code < 0) Fail(kFinish, code);
        // The last chance to cancel: after the rename an earlier file of that name is gone.
        CheckCancel();
        const QByteArray from = QFile::encodeName(tempPath);
        const QByteArray to = QFile::encodeName(options.outputPath);
        // On a POSIX system this replaces an existing file in one step, so other programs see
        // either the old video or the complete new one.
        if (std::rename(from.constData(), to.constData()) != 0) Fail(kFinish);
        renamed = true;
    }
};

} // namespace

// Gives the clockwise turn to show a frame upright as 0, 90, 180 or 270; no matrix means 0.
int KwVideoTranscoder::RotationOf(const int32_t* displayMatrix)
{
    if (!displayMatrix) return 0;
    const double angle = av_display_rotation_get(displayMatrix); // counter-clockwise degrees
    // A matrix that cannot be resolved into an angle counts as no rotation.
    if (std::isnan(angle)) return 0;
    // Rounded to the nearest quarter turn with the sign reversed: -90 gives 90, while 90 gives -90
    // and, after the correction below, 270.
    int clockwise = int(std::lround(-angle / 90.0)) * 90 % 360;
    if (clockwise < 0) clockwise += 360;
    return clockwise;
}

KwVideoTranscoder::Result KwVideoTranscoder::Run(const Options& options)
{
    // Lives on the stack, so leaving this function by any way releases the run and removes an
    // unfinished temporary file.
    Transcode run(options);
    try {
        run.OpenInput();
        run.OpenOutput();
        run.Loop();
        run.Finish();
        run.result.outcome = Outcome::Success;
    } catch (const Failure& failure) {
        // Cancelled is told apart from failed by the empty text alone, and the error is left unset
        // for it.
        if (failure.text.isEmpty()) {
            run.result.outcome = Outcome::Cancelled;
        } else {
            run.result.outcome = Outcome::Failure;
            run.result.error = failure.text;
        }
    }
    // Copied out before run is destroyed. After a failure it still tells how many frames were sent
    // and which system error was seen.
    return run.result;
}
