#pragma once

#include "canvas/CanvasMainPage.h"

// What the canvas asks of the main page (gMainPanel): the kind of item, the loading state, the photo's
// size, the refresh of its controls and of its pin icon, its view (where the magnifying glass hovers) and
// the glass's zoom setting. The inspector comes with the Mac window's panes; until then no watermark is
// shown live. Installed by KwShell_Install.
class ShellCanvasMainPage final : public CanvasMainPage
{
public:
    bool DidPickVideo() override;
    bool IsLoadingPhoto() override;
    KwGSize GetRealImageSize() override;
    QString GetPreviewImageFilePath() override;
    void UpdateUI() override;
    void UpdatePinIcon(bool pop) override;
    QWidget* GetView() override;
    float GetMagnifyingGlassZoomLevel() override;
};
