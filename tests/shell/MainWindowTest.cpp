// Closing the main window ends the program: the watermarks' last changes are written first, and when the
// disk cannot take them the user chooses between staying (to free space) and quitting without them.
#include "shell/MainWindow.h"
#include "shell/MainPanel.h"

#include "support/FullDiskScope.h"
#include "support/StoreTestFixture.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        window = std::make_unique<MainWindow>();
        gMainPanel = window->LoadMainPage();
        window->resize(1100, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        gMainPanel = nullptr;
        StoreTest::TearDown();
    }
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, ClosingWritesTheLastChangesOrAsksBeforeLosingThem)
{
    Watermark* w = store->NewWatermark(Watermark::TYPE_TEXT);
    w->text = "kept at the close";
    store->GotModified(w->id);
    {
        // A full disk: the close is held and the user is asked, with the reason; Cancel stays.
        FullDiskScope disk({QString::fromLatin1(WatermarkStore::kStoreFileName)});
        window->close();
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(FullDiskScope::alerts.size(), 1u); // (the fake chose the first button, Cancel)
        EXPECT_TRUE(FullDiskScope::alerts[0].message.contains(QStringLiteral("disk is full")));
        EXPECT_EQ(FullDiskScope::alerts[0].buttons.value(1), QStringLiteral("Quit Without Saving"));
        EXPECT_FALSE(StoreText().contains("kept at the close"));
    }
    // With room again the close writes the changes and goes.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(StoreText().contains("text=kept at the close"));
}

} // namespace
