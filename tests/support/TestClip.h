#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include <map>
#include <string>
#include <utility>
#include <vector>

class KwAVMetadata;

// Short clips made with the media library's own encoders (MPEG-4 video, AAC or PCM audio), for tests.
struct TestClipOptions
{
    int width = 64;
    int height = 48;
    int frames = 10;
    int fps = 10;
    bool video = true;
    bool audio = false;
    // The audio as 16-bit PCM instead of AAC (a codec MP4 files do not take).
    bool pcmAudio = false;
    // Other encoders by FFmpeg's name ("libvpx-vp9", "libopus", "libvorbis" ...), in place of MPEG-4
    // video and of AAC or PCM audio; empty: those.
    std::string videoEncoder, audioEncoder;
    // The video track's transform (a, b, c, d); the identity writes none. (0, 1, -1, 0) is the
    // transform of a phone's portrait video.
    int transform[4] = {1, 0, 0, 1};
    // Every frame shows this picture as stored (scaled to the clip's size) instead of a grey ramp.
    QImage picture;
    // Container tags; keys with a full stop are written as QuickTime metadata keys.
    std::vector<std::pair<std::string, std::string>> tags;
};

// Writes the clip (container by the file extension); false with a message on failure.
bool MakeTestClip(const QString& path, const TestClipOptions& options, std::string* error = nullptr);

// Copies the tracks of the source into a new file that carries the metadata's items, as the video
// export does.
bool CopyWithMetadata(const QString& source, const QString& target, const KwAVMetadata& metadata,
                      std::string* error = nullptr);

// What a test sees of a video file: every frame of its first video track (as stored, RGB32), the
// clockwise angle that shows them upright, its duration and its first audio track's codec.
struct TestClipInfo
{
    std::vector<QImage> frames;
    int rotation = 0;
    bool hasDisplayMatrix = false;
    double duration = 0;
    std::string videoCodec, audioCodec; // FFmpeg's codec names; empty without the track
    int audioSampleRate = 0;
    std::map<std::string, std::string> tags; // the container's metadata
};

bool ReadTestClip(const QString& path, TestClipInfo* info, std::string* error = nullptr);

// The frame turned upright by the clockwise angle.
QImage UprightFrame(const QImage& frame, int rotation);
