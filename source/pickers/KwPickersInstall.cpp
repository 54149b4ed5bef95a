#include "KwPickersInstall.h"

#include "PickClipArtFolderPage.h"
#include "PickClipArtPanel.h"
#include "PickColorPanel.h"
#include "PickFontPanel.h"
#include "SignatureWatermarkPage.h"

#include "appkit/KwPagePresentation.h"
#include "core/KwMainThread.h"
#include "editors/ColorPropertyType.h"
#include "editors/KwEditorsInstall.h"
#include "editors/PickClipArtPanelPage.h"
#include "shell/MainPanel.h"

namespace {

void RegisterOnce(const QString& id, const KwPageFactory& factory)
{
    if (!KwApp_IsPageRegistered(id)) KwApp_RegisterPage(id, factory);
}

} // namespace

void KwPickers_Install()
{
    KW_ASSERT_MAIN_THREAD();
    RegisterOnce(QString::fromLatin1(ColorPropertyType::kPageId), [] { return new PickColorPanel; });
    // The font page: the main page opens it for property page type 18.
    RegisterOnce(MainPanel::GetWatermarkPropertyPanelId(18), [] { return new PickFontPanel; });
    // The clip-art pages: the vector and border editors open them by these ids.
    RegisterOnce(QString::fromLatin1(PickClipArtPanelPage::kFolderPageId),
                 [] { return new PickClipArtFolderPage; });
    RegisterOnce(QString::fromLatin1(PickClipArtPanelPage::kPageId), [] { return new PickClipArtPanel; });
    // The signature editor (kind 7) takes the place of the base page the editors' install gave the kind.
    KwEditors_RegisterKindPage(Watermark::TYPE_SIGNATURE, [] { return new SignatureWatermarkPage; });
}
