#pragma once

#include "FakeMediaInfoHost.h"
#include "MediaTestUtil.h"

#include "media/KwMediaInstall.h"
#include "media/MediaInfoPanel.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"
#include "core/KwCommonWords.h"
#include "core/KwStrFormat.h"
#include "imaging/KwCoreLocation.h"
#include "support/FakeAlertPresenter.h"
#include "support/FakePageFacts.h"
#include "support/FakeSoundPlayer.h"
#include "support/TestLocaleScope.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <memory>

// The information pages as the main page opens them: by name, pushed on a stack presented over the
// window, over a fake main page (FakeMediaInfoHost). Pictures of the pages go to the fixture folder.
class InfoPageTest : public FakeAlertPresenter
{
protected:
    void SetUp() override
    {
        FakeAlertPresenter::SetUp();
        answersAtOnce = true;
        KwMedia_Install(); // the program's install: the pages by name, place names
        FakePageFacts facts;
        facts.topPage = [] { return static_cast<QWidget*>(KwApp_GetTopPage()); };
        FakePageFacts::Install(facts);
        root = std::make_unique<KwPage>();
        root->resize(460, 900);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        gRootPage = root.get();
    }
    void TearDown() override
    {
        if (nav) {
            KwApp_DismissPage(nav);
            EXPECT_TRUE(QTest::qWaitFor([&] { return root->GetPresentedPage() == nullptr; }, 20000));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.reset();
        gRootPage = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KwAppPageFacts::InstallDefaults();
        KwCoreLocation::InstallService(nullptr);
        FakeAlertPresenter::TearDown();
    }

    // Opens the page of that name as the main page does and waits until it has shown its rows.
    template <class Page>
    Page* Open(const QString& name)
    {
        KwPage* loaded = KwApp_LoadPage(name);
        auto* page = qobject_cast<Page*>(loaded);
        EXPECT_TRUE(page) << name.toStdString() << " is not registered";
        if (!page) return nullptr;
        nav = new KwNavPage;
        nav->PushPage(page, false);
        KwApp_PresentPage(nav, root.get());
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->DidReloadOnce() && page->isVisible(); }, 20000));
        return page;
    }

    static QString Field(MediaInfoPanel* page, const char* name)
    {
        KwUILabel* field = page->GetFieldNamed(QString::fromLatin1(name));
        return field ? field->text() : QStringLiteral("<no field %1>").arg(QLatin1String(name));
    }
    // Whether the row that holds the field is shown in the table now.
    static bool RowShown(MediaInfoPanel* page, const char* name)
    {
        QWidget* view = page->findChild<QWidget*>(QString::fromLatin1(name));
        while (view && !qobject_cast<KwTableCell*>(view)) view = view->parentWidget();
        return view && page->IsCellShown(static_cast<KwTableCell*>(view));
    }
    // Waits until the row of the field is shown or hidden as asked (rows change with the table's next
    // reload).
    static bool WaitRow(MediaInfoPanel* page, const char* name, bool shown)
    {
        return QTest::qWaitFor([&] { return RowShown(page, name) == shown; }, 20000);
    }
    // Clicks the tab as a user does.
    static void ClickTab(MediaInfoPanel* page, int index)
    {
        QTabBar* tabs = page->GetTabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        EXPECT_EQ(tabs->currentIndex(), index);
    }
    // A picture of the window, kept in the fixture folder for a person to look at.
    void Shoot(const QString& name)
    {
        QCoreApplication::processEvents();
        const QString path = media_test::Folder() + QStringLiteral("info-") + name + QStringLiteral(".png");
        const QPixmap picture = root->grab();
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        // TESSARO_TEST_SHOTS names a folder that keeps the pictures after the run.
        const QString kept = qEnvironmentVariable("TESSARO_TEST_SHOTS");
        if (!kept.isEmpty()) picture.save(kept + QStringLiteral("/info-") + name + QStringLiteral(".png"));
    }

    const QString na = COMMON_STR_NA;
    TestLocaleScope locale{nullptr, QLocale(QLocale::English, QLocale::UnitedStates)};
    FakeSoundPlayer sounds;
    std::unique_ptr<KwPage> root;
    QPointer<KwNavPage> nav;
};
