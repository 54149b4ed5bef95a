#include "HelpPanel.h"

#include "MainPanel.h"

#include "appkit/KwNavPage.h"
#include "platform/PlatformBundle.h"

#include <QtGui/QAction>

HelpPanel::HelpPanel(QWidget* parent) : KwUIWebPagePanel2(parent)
{
    setObjectName(QStringLiteral("HelpPanel"));
    SetPageTitle(tr("Tessaro+ Manual"));
}

QString HelpPanel::GetManualPath()
{
    return PlatformBundle::ResourcesPath() + QStringLiteral("/manual/index.html");
}

HelpPanel* HelpPanel::OpenManual(MainPanel* page)
{
    if (!page) return nullptr;
    if (const auto* nav = qobject_cast<const KwNavPage*>(page->GetParentPage())) {
        if (auto* shown = qobject_cast<HelpPanel*>(nav->GetTopPage())) return shown;
    }
    auto* help = new HelpPanel;
    MainPanel::ApplyCatalystOpaqueBackground(help);
    return qobject_cast<HelpPanel*>(page->OpenPage(help));
}

void HelpPanel::OnInitPage()
{
    KwUIWebPagePanel2::OnInitPage();
    auto* done = new QAction(tr("Done"), this);
    done->setObjectName(QStringLiteral("helpDoneButton"));
    connect(done, &QAction::triggered, this, &HelpPanel::OnDoneButton);
    KwApp_SetNavBarButtons(this, {}, {done}, false);
    // A manual that cannot be read shows the page's alert.
    static_cast<void>(OpenUrl(GetManualPath()));
}

void HelpPanel::OnShowPage()
{
    KwUIWebPagePanel2::OnShowPage();
    if (auto* stack = qobject_cast<KwNavPage*>(GetParentPage()))
        if (QWidget* bar = stack->GetBar()) bar->show();
}

void HelpPanel::OnDoneButton()
{
    if (auto* stack = qobject_cast<KwNavPage*>(GetParentPage()); stack && stack->GetTopPage() == this)
        stack->PopPage(false);
}
