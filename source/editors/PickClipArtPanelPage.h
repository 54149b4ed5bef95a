#pragma once

#include "appkit/KwPagePresentation.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>

// The clip-art pickers of the pickers library, opened by page id: the folder list ("PickClipArtFolderPage")
// and the thumbnail grid of one folder ("PickClipArtPanel"; folder -1 lists the border frames). Choosing a
// thumbnail writes clipArtId, imageWidth, imageHeight and imageScale into the edited watermark, saves the
// store and goes back to the editor page under the pickers. An editor opens them with
//     PickClipArtPanelPage::OpenFolderPage(this);       // the vector editor
//     PickClipArtPanelPage::OpenGridPage(-1, this);     // the border editor
// Both answer the page, or null while the pickers are not installed (KwApp_IsPageRegistered).
namespace PickClipArtPanelPage {

inline constexpr const char* kPageId = "PickClipArtPanel";
inline constexpr const char* kFolderPageId = "PickClipArtFolderPage";

// The grid of the folder over the presenter (pushed onto its navigation stack).
inline KwPage* OpenGridPage(double folderId, KwPage* presenter)
{
    KwPage* page = KwApp_LoadPage(QString::fromLatin1(kPageId));
    if (!page) return nullptr;
    QMetaObject::invokeMethod(page, "Init", Qt::DirectConnection, Q_ARG(double, folderId));
    KwApp_PresentPage(page, presenter);
    return page;
}

// The folder list over the presenter; the remembered folder is forgotten first, so the list scrolls to
// the folder of the setting "selectedFolderId" without a flash.
inline KwPage* OpenFolderPage(KwPage* presenter)
{
    KwPage* page = KwApp_LoadPage(QString::fromLatin1(kFolderPageId));
    if (!page) return nullptr;
    QMetaObject::invokeMethod(page, "SelectFolder", Qt::DirectConnection, Q_ARG(double, -1.0));
    KwApp_PresentPage(page, presenter);
    return page;
}

} // namespace PickClipArtPanelPage
