/*
 * Makes short video files with FFmpeg and reads them back, so that a test can compare what it put
 * in with what a player would see. Writing goes through a Writer, which owns the output and its
 * encoders, and through Drain, which moves finished packets from an encoder to the muxer. Tracks,
 * side data and tags have to be set before the header is written, and each encoder is flushed
 * before the trailer. The copying function passes packets on without encoding them and needs the
 * metadata class, so a define can leave it out. The reader decodes the pictures as stored and
 * reports their rotation separately.
 */
#include "support/TestClip.h"

#if !defined(TESSARO_TEST_CLIP_WITHOUT_METADATA)
#include "imaging/KwAVMetadata.h"
#endif

#include <QtCore/QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QtGui/QTransform>

#include <cmath>

#include <cstring>

namespace {

// Owns all that an output needs, so that an early return at any step releases what exists by then.
// The members start as null, which the FFmpeg release functions accept. The two streams belong to
// the format context and go with it.
struct Writer
{
    AVFormatContext* format = nullptr;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Writer()
    {
        avcodec_free_context(&videoCodec);
        avcodec_free_context(&audioCodec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        // Freeing the context does not close its file, so the file is closed first. It is still
        // null when a step before avio_open failed.
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Returns false in every case, so that callers can fail in one statement. A code adds FFmpeg's own
// text after a colon: "header" with a code becomes "header: " and the reason, without one it stays
// "header". A null error drops the message.
bool Fail(std::string* error, const char* what, int code = 0)
{
    if (error) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {0};
        if (code) av_strerror(code, text, sizeof(text));
        *error = std::string(what) + (code ? std::string(": ") + text : std::string());
    }
    return false;
}

// Sends one frame and writes out every packet that is ready by then, which may be none, as
// encoders can hold frames back. A null frame starts the flush; after it the encoder takes no more
// frames.
bool Drain(Writer& w, AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0) return false;
    while (true) {
        const int result = avcodec_receive_packet(codec, w.packet);
        // EAGAIN means that the encoder wants another frame, EOF that the flush is complete; both
        // are the normal end here.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return false;
        // The encoder counts in its own time base, but the muxer may have chosen another one for
        // the stream when it wrote the header. With 1/10 and 1/10240, time 3 becomes 3072.
        av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one can
        // receive the next output.
        if (av_interleaved_write_frame(w.format, w.packet) < 0) return false;
    }
}

} // namespace

// Encodes all pictures first and then all sound; the interleaving writer puts the packets of both
// tracks in order of time. The container follows from the file extension, and an extension unknown
// to FFmpeg fails at the first step.
bool MakeTestClip(const QString& path, const TestClipOptions& options, std::string* error)
{
    // This holds for the whole process, not just for this clip: FFmpeg prints errors only from
    // here on.
    av_log_set_level(AV_LOG_ERROR);
    Writer w;
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_alloc_output_context2(&w.format, nullptr, nullptr, name.constData());
    if (result < 0 || !w.format) return Fail(error, "output", result);
    bool quickTimeKeys = false;
    for (const auto& [key, value] : options.tags) {
        av_dict_set(&w.format->metadata, key.c_str(), value.c_str(), 0);
        // One key with a full stop is enough to switch the muxer option below on for the whole
        // file.
        if (key.find('.') != std::string::npos) quickTimeKeys = true;
    }
    w.format->flags |= AVFMT_FLAG_BITEXACT; // no encoder tag of the muxer's own

    if (options.video) {
        const AVCodec* codec = options.videoEncoder.empty()
                                   ? avcodec_find_encoder(AV_CODEC_ID_MPEG4)
                                   : avcodec_find_encoder_by_name(options.videoEncoder.c_str());
        if (!codec) return Fail(error, "no such video encoder");
        w.videoStream = avformat_new_stream(w.format, nullptr);
        w.videoCodec = avcodec_alloc_context3(codec);
        w.videoCodec->width = options.width;
        w.videoCodec->height = options.height;
        // One tick is one frame, so the frame number serves as its time: at 10 frames a second,
        // frame 3 is shown at 0.3 s.
        w.videoCodec->time_base = AVRational{1, options.fps};
        w.videoCodec->framerate = AVRational{options.fps, 1};
        w.videoCodec->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame comes at least every five frames, so even a clip of ten frames has one after
        // the start.
        w.videoCodec->gop_size = 5;
        w.videoCodec->flags |= AV_CODEC_FLAG_BITEXACT;
        // Such containers keep the codec's setup data in their header instead of in the packets.
        // The encoder has to know this before it is opened.
        if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.videoCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((result = avcodec_open2(w.videoCodec, codec, nullptr)) < 0)
            return Fail(error, "video codec", result);
        // Copied only after opening, because opening the encoder fills in the setup data that the
        // header needs.
        avcodec_parameters_from_context(w.videoStream->codecpar, w.videoCodec);
        w.videoStream->time_base = w.videoCodec->time_base;
        w.videoStream->avg_frame_rate = w.videoCodec->framerate;
        const int* t = options.transform;
        // The identity leaves the side data out altogether, so that a clip without any display
        // matrix can be tested too.
        if (t[0] != 1 || t[1] != 0 || t[2] != 0 || t[3] != 1) {
            uint8_t* data =
                av_stream_new_side_data(w.videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
            if (!data) return Fail(error, "display matrix");
            // a b u / c d v / x y w, in 16.16 fixed point (w in 2.30)
            const int32_t matrix[9] = {t[0] * 65536, t[1] * 65536, 0, t[2] * 65536, t[3] * 65536, 0, 0, 0,
                                       1 << 30};
            // The portrait transform (0, 1, -1, 0) gives 0, 65536, 0, -65536 and then zeros up to
            // the last value. ReadTestClip reports it as a clockwise rotation of 90.
            std::memcpy(data, matrix, sizeof(matrix));
        }
    }
    if (options.audio) {
        const AVCodec* codec =
            !options.audioEncoder.empty()
                ? avcodec_find_encoder_by_name(options.audioEncoder.c_str())
                : avcodec_find_encoder(options.pcmAudio ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC);
        if (!codec) return Fail(error, "no audio encoder");
        // The encoder's own rate and sample format where it takes only some (Opus: 48 kHz).
        int rate = 44100;
        // No list means that the encoder names no limits, and 44100 stays. Otherwise the first
        // listed rate applies unless 44100 is in the list, which ends with a zero.
        if (codec->supported_samplerates) {
            rate = codec->supported_samplerates[0];
            for (const int* r = codec->supported_samplerates; *r; ++r)
                if (*r == 44100) rate = 44100;
        }
        AVSampleFormat sampleFormat = options.pcmAudio ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
        // Planar float wins wherever the encoder lists it, otherwise its first format is used. An
        // encoder that lists only 16-bit samples therefore gets those, whatever was chosen above.
        if (codec->sample_fmts) {
            sampleFormat = codec->sample_fmts[0];
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == AV_SAMPLE_FMT_FLTP) sampleFormat = AV_SAMPLE_FMT_FLTP;
        }
        w.audioStream = avformat_new_stream(w.format, nullptr);
        w.audioCodec = avcodec_alloc_context3(codec);
        w.audioCodec->sample_rate = rate;
        w.audioCodec->sample_fmt = sampleFormat;
        // One tick is one sample, which lets the loop below count time in samples.
        w.audioCodec->time_base = AVRational{1, rate};
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&w.audioCodec->ch_layout, &stereo);
        w.audioCodec->flags |= AV_CODEC_FLAG_BITEXACT;
        if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.audioCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((result = avcodec_open2(w.audioCodec, codec, nullptr)) < 0)
            return Fail(error, "audio codec", result);
        avcodec_parameters_from_context(w.audioStream->codecpar, w.audioCodec);
        w.audioStream->time_base = w.audioCodec->time_base;
    }

