#include "HelpPanel.h"

#include "MainPanel.h"

#include "appkit/KwNavPage.h"
#include "platform/PlatformBundle.h"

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
    return qobject_cast<HelpPanel*>(page->OpenPage(new HelpPanel));
}

void HelpPanel::OnInitPage()
{
    KwUIWebPagePanel2::OnInitPage();
    OpenUrl(GetManualPath());
}
