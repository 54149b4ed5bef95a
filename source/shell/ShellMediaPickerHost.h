#pragma once

#include "media/KwMediaPicker.h"

// What the media picker asks of the application: the page framework's top page and stacks, sounds, URLs
// and the popover origin. The progress page comes with the widgets' progress page; until then none is
// shown. Installed by AppDelegate::InstallServices.
class ShellMediaPickerHost final : public KwMediaPickerHost
{
public:
    QWidget* GetTopPage() override;
    QWidget* GetStackRootPage(QWidget* page) override;
    void PlaySound(int systemSound) override;
    bool OpenURL(const QUrl& url) override;
    void SetPopoverOrigin(QObject* origin) override;
};
