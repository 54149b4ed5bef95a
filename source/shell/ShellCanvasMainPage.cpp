#include "ShellCanvasMainPage.h"

#include "MainPanel.h"

bool ShellCanvasMainPage::DidPickVideo()
{
    return gMainPanel && gMainPanel->DidPickVideo();
}

bool ShellCanvasMainPage::IsLoadingPhoto()
{
    return gMainPanel && gMainPanel->IsLoadingPhoto();
}

KwGSize ShellCanvasMainPage::GetRealImageSize()
{
    return gMainPanel ? gMainPanel->GetRealImageSize() : KwGSize{0, 0};
}

QString ShellCanvasMainPage::GetPreviewImageFilePath()
{
    return gMainPanel ? gMainPanel->GetPreviewImageFilePath() : QString();
}

void ShellCanvasMainPage::UpdateUI()
{
    if (gMainPanel) gMainPanel->UpdateUI();
}
