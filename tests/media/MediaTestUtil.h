#pragma once

#include "media/KwMediaAssets.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageEncoder.h"
#include "support/ImagingTestUtil.h"
#include "support/TestClip.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <string>
#include <vector>

// Fixture files of the media tests, all made by the tests.
namespace media_test {

inline QString Folder()
{
    const QString folder = KwFilePath::GetTempPath(KwStr("media-fixtures/")).GetQString();
    QDir().mkpath(folder);
    return folder;
}

// A photo with a colour gradient (opaque), or a half-transparent one.
inline QImage Picture(int width, int height, bool transparent = false)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgba(x * 255 / width, y * 255 / height, 90, transparent && x < width / 2 ? 60 : 255));
    return image;
}

// Encodes the picture through the project's encoder; the file's path.
inline QString SavePicture(const QString& name, const QImage& image, const char* type)
{
    const QString path = Folder() + name;
    KwStr written;
    if (!KwBitmap::SaveImage(KwImage(image), KwFilePath(path), 0.1f, KwStr(type), nullptr, nullptr, &written))
        return QString();
    return path;
}

inline QString SaveBytes(const QString& name, const QByteArray& bytes)
{
    const QString path = Folder() + name;
    return WriteBytes(path, bytes) ? path : QString();
}

// A clip whose frame i is grey at luma 20 x i (rows add their index): frames tell their time.
inline QString SaveClip(const QString& name, TestClipOptions options = TestClipOptions())
{
    const QString path = Folder() + name;
    std::string error;
    return MakeTestClip(path, options, &error) ? path : QString();
}

// A WAV file of a tenth of a second of silence.
inline QByteArray WavBytes()
{
    const int samples = 4410;
    QByteArray data(samples * 2, '\0');
    QByteArray bytes("RIFF");
    auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](quint16 v) {
        bytes.append(char(v & 0xFF));
        bytes.append(char(v >> 8));
    };
    put32(36 + data.size());
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(data.size());
    return bytes + data;
}

// A file placed as the import places it: Imported/_NAME/NAME in the temporary folder.
inline QString Import(const QString& source)
{
    const KwFilePath copy =
        KwFileMakeTempCopy(KwFilePath(source), KwStr("Imported/_%@/", QFileInfo(source).fileName()));
    return copy.IsPathEmpty() ? QString() : copy.GetQString();
}

inline KwMediaAssetDict DictOf(const QString& file, const char* mediaType)
{
    KwMediaAssetDict dict;
    dict.mediaType = KwStr(mediaType);
    dict.mediaURL = QUrl::fromLocalFile(file);
    return dict;
}

// Waits (turning the event loop) until the predicate holds or the seconds pass.
template <typename P>
bool WaitFor(P predicate, int seconds = 20)
{
    QElapsedTimer timer;
    timer.start();
    _KwAsyncYieldWhile([&] { return !predicate() && timer.elapsed() < seconds * 1000; });
    return predicate();
}

// What a preparation job saw.
struct JobResult
{
    bool called = false;
    int calls = 0;
    int code = 0;
    QString message;
    QString preview;
    double previewTime = -1;
    bool hadPreviewImage = false;
};

// Prepares item i and waits for its job; the job's view of the record.
inline JobResult Prepare(KwMediaAssets& set, int i, double frameTime = -1.0)
{
    auto result = std::make_shared<JobResult>();
    const bool started = set.ReadyNextAsset(i, frameTime, [result](KwMediaAssetInfo* info) {
        result->called = true;
        ++result->calls;
        result->code = info->error.GetCode();
        result->message = info->error.GetMessage();
        result->preview = info->previewPath.GetQString();
        result->previewTime = info->previewTime;
        result->hadPreviewImage = !info->previewImage.IsNull();
    });
    if (started) WaitFor([&] { return result->called; });
    return *result;
}

} // namespace media_test
