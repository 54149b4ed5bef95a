#pragma once

#include "media/KwMediaPicker.h"

// What the media picker asks of the application: the page framework's top page and stacks, sounds, URLs
// and the popover origin (the picker shows the widgets' progress page itself). Installed by
// KwShell_Install.
class ShellMediaPickerHost final : public KwMediaPickerHost
{
public:
    QWidget* GetTopPage() override;
    QWidget* GetStackRootPage(QWidget* page) override;
    void PlaySound(int systemSound) override;
    bool OpenURL(const QUrl& url) override;
    void SetPopoverOrigin(QObject* origin) override;
};
