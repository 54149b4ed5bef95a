// Reads arbitrary bytes, saved as a file, as a video's metadata through FFmpeg: the reader answers in
// bounded time and memory, and the values it keeps can be read back.
#include "imaging/KwAVMetadata.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString VideoPath()
{
    static QTemporaryDir folder;
    return folder.path() + QStringLiteral("/clip 1.mov");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    const QString path = VideoPath();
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
    return 0;
}
