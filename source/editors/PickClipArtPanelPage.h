#pragma once

#include "appkit/KwPagePresentation.h"

#include <QtCore/QString>

// The clip-art pickers of the pickers library, opened by page id: the folder list ("PickClipArtFolderPage")
// and the thumbnail grid of one folder ("PickClipArtPanel"; folder -1 lists the border frames). Choosing a
// thumbnail writes clipArtId, imageWidth, imageHeight and imageScale into the edited watermark, saves the
// store and goes back to the editor page under the pickers. An editor opens them with
//     PickClipArtPanelPage::OpenFolderPage(this);       // the vector editor
//     PickClipArtPanelPage::OpenGridPage(-1, this);     // the border editor
// Both answer the page, or null while the pickers are not installed (KwApp_IsPageRegistered).
namespace PickClipArtPanelPage {

// What the two pages answer (the pickers' pages implement these).
class GridPage
{
public:
    virtual ~GridPage() = default;
    // Shows the thumbnails of the folder (-1: the border frames).
    virtual void Init(double folderId) = 0;
};
class FolderPage
{
public:
    virtual ~FolderPage() = default;
    // Marks the folder as the chosen one (-1: none).
    virtual void SelectFolder(double folderId) = 0;
};

// The grid page shows the folder; nothing for another page.
inline void InitGrid(KwPage* page, double folderId)
{
    if (auto* grid = dynamic_cast<GridPage*>(page)) grid->Init(folderId);
}

// The folder page marks the folder; nothing for another page.
inline void SelectFolder(KwPage* page, double folderId)
{
    if (auto* folders = dynamic_cast<FolderPage*>(page)) folders->SelectFolder(folderId);
}

inline constexpr const char* kPageId = "PickClipArtPanel";
inline constexpr const char* kFolderPageId = "PickClipArtFolderPage";

// The grid of the folder over the presenter (pushed onto its navigation stack).
inline KwPage* OpenGridPage(double folderId, KwPage* presenter)
{
    KwPage* page = KwApp_LoadPage(QString::fromLatin1(kPageId));
    if (!page) return nullptr;
    InitGrid(page, folderId);
    KwApp_PresentPage(page, presenter);
    return page;
}

// The folder list over the presenter; the remembered folder is forgotten first, so the list scrolls to
// the folder of the setting "selectedFolderId" without a flash.
inline KwPage* OpenFolderPage(KwPage* presenter)
{
    KwPage* page = KwApp_LoadPage(QString::fromLatin1(kFolderPageId));
    if (!page) return nullptr;
    SelectFolder(page, -1);
    KwApp_PresentPage(page, presenter);
    return page;
}

} // namespace PickClipArtPanelPage
