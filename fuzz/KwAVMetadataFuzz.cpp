// Reads arbitrary bytes, saved as a file of each container (MOV, MP4, 3GP, Matroska, WebM, AVI, MPEG-TS),
// as a video's metadata through FFmpeg: the reader answers in bounded time and memory, and the values it
// keeps can be read back.
#include "FuzzHome.h"

#include "imaging/KwAVMetadata.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// The containers a video comes in; the first byte of an input chooses the file's name (the name is a hint
// to FFmpeg's probing, the bytes decide).
const char* const kNames[] = {"clip 1.mov", "clip 1.mp4",  "clip 1.m4v", "clip 1.3gp",
                              "clip 1.mkv", "clip 1.webm", "clip 1.avi", "clip 1.mts"};

QString VideoPath(std::uint8_t which)
{
    return FuzzHome().path() + QLatin1Char('/') + QString::fromLatin1(kNames[which % std::size(kNames)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 18)) return 0;
    const QString path = VideoPath(data[0]);
    ++data, --size;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
        if (file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) __builtin_trap();
    }
    KwAVMetadata metadata;
    if (metadata.Load(KwFilePath(path))) {
        (void)metadata.GetWidth();
        (void)metadata.GetHeight();
        (void)metadata.GetCameraInfo();
        (void)metadata.HasLocation();
    }
    QFile::remove(path);
    return 0;
}
