/*
 * Drives the location watcher with a position source the tests control and checks what reaches
 * KwCoreLocation's current location. Request takes a source from the factory and starts it, a
 * report becomes the current location, and the end of the watch time or an access error stops the
 * updates. The watcher is shared by the tests, so the fixture sets its factory and watch time
 * before each one and resets them afterwards.
 */
#include "media/KwCurrentLocationWatcher.h"
#include "media/KwLocationResolver.h"

#include "core/KwAsyncQueue.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtPositioning/QGeoPositionInfoSource>

#include <cmath>

namespace {

// A position source that reports what the test tells it to.
class FakePositionSource final : public QGeoPositionInfoSource
{
public:
    explicit FakePositionSource(QObject* parent) : QGeoPositionInfoSource(parent) {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return methods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override
    {
        starts++;
        running = true;
    }
    void stopUpdates() override { running = false; }
    void requestUpdate(int) override {}

    void Report(double latitude, double longitude)
    {
        // 978307200 + 1000 in Unix seconds comes back as a timestamp of 1000.0 in the first test,
        // so a KwLocation counts its time from the first number. Only the horizontal accuracy is
        // set, which is why that test expects a negative vertical one.
        QGeoPositionInfo info(QGeoCoordinate(latitude, longitude, 35.0),
                              QDateTime::fromSecsSinceEpoch(978307200 + 1000, Qt::UTC));
        info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 12.5);
        emit positionUpdated(info);
    }
    void Fail(Error error) { emit errorOccurred(error); }

    int starts = 0;
    bool running = false;
    PositioningMethods methods = AllPositioningMethods;
};

class KwCurrentLocationWatcherTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        KwCoreLocation::SetCurrentLocation(std::nullopt);
        current = this;
        KwCurrentLocationWatcher::SetSourceFactory([](QObject* parent) -> QGeoPositionInfoSource* {
            current->source = new FakePositionSource(parent);
            return current->source;
        });
        watcher = KwCurrentLocationWatcher::Shared();
        ASSERT_NE(watcher, nullptr);
        // Short enough for a test to sit through the end of a watch; TearDown sets 8 because the
        // watcher outlives the fixture.
        watcher->SetWatchSeconds(0.1);
    }
    void TearDown() override
    {
        // The factory goes first, because it writes through current and would dereference null
        // once that is cleared.
        KwCurrentLocationWatcher::SetSourceFactory(nullptr);
        current = nullptr;
        watcher->SetWatchSeconds(8);
        KwCoreLocation::SetCurrentLocation(std::nullopt);
    }

    static inline KwCurrentLocationWatcherTest* current = nullptr; // the fixture whose fake sources are made
    KwCurrentLocationWatcher* watcher = nullptr;
    FakePositionSource* source = nullptr;
};

} // namespace

TEST_F(KwCurrentLocationWatcherTest, ReportsBecomeTheCurrentLocationWhileTheWatchLasts)
{
    EXPECT_TRUE(watcher->Request());
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->running);
    EXPECT_TRUE(watcher->Request()) << "a request under way";
    EXPECT_EQ(source->starts, 1);

    source->Report(48.853, 2.35);
    const KwOptLocation current = KwCoreLocation::GetCurrentLocation();
    ASSERT_TRUE(current.has_value());
    EXPECT_DOUBLE_EQ(current->latitude, 48.853);
    EXPECT_DOUBLE_EQ(current->longitude, 2.35);
    EXPECT_DOUBLE_EQ(current->altitude, 35.0);
    EXPECT_DOUBLE_EQ(current->horizontalAccuracy, 12.5);
    EXPECT_LT(current->verticalAccuracy, 0);
    EXPECT_DOUBLE_EQ(current->timestamp, 1000.0);

    // At most 40 yields of 0.05 s, about 2 s for a watch of 0.1 s; the loop ends as soon as the
    // watch does.
    for (int i = 0; i < 40 && watcher->IsRequesting(); i++) _KwAsyncYield(0.05);
    EXPECT_FALSE(source->running) << "updates stop after the watch time";
    EXPECT_TRUE(KwCoreLocation::GetCurrentLocation().has_value()) << "the last report stays";
    EXPECT_TRUE(watcher->Request());
    // Two starts on one object show that the watcher kept its source; a newly made one would count
    // 1.
    EXPECT_EQ(source->starts, 2);
}

TEST_F(KwCurrentLocationWatcherTest, RefusedAccessStopsAndLaterRequestsDoNothing)
{
    ASSERT_TRUE(watcher->Request());
    source->Fail(QGeoPositionInfoSource::UnknownSourceError);
    EXPECT_TRUE(source->running) << "other errors are only recorded";
    source->Fail(QGeoPositionInfoSource::AccessError);
    EXPECT_FALSE(source->running);
    // The refusal is remembered: the request fails without reaching startUpdates, so the count
    // stays at 1.
    EXPECT_FALSE(watcher->Request());
    EXPECT_EQ(source->starts, 1);
    EXPECT_FALSE(KwCoreLocation::GetCurrentLocation().has_value());
}

TEST_F(KwCurrentLocationWatcherTest, WithoutAPositionSourceTheRequestFails)
{
    KwCurrentLocationWatcher::SetSourceFactory([](QObject*) -> QGeoPositionInfoSource* { return nullptr; });
    // The request goes through KwCoreLocation here, so the installed service has to carry the
    // failure back to the caller.
    KwLocationResolver::Install();
    EXPECT_FALSE(KwCoreLocation::RequestCurrentLocation());
    EXPECT_FALSE(KwCoreLocation::GetCurrentLocation().has_value());
    KwCoreLocation::InstallService(nullptr);
}

// A positioning plug-in whose service does not run: no location source. Its requests say so and answer
// false; a source that never answers is stopped after the watch time, and that is told too.
TEST_F(KwCurrentLocationWatcherTest, ASourceThatCannotPositionIsNoLocationSource)
{
    KwCurrentLocationWatcher::SetSourceFactory([](QObject* parent) -> QGeoPositionInfoSource* {
        current->source = new FakePositionSource(parent);
        current->source->methods = QGeoPositionInfoSource::NoPositioningMethods;
        return current->source;
    });
    testing::internal::CaptureStderr();
    // The source is made but turned down for its missing methods before it is started, hence a
    // valid pointer with 0 starts.
    EXPECT_FALSE(watcher->Request());
    EXPECT_FALSE(watcher->IsRequesting());
    EXPECT_EQ(source->starts, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no location source"), std::string::npos);

    // The service starts later: the source positions, but nothing arrives in the watch time.
    source->methods = QGeoPositionInfoSource::AllPositioningMethods;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(watcher->Request());
    for (int i = 0; i < 100 && watcher->IsRequesting(); i++) _KwAsyncYield(0.05);
    // Read only after the loop, since the message is written when the watch runs out, not by
    // Request.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(watcher->IsRequesting());
    EXPECT_FALSE(source->running);
    // The longer phrase tells this message from the one above, which is matched by "no location
    // source" alone.
    EXPECT_NE(log.find("no location source answered"), std::string::npos) << log;
}