    // This creates the file, so a failure in the setup above leaves nothing new on disk.
    if ((result = avio_open(&w.format->pb, name.constData(), AVIO_FLAG_WRITE)) < 0)
        return Fail(error, "open", result);
    AVDictionary* muxerOptions = nullptr;
    // Without this flag the MP4 and MOV muxer writes only the tags it knows and drops keys of
    // other names.
    if (quickTimeKeys) av_dict_set(&muxerOptions, "movflags", "use_metadata_tags", 0);
    result = avformat_write_header(w.format, &muxerOptions);
    // Options that the muxer did not use are left in the dictionary after the call, so it is freed
    // on success and failure alike.
    av_dict_free(&muxerOptions);
    if (result < 0) return Fail(error, "header", result);

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (w.videoCodec) {
        for (int i = 0; i < options.frames; i++) {
            // The encoder may still hold the previous picture, so each frame gets a buffer of its
            // own. The unref also clears format, size and time, which is why they are set again in
            // every pass.
            av_frame_unref(w.frame);
            w.frame->format = w.videoCodec->pix_fmt;
            w.frame->width = w.videoCodec->width;
            w.frame->height = w.videoCodec->height;
            if (av_frame_get_buffer(w.frame, 0) < 0) return Fail(error, "video frame");
            if (!options.picture.isNull()) {
                // The picture is stretched to the clip's size without keeping its proportions.
                // RGB32 pixels lie in memory as blue, green, red and a filler byte on
                // little-endian machines, which matches the BGRA given to the converter.
                const QImage rgb = options.picture.scaled(options.width, options.height)
                                       .convertToFormat(QImage::Format_RGB32);
                SwsContext* toYuv =
                    sws_getContext(rgb.width(), rgb.height(), AV_PIX_FMT_BGRA, rgb.width(), rgb.height(),
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (!toYuv) return Fail(error, "picture conversion");
                const uint8_t* const source[4] = {rgb.constBits(), nullptr, nullptr, nullptr};
                const int stride[4] = {int(rgb.bytesPerLine()), 0, 0, 0};
                sws_scale(toYuv, source, stride, 0, rgb.height(), w.frame->data, w.frame->linesize);
                sws_freeContext(toYuv);
                w.frame->pts = i;
                if (!Drain(w, w.videoCodec, w.videoStream, w.frame)) return Fail(error, "video encoding");
                continue;
            }
            for (int plane = 0; plane < 3; plane++) {
                // An odd height has a last chroma row of its own.
                const int rows = plane ? (w.frame->height + 1) / 2 : w.frame->height;
                // Chroma 128 is neutral, so the picture is grey. Brightness grows by 1 a row and
                // 20 a frame, so neighbouring frames differ: frame 2, row 5 has 45, and frame 12,
                // row 20 wraps from 260 to 4.
                for (int y = 0; y < rows; y++)
                    std::memset(w.frame->data[plane] + y * w.frame->linesize[plane],
                                plane ? 128 : (i * 20 + y) & 255, size_t(w.frame->linesize[plane]));
            }
            w.frame->pts = i;
            if (!Drain(w, w.videoCodec, w.videoStream, w.frame)) return Fail(error, "video encoding");
        }
        // The encoder may still hold frames; without the flush the clip would lack its last
        // pictures.
        if (!Drain(w, w.videoCodec, w.videoStream, nullptr)) return Fail(error, "video flush");
    }
    if (w.audioCodec) {
        // Encoders such as AAC prescribe the samples per frame; PCM reports 0 and takes any
        // number.
        const int frameSize = w.audioCodec->frame_size > 0 ? w.audioCodec->frame_size : 1024;
        const int rate = w.audioCodec->sample_rate;
        // The added frame makes the sound outlast the pictures: 10 pictures at 10 a second are
        // 44100 samples, 43 whole frames of 1024, so 44 are written with 45056 samples. Even the
        // shortest clip gets one frame.
        const int count = rate * options.frames / options.fps / frameSize + 1;
        for (int i = 0; i < count; i++) {
            av_frame_unref(w.frame);
            w.frame->format = w.audioCodec->sample_fmt;
            w.frame->nb_samples = frameSize;
            w.frame->sample_rate = rate;
            av_channel_layout_copy(&w.frame->ch_layout, &w.audioCodec->ch_layout);
            if (av_frame_get_buffer(w.frame, 0) < 0) return Fail(error, "audio frame");
            // The 2 is the channel count and has to agree with the stereo layout set on the
            // encoder.
            av_samples_set_silence(w.frame->data, 0, frameSize, 2, w.audioCodec->sample_fmt);
            w.frame->pts = int64_t(i) * frameSize;
            if (!Drain(w, w.audioCodec, w.audioStream, w.frame)) return Fail(error, "audio encoding");
        }
        if (!Drain(w, w.audioCodec, w.audioStream, nullptr)) return Fail(error, "audio flush");
    }
    // The trailer completes the file, in MP4 with the index of all packets, so it has to follow
    // both flushes.
    if ((result = av_write_trailer(w.format)) < 0) return Fail(error, "trailer", result);
    return true;
}

#if !defined(TESSARO_TEST_CLIP_WITHOUT_METADATA)
// Makes one output stream for each input stream in the same order, so a packet's stream index
// holds on both sides and is never translated.
bool CopyWithMetadata(const QString& source, const QString& target, const KwAVMetadata& metadata,
                      std::string* error)
{
    AVFormatContext* input = nullptr;
    const QByteArray inName = QFile::encodeName(source);
    int result = avformat_open_input(&input, inName.constData(), nullptr, nullptr);
    if (result < 0) return Fail(error, "input", result);
    Writer w;
    // Set up only after the input has opened, as a failed open frees its context itself. From here
    // on every return closes it.
    struct InputCloser
    {
        AVFormatContext** input;
        ~InputCloser() { avformat_close_input(input); }
    } closer{&input};
    if ((result = avformat_find_stream_info(input, nullptr)) < 0) return Fail(error, "stream info", result);

    const QByteArray outName = QFile::encodeName(target);
    result = avformat_alloc_output_context2(&w.format, nullptr, nullptr, outName.constData());
    if (result < 0 || !w.format) return Fail(error, "output", result);
    for (unsigned i = 0; i < input->nb_streams; i++) {
        const AVStream* in = input->streams[i];
        AVStream* out = avformat_new_stream(w.format, nullptr);
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        // The tag belongs to the source's container and may be invalid in the target's; zero lets
        // the muxer choose its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        size_t size = 0;
        // The matrix is carried over so that the copy is shown the same way up as its source.
        if (const uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            uint8_t* copy = av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, size);
            if (copy) std::memcpy(copy, matrix, size);
        }
    }
    AVDictionary* muxerOptions = nullptr;
    // Comes before the header, which takes both the tags in the context and the options filled in
    // here.
    metadata.ApplyToMuxer(w.format, &muxerOptions);
    // The Writer does not own the dictionary, so this early return has to free it.
    if ((result = avio_open(&w.format->pb, outName.constData(), AVIO_FLAG_WRITE)) < 0)
        return av_dict_free(&muxerOptions), Fail(error, "open", result);
    result = avformat_write_header(w.format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0) return Fail(error, "header", result);
    w.packet = av_packet_alloc();
    while (av_read_frame(input, w.packet) >= 0) {
        const AVStream* in = input->streams[w.packet->stream_index];
        AVStream* out = w.format->streams[w.packet->stream_index];
        av_packet_rescale_ts(w.packet, in->time_base, out->time_base);
        // The byte position refers to the source file and means nothing in the new one; -1 marks
        // it as unknown.
        w.packet->pos = -1;
        if ((result = av_interleaved_write_frame(w.format, w.packet)) < 0) return Fail(error, "copy", result);
    }
    if ((result = av_write_trailer(w.format)) < 0) return Fail(error, "trailer", result);
    return true;
}
#endif

