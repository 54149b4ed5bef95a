#pragma once

#include "canvas/StillPhotoRenderer.h"
#include "core/KwStr.h"
#include "media/KwVideoTranscoder.h"

#include <QtCore/QSize>
#include <QtCore/QString>

#include <functional>
#include <memory>

// What one video export needs besides the video: the metadata rules of the settings record and the
// store's active watermarks, taken on the main thread (VideoExportJob_TakeSettings). The window's video
// export and the editing command run the same job with it, so that both write the same video.
struct VideoExportSettings
{
    bool stripGps = false;
    bool stripAll = false; // the export-options watermark's: the copy carries no metadata at all
    bool keepCreated = false;
    bool keepModified = false;
    bool hasMetadataWatermark = false;
    KwStr author, copyright, keywords, comments; // the metadata watermark's, tokens expanded
};

struct VideoExportRequest
{
    QString sourcePath;
    VideoExportSettings settings;
    // The watermarks' snapshot for frames of this upright size, and the size of the frames written (an
    // active crop's output size, the Instagram cut); null or an empty size stops the export. Asked once,
    // on the export's thread.
    std::function<std::shared_ptr<const StillPhotoSnapshot>(QSize upright, QSize* working)> snapshotFor;
    // The video ends with its first frame at or after this time (an Instagram copy); 0: the whole video.
    double stopAtSeconds = 0;
    std::function<bool()> isCancelled;
    std::function<void(double fraction)> progress;
    std::function<void()> finalizing;
    // Called before each frame is drawn, from 0 (a test seam).
    std::function<void(int frame)> frameHook;
};

// Fills the settings from the settings record and the store's active watermarks. Main thread.
VideoExportSettings VideoExportJob_TakeSettings();

// Writes the watermarked copy of the video to the output path through the video re-encoder: the active
// watermarks drawn into every frame (through the crop and filter pass when one of them is active or the
// frames change size), the source's metadata edited as the settings ask (the application tag, the
// export's dates, the metadata watermark's fields, the location rule; nothing with strip-all), and on
// success the file's dates. A failed or cancelled run leaves nothing at the output path. Any thread.
KwVideoTranscoder::Result VideoExportJob_Run(const VideoExportRequest& request, const QString& outputPath);
