/*
 * Passes the media picker's requests straight to the KwApp functions and keeps nothing between
 * calls; just the stack lookup has logic of its own.
 */
#include "ShellMediaPickerHost.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPopover.h"
#include "appkit/KwPresentedPages.h"

#include <QtCore/QUrl>
#include <QtCore/QVariant>

QWidget* ShellMediaPickerHost::GetTopPage()
{
    return KwApp_GetTopPage();
}

QWidget* ShellMediaPickerHost::GetStackRootPage(QWidget* page)
{
    const auto* stack = qobject_cast<KwNavPage*>(page);
    // A null page or one of another kind fails the cast, and the depth test keeps first() off an
    // empty stack.
    if (!stack || stack->GetDepth() == 0) return nullptr;
    return stack->GetPages().first();
}

void ShellMediaPickerHost::PlaySound(int systemSound)
{
    KwApp_PlaySystemSound(systemSound);
}

bool ShellMediaPickerHost::OpenURL(const QUrl& url)
{
    return KwApp_OpenURL(QVariant(url));
}

void ShellMediaPickerHost::SetPopoverOrigin(QObject* origin)
{
    KwApp_SetPopoverOrigin(origin);
}
