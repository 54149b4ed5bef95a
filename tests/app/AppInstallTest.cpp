// The program's start-up: every library installed in layer order before the delegate starts, and the
// start-up log naming every service, installed or left on its default.
#include "AppInstall.h"

#include "appkit/KwMailComposer.h"
#include "core/KwAppIcon.h"
#include "core/KwFilePath.h"
#include "core/KwServiceLog.h"
#include "media/KwMediaPicker.h"
#include "model/WatermarkStore.h"
#include "shell/AppDelegate.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <set>
#include <string>

TEST(AppInstall, TheStartUpLogNamesEveryServiceAndNoneIsInstalledLater)
{
    KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
    testing::internal::CaptureStderr();
    App_InstallLibraries();
    const std::string log = testing::internal::GetCapturedStderr();

    std::set<std::string> leftOnDefault;
    for (const KwServiceBase* service : KwServiceBase::All()) {
        // The log shows quotes as guillemets.
        const std::string name =
            std::string("Start-up: the service \xC2\xAB") + service->GetName() + "\xC2\xBB is ";
        const std::string line = name + (service->IsDefault() ? "on its default" : "installed");
        EXPECT_NE(log.find(line), std::string::npos) << service->GetName() << " is not in the log:\n" << log;
        if (service->IsDefault()) leftOnDefault.insert(service->GetName());
    }
    // Left on their defaults: the status reporter (its default serves), the colour picker's eyedropper
    // (installed by the picker's page while it exists) and the services only tests replace.
    const std::set<std::string> expected{"address opener",
                                         "canvas: colour picker's eyedropper",
                                         "clock",
                                         "current location's position source",
                                         "export render",
                                         "face landmark finder",
                                         "internet reachability",
                                         "labels' class appearance",
                                         "mail launcher",
                                         "progress page's cancel handler",
                                         "self-test run's exit",
                                         "sound player",
                                         "status reporter",
                                         "video export frame hold"};
    EXPECT_EQ(leftOnDefault, expected) << log;
    EXPECT_NE(gAppIconProvider.Get(), gAppIconProvider.GetDefault());
    EXPECT_FALSE(gMediaPickerHost.IsDefault());
    EXPECT_FALSE(gAppWatermarkDebugListing.IsDefault());

    // The delegate's start-up, the window and the main page install nothing more.
    {
        AppDelegate delegate;
        MainWindow window;
        delegate.window = &window;
        EXPECT_TRUE(delegate.DidFinishLaunching({QStringLiteral("tessaro")}));
        window.LoadMainPage();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([] { return gMainPanel != nullptr; }, 20000));
        EXPECT_EQ(gAppWatermarkDebugListing(), gWatermarkStore->GetDebugInfo());
        QTest::qWait(50);
        for (const KwServiceBase* late : KwServiceLog_InstalledSince())
            ADD_FAILURE() << late->GetName() << " was installed after the start-up log";
    }
}
