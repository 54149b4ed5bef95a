/*
 * Forwards the canvas's queries and refreshes to gMainPanel, read afresh on each call, so nothing
 * is cached here. While that pointer is null, queries give false, a zero size, an empty path or a
 * null view, and refreshes do nothing.
 */
#include "ShellCanvasMainPage.h"

#include "AppSettingsPanel.h"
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

void ShellCanvasMainPage::UpdatePinIcon(bool pop)
{
    if (gMainPanel) gMainPanel->UpdatePinIcon(pop);
}

QWidget* ShellCanvasMainPage::GetView()
{
    return gMainPanel;
}

float ShellCanvasMainPage::GetMagnifyingGlassZoomLevel()
{
    // Comes from the settings, so it needs no null test.
    return AppSettingsPanel::GetMagnifyingGlassZoomLevel();
}
