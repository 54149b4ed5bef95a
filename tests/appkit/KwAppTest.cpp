// The framework's start-up: globals, launch counters, orientation from the window's shape, device.
#include "appkit/KwApp.h"
#include "appkit/KwAlert.h"

#include "appkit/KwAppIcons.h"
#include "appkit/KwAppKitInstall.h"
#include "appkit/KwKeyboard.h"
#include "core/KwAppIcon.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCoreInstall.h"
#include "core/KwSettings.h"
#include "core/KwStrResolve.h"
#include "imaging/KwImagingInstall.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace {

// Records the root page's orientation hooks.
class ProbePage : public KwPage
{
public:
    void WillChangeOrientation() override { ++will; }
    void DidChangeOrientation() override { ++did; }
    int will = 0, did = 0;
};

} // namespace

TEST(KwApp, InitFillsTheGlobalsOnceAndFollowsTheWindowShape)
{
    ProbePage root;
    root.resize(400, 300);
    root.show();
    // The program installs the libraries first (source/app); the framework's start-up installs nothing.
    KwCore_Install();
    KwImaging_Install();
    KwAppKit_Install();
    KwApp_Init(&root);

    EXPECT_EQ(gRootPage, &root);
    EXPECT_GT(gOSVersion.load(), 0);
    EXPECT_FALSE(gAppName.isEmpty());
    EXPECT_EQ(gAppTitle, QStringLiteral("Tessaro+"));
    EXPECT_FALSE(gAppVersion.isEmpty());
    EXPECT_FALSE(gAppPath.isEmpty());
    EXPECT_GT(gAppStartupTime, 0);
    EXPECT_TRUE(gAppBuildDate0.isValid());
    EXPECT_FALSE(gAppBuildDate.isEmpty());
    EXPECT_GE(gAppLaunchCount.load(), 1);
    EXPECT_EQ(gAppIconProvider, &KwApp_FrameworkIcon);
    EXPECT_EQ(gAppAlertPresenter, &KwApp_FrameworkAlertPresenter);
    gAppAlertPresenter = &KwApp_HeadlessAlertPresenter; // the other tests choose their presenter
    // The start-up gives what display texts need to be resolved.
    EXPECT_EQ(KwStrResolve(QStringLiteral("%APP_NAME")), QStringLiteral("Tessaro+"));

    // A wider window is landscape left; the screen size is the window's.
    EXPECT_EQ(gOrientation.load(), 4);
    EXPECT_TRUE(gIsLandscape.load());
    EXPECT_EQ(gScreenWidth.load(), 400);
    EXPECT_EQ(enabledOrientationsMask, 0x1Eu);
    _KwAsyncYieldWhile([&] { return root.did == 0; });
    EXPECT_EQ(root.will, 1);
    EXPECT_EQ(root.did, 1);

    // A later call changes nothing, not even the root page.
    ProbePage other;
    KwApp_Init(&other);
    EXPECT_EQ(gRootPage, &root);

    // Turned higher than wide, the window is portrait; the same shape again changes nothing. The turn
    // ends the text input under way.
    auto* field = new QLineEdit(&root);
    field->setGeometry(10, 10, 200, 30);
    field->show();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    field->setFocus();
    QTest::keyClicks(field, "12");
    ASSERT_EQ(KwApp_GetActiveTexter(), field);
    root.resize(300, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(gOrientation.load(), 1);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(KwApp_GetActiveTexter(), nullptr);
    EXPECT_EQ(field->text(), "12");
    EXPECT_TRUE(gIsPortrait.load());
    _KwAsyncYieldWhile([&] { return root.did < 2; });
    root.resize(310, 520);
    QCoreApplication::processEvents();
    OnOrientationChange(1, 0);
    OnOrientationChange(7, 0); // not an orientation
    EXPECT_EQ(gOrientation.load(), 1);
    _KwAsyncYield(0.5);
    EXPECT_EQ(root.did, 2);
}

TEST(KwApp, LaunchCountersCountEveryLaunchAndEachVersion)
{
    const QString version = gAppVersion; // the program's, given back at the end
    gAppVersion = QStringLiteral("1.0");
    KwApp_InitLaunchCounts();
    EXPECT_EQ(gAppLaunchCount.load(), 1);
    EXPECT_EQ(gLastVersionLaunchCount.load(), 1);
    KwApp_InitLaunchCounts(); // once per process
    EXPECT_EQ(gAppLaunchCount.load(), 1);
    KwApp_StoreLaunchCounts();
    EXPECT_EQ(KwFileLoadNumSetting("KwApp-launch-count", 0), 1);
    EXPECT_EQ(KwFileLoadNumSetting("KwApp-launch-count-1.0", 0), 1);

    // The next launch, then one of a new version.
    gAppLaunchCount = 0;
    KwApp_InitLaunchCounts();
    EXPECT_EQ(gAppLaunchCount.load(), 2);
    EXPECT_EQ(gLastVersionLaunchCount.load(), 2);
    KwApp_StoreLaunchCounts();
    gAppLaunchCount = 0;
    gAppVersion = QStringLiteral("1.1");
    KwApp_InitLaunchCounts();
    EXPECT_EQ(gAppLaunchCount.load(), 3);
    EXPECT_EQ(gLastVersionLaunchCount.load(), 1);
    gAppVersion = version;
}

TEST(KwApp, DeviceInfoDescribesThisComputer)
{
    KwApp_GetDeviceInfo();
    ASSERT_NE(gDeviceInfo, nullptr);
    EXPECT_TRUE(gIsPad);
    EXPECT_FALSE(gIsPhone);
    EXPECT_FALSE(gDeviceInfo->isSimulator);
    EXPECT_EQ(gDeviceInfo->platform, QStringLiteral("Linux"));
    EXPECT_FALSE(gDeviceInfo->modelName.isEmpty());
    EXPECT_GE(gDeviceInfo->cpuCount, 1);
    EXPECT_GT(gDeviceInfo->physicalMemory, 0);
    EXPECT_GT(gDeviceInfo->fileSystemSize, 0);
    EXPECT_EQ(gDeviceInfo->vendorId.size(), 36);
    // The same computer keeps its identifier.
    const QString id = gDeviceInfo->vendorId;
    KwApp_GetDeviceInfo();
    EXPECT_EQ(gDeviceInfo->vendorId, id);
}

TEST(KwApp, SleepModeSwitchesOnTheMainQueue)
{
    KwApp_DisableDeviceSleepMode();
    _KwAsyncYieldWhile([] { return !KwApp_IsDeviceSleepDisabled(); });
    EXPECT_TRUE(KwApp_IsDeviceSleepDisabled());
    KwApp_ReEnableDeviceSleepMode();
    _KwAsyncYieldWhile([] { return KwApp_IsDeviceSleepDisabled(); });
    EXPECT_FALSE(KwApp_IsDeviceSleepDisabled());
}
