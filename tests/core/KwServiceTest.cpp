#include "core/KwService.h"
#include "core/KwQtEdge.h"
#include "core/KwServiceLog.h"
#include "core/KwStatus.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int One()
{
    return 1;
}

int Two()
{
    return 2;
}

} // namespace

// A service answers its default until something is installed, null puts the default back, and start-up
// can list it while it is on its default.
TEST(KwServiceTest, InstallRestoreAndTheListOfDefaults)
{
    KwService<int (*)()> service("numbers", "a test", &One);
    const auto listed = [&] {
        const auto all = KwServiceBase::All();
        return std::find(all.begin(), all.end(), &service) != all.end();
    };
    EXPECT_TRUE(listed());
    EXPECT_EQ(service(), 1);
    EXPECT_TRUE(service.IsDefault());
    EXPECT_GE(KwServiceBase::LogDefaults(), 1);

    service = &Two;
    EXPECT_EQ(service(), 2);
    EXPECT_FALSE(service.IsDefault());
    service.Install(&One); // installing the default is being on the default
    EXPECT_TRUE(service.IsDefault());
    service = &Two;
    service.Install(nullptr);
    EXPECT_EQ(service(), 1);
    EXPECT_TRUE(service.IsDefault());
}

// The start-up log names every service, installed or on its default, and tells an install made after it.
TEST(KwServiceTest, TheStartUpLogNamesEveryServiceAndTellsALateInstall)
{
    KwService<int (*)()> installed("numbers installed", "a test", &One);
    KwService<int (*)()> waiting("numbers waiting", "a later test", &One);
    installed = &Two;
    testing::internal::CaptureStderr();
    EXPECT_GE(KwServiceLog_StartUp(), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the service \xC2\xABnumbers installed\xC2\xBB is installed"), std::string::npos)
        << log;
    EXPECT_NE(
        log.find("the service \xC2\xABnumbers waiting\xC2\xBB is on its default (installed by a later test)"),
        std::string::npos)
        << log;
    EXPECT_TRUE(KwServiceLog_InstalledSince().empty());
    waiting = &Two;
    EXPECT_EQ(KwServiceLog_InstalledSince(), std::vector<const KwServiceBase*>{&waiting});
    waiting.Install(nullptr); // back on its default: no longer a late install
    EXPECT_TRUE(KwServiceLog_InstalledSince().empty());
    installed.Install(nullptr);
}

// An exception thrown in a queued call stops at the edge instead of unwinding into Qt's event loop.
TEST(KwServiceTest, AnExceptionStopsAtTheQtEdge)
{
    int ran = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            KwRunAtQtEdge("test status", [&] {
                ++ran;
                throw KwStatus(KW_ERR_IO);
            });
            KwRunAtQtEdge("test exception", [&] {
                ++ran;
                throw std::runtime_error("broken");
            });
        },
        Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}
