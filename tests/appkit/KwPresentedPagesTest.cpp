// The list of pages on screen and the page refresh.
#include "appkit/KwPresentedPages.h"

#include <gtest/gtest.h>

#include <QtCore/QStringListModel>
#include <QtWidgets/QListView>

#include <memory>
#include <vector>

namespace {

// A window of pages: pages shown are up, pages hidden are not.
class KwPresentedPagesTest : public ::testing::Test
{
protected:
    KwPage* MakePage(KwPage::Kind kind = KwPage::Kind::Plain)
    {
        pages_.push_back(std::make_unique<KwPage>(nullptr, kind));
        KwPage* page = pages_.back().get();
        page->show();
        return page;
    }
    void TearDown() override { gRootPage = nullptr; }
    std::vector<std::unique_ptr<KwPage>> pages_;
};

std::vector<KwPage*> Listed()
{
    std::vector<KwPage*> pages;
    for (int i = 0; i < presentedPageCount; ++i) pages.push_back(presentedPages[i]);
    return pages;
}

} // namespace

TEST_F(KwPresentedPagesTest, ListsFromTheTopmostPageDown)
{
    // No window at all.
    EnumeratePresentedPages(nullptr, false, false);
    EXPECT_EQ(presentedPageCount, 0);
    EXPECT_EQ(presentedPages[0], nullptr);

    KwPage* navigation = MakePage(KwPage::Kind::Navigation);
    gRootPage = navigation;
    EnumeratePresentedPages(nullptr, false, false);
    EXPECT_EQ(Listed(), std::vector<KwPage*>{navigation});

    KwPage* main = MakePage();
    KwPage* settings = MakePage();
    navigation->SetChildPages({main});
    main->SetPresentedPage(settings);
    // The navigation root also presents the main page: it is listed once.
    navigation->SetPresentedPage(main);
    EnumeratePresentedPages(nullptr, false, false);
    EXPECT_EQ(Listed(), (std::vector<KwPage*>{settings, main, navigation}));

    // A popover over the main page, skipped or not.
    settings->SetPopover(true);
    EnumeratePresentedPages(nullptr, true, false);
    EXPECT_EQ(presentedPages[0], main);
    EnumeratePresentedPages(nullptr, false, false);
    EXPECT_EQ(presentedPages[0], settings);

    // Alerts are skipped with what they show; hidden pages are not up.
    KwPage* alert = MakePage(KwPage::Kind::Alert);
    settings->SetPopover(false);
    settings->SetPresentedPage(alert);
    EnumeratePresentedPages(nullptr, false, true);
    EXPECT_EQ(presentedPages[0], settings);
    alert->hide();
    EnumeratePresentedPages(nullptr, false, false);
    EXPECT_EQ(presentedPages[0], settings);

    // A root page that is not up is entry 0 with a count of 0 (a stack is up while its top page is, so
    // that one goes too).
    navigation->hide();
    main->hide();
    EnumeratePresentedPages(nullptr, false, false);
    EXPECT_EQ(presentedPageCount, 0);
    EXPECT_EQ(presentedPages[0], navigation);
}

TEST_F(KwPresentedPagesTest, DeepChainsListTheFirst47FromTheRoot)
{
    std::vector<KwPage*> chain;
    for (int i = 0; i < 50; ++i) {
        chain.push_back(MakePage());
        if (i) chain[i - 1]->SetPresentedPage(chain[i]);
    }
    gRootPage = chain[0];
    EnumeratePresentedPages(nullptr, false, false);
    ASSERT_EQ(presentedPageCount, 47);
    EXPECT_EQ(presentedPages[0], chain[46]);
    EXPECT_EQ(presentedPages[46], chain[0]);
    EXPECT_EQ(KwApp_GetTopPage(), chain[46]);
}

TEST_F(KwPresentedPagesTest, RefreshReachesLoadedPagesOnly)
{
    // Counts the reloads of its items.
    struct ProbeList : QListView
    {
        using QListView::QListView;
        void doItemsLayout() override
        {
            ++reloads;
            QListView::doItemsLayout();
        }
        int reloads = 0;
    };
    QStringListModel model({"a", "b"});
    KwPage* navigation = MakePage(KwPage::Kind::Navigation);
    auto* top = new KwPage(navigation);
    auto* list = new ProbeList(top);
    list->setModel(&model);
    navigation->SetChildPages({top});
    top->LoadViewIfNeeded();
    auto notLoaded = std::make_unique<KwPage>();
    auto* hiddenList = new ProbeList(notLoaded.get());
    hiddenList->setModel(&model);
    navigation->SetPresentedPage(notLoaded.get());
    list->reloads = hiddenList->reloads = 0;

    KwApp_RefreshPage(navigation);
    // The top page is a child page and the stack's top page: visited twice, besides being a view of
    // the navigation page itself.
    EXPECT_EQ(list->reloads, 3);
    EXPECT_EQ(hiddenList->reloads, 0);
    KwApp_RefreshPage(nullptr);
}
