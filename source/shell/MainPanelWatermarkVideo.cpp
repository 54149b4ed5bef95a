#include "MainPanel.h"

#include "core/KwStr.h"

// The video export is not in this build yet: it fails with a clear status instead of writing anything.
bool MainPanel::WatermarkVideo(const KwFilePath& path)
{
    (void)path;
    watermarkingStatus.BeginToWork(KwStr("Watermarking the video"));
    watermarkingStatus.EndWorkFailure(KwStr("Exporting videos is not available in this build."));
    return false;
}
