/*
 * Connects the application framework to the libraries below it by filling their hooks. The lower
 * code then reaches icons, skin, alerts and page state through those hooks without depending on
 * the page classes. Questions about pages go to one PageFrameworkFacts object, which keeps no
 * state and asks the page functions afresh each time.
 */
#include "KwAppKitInstall.h"

#include "KwAlert.h"
#include "KwApp.h"
#include "KwAppIcons.h"
#include "KwAppPageFacts.h"
#include "KwPage.h"
#include "KwPresentedPages.h"
#include "KwSkin.h"
#include "KwViewTree.h"
#include "core/KwAppIcon.h"
#include "core/KwMainThread.h"

namespace {

// The page framework's answers to what the skin and the view helpers ask.
class PageFrameworkFacts final : public KwAppPageFacts
{
public:
    QWidget* rootPage() const override { return KwApp_GetRootPage(); }
    QWidget* topPage() const override { return KwApp_GetTopPage(); }
    QWidget* parentPage(const QWidget* view) const override { return KwApp_GetParentPage(view); }
    bool isPageUp(const QWidget* page) const override
    {
        // The cast gives null for a widget that is not a KwPage, and the null is passed on.
        return KwApp_IsPageUp(qobject_cast<const KwPage*>(page));
    }
    bool isPresentingPage(const QWidget* page) const override
    {
        return KwApp_IsPresentingPage(qobject_cast<const KwPage*>(page));
    }
    bool isOrientationChanging() const override { return gOrientationChanged > 0; }
};

} // namespace

void KwAppKit_Install()
{
    KW_ASSERT_MAIN_THREAD();
    gAppIconProvider = &KwApp_FrameworkIcon;
    KwSkin::Install();
    KwApp_InstallAlertPresenter();
    // Static because the hook is given only its address, which must stay valid after this function
    // returns.
    static PageFrameworkFacts facts;
    gAppPageFacts.Install(&facts);
}
