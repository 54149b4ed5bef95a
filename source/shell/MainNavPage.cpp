/*
 * Hands the navigation stack's orientation changes and skin hooks on to MainPanel.
 */
#include "MainNavPage.h"

#include "MainPanel.h"

MainNavPage::MainNavPage(QWidget* parent) : KwNavPage(parent)
{
    setObjectName(QStringLiteral("MainNavPage"));
}

void MainNavPage::WillChangeOrientation()
{
    // Null until the main page's OnInitPage runs, and again once it is destroyed.
    if (gMainPanel) gMainPanel->WillChangeOrientation();
}

void MainNavPage::DidChangeOrientation()
{
    if (gMainPanel) gMainPanel->DidChangeOrientation();
}

void MainNavPage::OnInitSkin()
{
    // A static call, so it needs no page instance.
    MainPanel::OnInitSkin();
}

void MainNavPage::OnSkinPage(QWidget* page)
{
    MainPanel::OnSkinPage(page);
}
