#include "core/KwService.h"
#include "core/KwQtEdge.h"
#include "core/KwStatus.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <stdexcept>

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
