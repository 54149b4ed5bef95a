/*
 * Stands in for the main page when the information pages ask about the current picture or video. A
 * test fills it with SetPhoto or SetVideo, changes the public fields where it needs other facts,
 * and opens a page, which reaches the object through gMediaInfoHost. The getters hand out the
 * stored values, and the commands add to counters, flags and lists that the test reads afterwards.
 */
#pragma once

#include "media/KwMediaInfoHost.h"

#include "imaging/KwAVMetadata.h"
#include "imaging/KwImageMetadata.h"
#include "support/QStringPrinter.h"

#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// The main page's current item as a test gives it to the information pages: the file (its metadata
// read by the imaging library as the main page reads it), type, dates, size and orientation, and a
// record of the commands the pages gave. Installed while it lives.
class FakeMediaInfoHost final : public KwMediaInfoHost
{
public:
    // The global holds a single host, and the destructor sets it to null instead of putting an
    // earlier one back. One host must be gone before the next is made.
    FakeMediaInfoHost() { gMediaInfoHost = this; }
    ~FakeMediaInfoHost() override { gMediaInfoHost = nullptr; }

    // A photo file: its name, path, size and metadata.
    void SetPhoto(const QString& path, int64_t type = 0)
    {
        video = false;
        filePath = path;
        fileName = QFileInfo(path).fileName();
        // The field has 32 bits, so a larger file is reported as INT32_MAX instead of wrapping to
        // a negative size.
        fileSize = int32_t(std::min<qint64>(QFileInfo(path).size(), INT32_MAX));
        // A new object for each photo, so tags of an earlier one cannot remain. The result of Load
        // is dropped, and a file without readable metadata is still installed.
        imageMetadata = std::make_shared<KwImageMetadata>();
        (void)imageMetadata->Load(KwFilePath(KwStr(path)));
        realSize = imageMetadata->GetDimensions();
        typeAndFlags = type;
    }
    // A video file: its metadata and facts read as the main page reads them.
    void SetVideo(const QString& path, int64_t type = 202)
    {
        video = true;
        filePath = path;
        fileName = QFileInfo(path).fileName();
        fileSize = int32_t(std::min<qint64>(QFileInfo(path).size(), INT32_MAX));
        videoMetadata = std::make_shared<KwAVMetadata>();
        (void)videoMetadata->Load(KwFilePath(KwStr(path)));
        realSize = {videoMetadata->GetWidth(), videoMetadata->GetHeight()};
        duration = videoMetadata->GetDuration();
        typeAndFlags = type;
        // The video file itself serves as the path of the frame.
        framePath = path;
    }

    bool HasMainPage() override { return hasMainPage; }
    QString GetImageFileName() override { return fileName; }
    QString GetImageFileAltName() override { return altName; }
    QString GetImageFilePath() override { return filePath; }
    int64_t GetMediaAssetType(QString* description) override
    {
        // The description is optional; a caller that wants just the type passes null.
        if (description) *description = typeDescription;
        return typeAndFlags;
    }
    double GetImageFileCreatedDate() override { return created; }
    double GetImageFileModifiedDate() override { return modified; }
    int32_t GetImageFileSize() override { return fileSize; }
    int32_t GetImageOrientation() override { return orientation; }
    KwGSize GetRealImageSize() override { return realSize; }
    bool DidPickVideo() override { return video; }
    double GetVideoDuration() override { return duration; }
    // The host keeps ownership. The pointer is null before a photo is set and is good until the
    // next SetPhoto or the end of the host.
    KwImageMetadata* GetImageMetadata() override { return imageMetadata.get(); }
    KwAVMetadata* GetVideoMetadata() override { return videoMetadata.get(); }
    QString GetVideoFramePath() override { return framePath; }
    void CloseAll() override { closed++; }
    void PlayFeedbackSound(int32_t type) override { feedbackSounds.push_back(type); }
    bool DecodeTextFromJpegFile(const char* path, const char* password, char* text, int size) override
    {
        // The password is recorded before anything can refuse, so tests can count failed attempts
        // too.
        decodePasswords.push_back(QString::fromUtf8(password));
        (void)path;
        if (hiddenText.isEmpty()) return false;
        const QByteArray bytes = hiddenText.toUtf8();
        // One byte is kept for the closing zero: with a size of 12, 11 bytes of UTF-8 fit and 12
        // are refused.
        if (bytes.size() >= size) return false;
        std::memcpy(text, bytes.constData(), size_t(bytes.size()));
        text[bytes.size()] = 0;
        return true;
    }
    void ShowVideoPreviewImage(const KwImage& image) override { shownFrames.push_back(image); }
    void SetCanvasTracking(bool on) override { tracking = on; }
    void ShowCanvasProgressWheel(bool show) override { wheelShown = show; }
    void ClearCanvasImage() override { cleared++; }

    bool hasMainPage = true;
    bool video = false;
    QString fileName, altName, filePath, typeDescription, framePath;
    // The type code is in the low 32 bits and the flags are in the high ones.
    int64_t typeAndFlags = 0;
    double created = 0, modified = 0, duration = 0;
    int32_t fileSize = 0;
    int32_t orientation = 0;
    KwGSize realSize{0, 0};
    std::shared_ptr<KwImageMetadata> imageMetadata;
    std::shared_ptr<KwAVMetadata> videoMetadata;
    // Empty means that the search finds nothing. A test can change it while the page is open, as
    // it is read at each search.
    QString hiddenText;

    int closed = 0, cleared = 0;
    bool tracking = false, wheelShown = false;
    std::vector<int32_t> feedbackSounds;
    std::vector<QString> decodePasswords;
    std::vector<KwImage> shownFrames;
};
