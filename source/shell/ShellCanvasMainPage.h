#pragma once

#include "canvas/CanvasMainPage.h"

// What the canvas asks of the main page (gMainPanel): the kind of item, the loading state, the photo's
// size and the refresh of its controls. The inspector and the pin icon come with the Mac window's panes;
// until then no watermark is shown live and the pin stays where it is. Installed by
// AppDelegate::InstallServices.
class ShellCanvasMainPage final : public CanvasMainPage
{
public:
    bool DidPickVideo() override;
    bool IsLoadingPhoto() override;
    KwGSize GetRealImageSize() override;
    QString GetPreviewImageFilePath() override;
    void UpdateUI() override;
};
