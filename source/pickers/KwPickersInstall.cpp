#include "KwPickersInstall.h"

#include "PickColorPanel.h"

#include "appkit/KwPagePresentation.h"
#include "core/KwMainThread.h"
#include "editors/ColorPropertyType.h"

void KwPickers_Install()
{
    KW_ASSERT_MAIN_THREAD();
    const QString id = QString::fromLatin1(ColorPropertyType::kPageId);
    if (KwApp_IsPageRegistered(id)) return;
    KwApp_RegisterPage(id, [] { return new PickColorPanel; });
}
