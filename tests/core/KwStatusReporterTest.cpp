/*
 * Follows a failed status to the alert the user sees. Report and ReportToUser call the reporter in
 * gCurrentStatusReporter; the fake records what is presented in alerts, and Choose dismisses an
 * entry, which runs the completion. gReportingStatusNow is nonzero while a reported alert is up
 * and returns to 0 afterwards. The last test runs without the fake and reads the log.
 */
#include "core/KwStatusReporter.h"
#include "core/KwAppServices.h"
#include "core/KwBaseText.h"
#include "core/KwCommonWords.h"
#include "support/FakeAlertPresenter.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reports shown through the fake alert service; the default reporter is restored afterwards.
class KwStatusReporterTest : public FakeAlertPresenter
{
protected:
    void TearDown() override
    {
        // The reporter is a global, so one replaced by a test would stay in force for the tests
        // after it.
        gCurrentStatusReporter = &KwStatusAlertReporter;
        FakeAlertPresenter::TearDown();
    }
};

const QString kDefaultTitle = QStringLiteral("KW-STATUS > ERROR-1");

} // namespace

TEST_F(KwStatusReporterTest, ReportToUserShowsOneAlertWithAnOkButton)
{
    // Guards the starting point: another reporter left in place would make the checks below
    // meaningless.
    ASSERT_EQ(gCurrentStatusReporter, &KwStatusAlertReporter);
    int completions = 0;
    EXPECT_TRUE(KwStatus::ReportToUser("Import failed", "", [&completions](KwStatus* s) {
        ++completions;
        EXPECT_EQ(s, nullptr);
    }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, KwBaseText("KW-STATUS > ERROR-1"))
        << "an empty message leaves the default title";
    EXPECT_EQ(alerts[0].message, "Import failed");
    EXPECT_EQ(alerts[0].buttons, QStringList{COMMON_STR_OK});
    EXPECT_NE(gReportingStatusNow, 0u);
    EXPECT_EQ(gReportingStatusPage, Page());
    Choose(0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(gReportingStatusNow, 0u);

    // With two texts the first is the title and the second the message. Above, with the second one
    // empty, the first became the message.
    EXPECT_TRUE(KwStatus::ReportToUser("Import failed", "The file is damaged.", nullptr));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].title, "Import failed");
    EXPECT_EQ(alerts[1].message, "The file is damaged.") << "code -1 adds no error number";
    // The argument picks the alert, here the second, not a button.
    Choose(1); // no completion given
}

TEST_F(KwStatusReporterTest, SecondReportWhileTheFirstIsUp)
{
    KwStatus first(KW_ERR_IO), second(KW_ERR_MALFORMED);
    EXPECT_TRUE(first.Report());
    // Kept to show that the second report puts its own token in place. Dismissing the first alert
    // must then leave that newer token alone.
    const uint64_t firstToken = gReportingStatusNow;
    EXPECT_TRUE(second.Report());
    ASSERT_EQ(alerts.size(), 2u) << "the second status gets an alert of its own";
    EXPECT_NE(gReportingStatusNow, firstToken);
    // 79 is 4 * 16 + 15, hence 0x4F.
    EXPECT_NE(alerts[1].message.indexOf("[ERROR# 79:0x4F]"), -1) << alerts[1].message.toStdString();

    Choose(0);
    EXPECT_NE(gReportingStatusNow, 0u) << "dismissing the first alert leaves the second one known";
    Choose(1);
    EXPECT_EQ(gReportingStatusNow, 0u);

    EXPECT_TRUE(first.hasBeenReported);
    EXPECT_FALSE(first.Report()) << "a status is reported once";
    EXPECT_EQ(alerts.size(), 2u);
    // Starting a new unit of work lifts the block on a second report. This gives the third alert,
    // and the successful status below adds none.
    first.BeginToWork("again");
    first.EndWorkFailure(KW_ERR_IO);
    EXPECT_TRUE(first.Report()) << "a new unit of work may be reported again";

    KwStatus fine;
    EXPECT_FALSE(fine.Report());
    EXPECT_FALSE(fine.hasBeenReported);
    EXPECT_EQ(alerts.size(), 3u);
}

TEST_F(KwStatusReporterTest, AlertDismissedWhilePresented)
{
    // The alert is answered while it is still being presented. The completion has run by the time
    // the call returns, yet the result is false because no alert is left up.
    answersAtOnce = true;
    bool completed = false;
    EXPECT_FALSE(KwStatus::ReportToUser("T", "M", [&completed](KwStatus*) { completed = true; }));
    EXPECT_TRUE(completed);
    EXPECT_EQ(gReportingStatusNow, 0u);
    KwStatus status(KW_ERR_IO);
    EXPECT_FALSE(status.Report());
    EXPECT_FALSE(status.hasBeenReported);
}

TEST_F(KwStatusReporterTest, WithoutAReporterNothingIsShown)
{
    gCurrentStatusReporter = [](KwStatus*, const KwStatusCompletion&) { return false; };
    EXPECT_FALSE(KwStatus::ReportToUser("T", "M"));
    KwStatus status(KW_ERR_IO);
    EXPECT_FALSE(status.Report());
    EXPECT_FALSE(status.hasBeenReported);
    EXPECT_TRUE(alerts.empty());
    // The real reporter, called directly, refuses a null status.
    EXPECT_FALSE(KwStatusAlertReporter(nullptr, nullptr));
}

TEST_F(KwStatusReporterTest, ReportsFromOtherThreadsAreShownOnTheMainThread)
{
    bool answer = false;
    // The worker's report must keep its own copy of the texts, since the status dies with the
    // thread. Joining first also makes it safe to read answer.
    std::thread([&answer] {
        auto status = std::make_unique<KwStatus>(KwStr("Worker failed"));
        status->SetTitle("Background");
        answer = status->Report();
    }).join(); // the status is gone before its alert is shown
    EXPECT_TRUE(answer);
    EXPECT_TRUE(alerts.empty());
    // The alert waits in the main thread's event queue and appears once events are processed here.
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Background");
    EXPECT_EQ(alerts[0].message, "Worker failed");
    Choose(0);
    EXPECT_EQ(gReportingStatusNow, 0u);
}

// A plain TEST under another suite name, since googletest does not let TEST and TEST_F share one.
// The log line joins title, message and button with bars.
TEST(KwStatusReporter, HeadlessAlertIsLogged)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KwStatus::ReportToUser("Export", "Disk full")) << "the headless alert is gone at once";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Export | Disk full | [" + COMMON_STR_OK.toStdString() + "]"), std::string::npos)
        << log;
}