// Clears the result first, so nothing of an earlier file remains in it. A file without a video
// track succeeds with no frames; its duration, tags and sound are filled in by then.
bool ReadTestClip(const QString& path, TestClipInfo* info, std::string* error)
{
    *info = TestClipInfo{};
    AVFormatContext* input = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_open_input(&input, name.constData(), nullptr, nullptr);
    if (result < 0) return Fail(error, "input", result);
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The converter writes whole blocks past a line's end: into a frame of FFmpeg's own allocation.
    AVFrame* bgra = av_frame_alloc();
    SwsContext* sws = nullptr;
    // Holds the addresses of the variables, not their values, because the decoder and the
    // converter are created later and the converter may be replaced on the way. Those still null
    // at an early return do no harm.
    struct Closer
    {
        AVFormatContext** input;
        AVCodecContext** decoder;
        AVPacket** packet;
        AVFrame** frame;
        AVFrame** bgra;
        SwsContext** sws;
        ~Closer()
        {
            sws_freeContext(*sws);
            av_frame_free(frame);
            av_frame_free(bgra);
            av_packet_free(packet);
            avcodec_free_context(decoder);
            avformat_close_input(input);
        }
    } closer{&input, &decoder, &packet, &frame, &bgra, &sws};
    if ((result = avformat_find_stream_info(input, nullptr)) < 0) return Fail(error, "stream info", result);
    // FFmpeg counts the duration in microseconds, so 1000000 becomes 1.0. An unknown duration is
    // negative and leaves 0.
    if (input->duration > 0) info->duration = double(input->duration) / AV_TIME_BASE;
    // Handing the last entry back in makes the search go on after it, and null ends the loop. Of a
    // repeated key the later value stays.
    for (const AVDictionaryEntry* tag = nullptr;
         (tag = av_dict_get(input->metadata, "", tag, AV_DICT_IGNORE_SUFFIX));)
        info->tags[tag->key] = tag->value;
    const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioIndex >= 0) {
        info->audioCodec = avcodec_get_name(input->streams[audioIndex]->codecpar->codec_id);
        info->audioSampleRate = input->streams[audioIndex]->codecpar->sample_rate;
    }
    if (videoIndex < 0) return true;
    AVStream* stream = input->streams[videoIndex];
    info->videoCodec = avcodec_get_name(stream->codecpar->codec_id);
    size_t size = 0;
    if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        info->hasDisplayMatrix = true;
        // FFmpeg gives the angle counterclockwise, hence the minus. It is rounded to quarter turns
        // and brought into 0 to 270: -90 becomes 90, while 90 becomes -90 and then 270, as the
        // remainder keeps its sign.
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        int clockwise = int(std::lround(-angle / 90.0)) * 90 % 360;
        info->rotation = clockwise < 0 ? clockwise + 360 : clockwise;
    }
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if ((result = avcodec_open2(decoder, codec, nullptr)) < 0) return Fail(error, "decoder", result);
    // Takes every frame the decoder has ready and appends it as an image. Having none ready is no
    // failure; false means that a picture could not be converted.
    auto take = [&]() -> bool {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            QImage image(frame->width, frame->height, QImage::Format_RGB32);
            // Keeps the converter while size and pixel format stay the same and replaces it when a
            // frame differs.
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr);
            if (!sws) return false;
            av_frame_unref(bgra);
            bgra->format = AV_PIX_FMT_BGRA;
            bgra->width = frame->width;
            bgra->height = frame->height;
            if (av_frame_get_buffer(bgra, 0) < 0) return false;
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, bgra->data, bgra->linesize);
            // Copied line by line because the two line lengths can differ: a line of 64 pixels has
            // 256 bytes, and the frame may pad it further.
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(image.scanLine(y), bgra->data[0] + y * bgra->linesize[0],
                            size_t(image.width()) * 4);
            info->frames.push_back(image);
            av_frame_unref(frame);
        }
        return true;
    };
    while (av_read_frame(input, packet) >= 0) {
        const bool ours = packet->stream_index == videoIndex;
        // The decoder is emptied after each packet, so it has room for the next one. Packets of
        // other tracks are only released.
        if (ours) avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        if (ours && !take()) return Fail(error, "conversion");
    }
    // A null packet makes the decoder give out the frames it held back for reordering; without it
    // the last ones could be missing.
    avcodec_send_packet(decoder, nullptr);
    if (!take()) return Fail(error, "conversion");
    return true;
}

QImage UprightFrame(const QImage& frame, int rotation)
{
    if (rotation % 360 == 0) return frame;
    QTransform turn;
    // With y pointing down, a positive angle turns clockwise, as the reader reports it. At 90 a
    // frame of 64 by 48 becomes 48 by 64.
    turn.rotate(rotation);
    return frame.transformed(turn);
}
