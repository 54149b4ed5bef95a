#pragma once

#include "appkit/KwNavPage.h"
#include "appkit/KwSkin.h"

// The navigation stack of the main window, holding the main page at its bottom. Orientation changes go
// on to the main page. As the root page it serves the application's skin hooks, which are the main
// page's skin rules.
class MainNavPage : public KwNavPage, public KwSkinAppHooks
{
    Q_OBJECT

public:
    explicit MainNavPage(QWidget* parent = nullptr);

    void WillChangeOrientation() override;
    void DidChangeOrientation() override;

    using KwNavPage::OnSkinPage;
    using KwNavPage::OnSkinView;
    void OnInitSkin() override;
    void OnSkinPage(QWidget* page) override;
};
