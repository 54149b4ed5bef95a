#include "MainPanel.h"

#include "core/KwStr.h"

// The photo export is not in this build yet: it fails with a clear status instead of writing anything.
bool MainPanel::WatermarkPhoto(const KwFilePath& path)
{
    (void)path;
    watermarkingStatus.BeginToWork(KwStr("Watermarking the photo"));
    watermarkingStatus.EndWorkFailure(KwStr("Exporting photos is not available in this build."));
    return false;
}
