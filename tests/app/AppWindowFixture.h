#pragma once

// The program's main window in the real window system of an X server, as the program starts it: every
// library installed in layer order, the delegate's launch, the main page loaded, the window shown, exposed
// and active with the stored watermarks in. The discovered headless copy of a window test skips itself.

#include "AppInstall.h"

#include "appkit/KwNavPage.h"
#include "core/KwFilePath.h"
#include "model/WatermarkStore.h"
#include "shell/AppDelegate.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class AppWindowFixture : public ::testing::Test
{
protected:
    // Opens the window (at the size when one is given) and waits up to wait ms for each step; a test run
    // without an X server is skipped, naming the ctest test that runs it on one. The caller returns when
    // IsSkipped() or HasFatalFailure().
    void OpenWindow(const char* runner, QSize size, int wait)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "runs on an X server (" << runner << ")";
        waitMs = wait;
        ASSERT_TRUE(folder.isValid());
        KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
        App_InstallLibraries();
        delegate = std::make_unique<AppDelegate>();
        windowOwner = std::make_unique<MainWindow>();
        delegate->window = windowOwner.get();
        ASSERT_TRUE(delegate->DidFinishLaunching({QStringLiteral("tessaro")}));
        page = window().LoadMainPage();
        if (!size.isEmpty()) window().resize(size);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return gMainPanel && gWatermarkStore && gWatermarkStore->watermarks.numberOfItems > 0; },
            wait));
        ASSERT_EQ(gMainPanel, page);
    }
    void TearDown() override
    {
        windowOwner.reset();
        delegate.reset();
    }

    MainWindow& window() { return *windowOwner; }
    KwNavPage* Inspector() { return page->CatalystInspectorNav(); }
    // The inspector's top page once it is of that class, shown and ready.
    template <class Page>
    Page* TopPage(const std::function<bool(Page*)>& ready = {})
    {
        Page* top = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                top = Inspector() ? qobject_cast<Page*>(Inspector()->GetTopPage()) : nullptr;
                return top && top->isVisible() && (!ready || ready(top));
            },
            waitMs))
            << Page::staticMetaObject.className();
        return top;
    }

    QTemporaryDir folder;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<MainWindow> windowOwner;
    MainPanel* page = nullptr;
    int waitMs = 30000;
};
