/*
 * A KwStatus records how a unit of work went: BeginToWork opens the unit, and an EndWork call
 * closes it with success, failure or cancel. The tests check which codes count as failures, how
 * messages are built, what a new unit keeps or drops, and how errors are copied, matched and
 * thrown. Each test builds its own statuses, so they do not depend on each other's order. The last
 * two cover the log reporter and the conversion of dates to reference time.
 */
#include "core/KwStatus.h"
#include "core/KwBaseText.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <cmath>
#include <limits>

namespace {

// The related values are looked up by QString, while the key constants are plain C strings.
QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace

TEST(KwStatus, DefaultIsSuccessWithoutMessage)
{
    // Message and last work are null, not merely empty, and there is no error object at all. The
    // title is the exception and falls back to a fixed text.
    const KwStatus status;
    EXPECT_TRUE(status.IsSuccess());
    EXPECT_FALSE(status.IsFailure());
    EXPECT_EQ(status.GetError(), nullptr);
    EXPECT_TRUE(status.GetMessage().isNull());
    EXPECT_TRUE(status.GetLastWork().isNull());
    EXPECT_EQ(status.GetTitle(), KwBaseText("KW-STATUS > ERROR-1"));
}

TEST(KwStatus, CodeConstructorAndMessages)
{
    const KwStatus malformed(KW_ERR_MALFORMED);
    EXPECT_TRUE(malformed.IsFailure());
    EXPECT_EQ(malformed.GetDomain(), QString(KW_DOMAIN_POSIX));
    // The message is the text for the code, a blank line, then the code in decimal and hex.
    EXPECT_TRUE(malformed.GetMessage().endsWith(QStringLiteral("\n\n[ERROR# 79:0x4F]")))
        << malformed.GetMessage().toStdString();
    EXPECT_TRUE(malformed.GetMessage().startsWith(QStringLiteral("The data is damaged.")));

    // The constructor takes these codes as no failure. EndWorkFailure differs: there 0 is recorded
    // as -1.
    for (int code : {KW_UNSET_INT, 40000, -40000, 0}) EXPECT_TRUE(KwStatus(code).IsSuccess()) << code;

    const KwStatus cancelled(-999, KW_DOMAIN_URL);
    // The hex part shows the 32-bit two's complement: 2^32 - 999 is 0xFFFFFC19.
    EXPECT_TRUE(cancelled.GetMessage().endsWith(QStringLiteral("[ERROR# -999:0xFFFFFC19]")));
    EXPECT_TRUE(cancelled.GetMessage().contains(QString(KW_DOMAIN_URL)));
    EXPECT_TRUE(cancelled.IsCancel());

    const KwStatus plain{KwStr("Disk full")};
    // A text without a code gets -1, and for that code no error tag is added to the message.
    EXPECT_EQ(plain.GetCode(), -1);
    EXPECT_EQ(plain.GetMessage(), QStringLiteral("Disk full"));

    KwStatus withMessage;
    withMessage.BeginToWork("Save");
    withMessage.EndWorkFailure(KwStr("Could not write"));
    EXPECT_EQ(withMessage.GetMessage(), QStringLiteral("Could not write"));
}

TEST(KwStatus, FirstFailureWins)
{
    KwStatus status;
    status.BeginToWork("Load");
    // The first code stays. A later code, text or cancel does not replace it, so the cause nearest
    // to the fault is what gets reported.
    status.EndWorkFailure(KW_ERR_IO);
    status.EndWorkFailure(KW_ERR_NO_MEMORY);
    status.EndWorkFailure(KwStr("later"));
    EXPECT_EQ(status.GetCode(), KW_ERR_IO);

    KwStatus cancel;
    cancel.BeginToWork("Load");
    cancel.EndWorkFailure(KW_ERR_IO);
    cancel.EndWorkCancel();
    EXPECT_EQ(cancel.GetCode(), KW_ERR_IO);

    // A failure given without a code is still a failure.
    KwStatus zero;
    zero.EndWorkFailure(0);
    EXPECT_TRUE(zero.IsFailure());
    EXPECT_EQ(zero.GetCode(), -1);
}

TEST(KwStatus, BeginToWorkDescriptionsAndReset)
{
    KwStatus status;
    // The full stop at the end is dropped from the description.
    status.BeginToWork("Save.");
    EXPECT_EQ(status.GetLastWork(), QStringLiteral("Save"));
    status.BeginToWork("Load");
    // A null description keeps the previous one. With no previous one, as in fresh below, the "not
    // available" text is used.
    status.BeginToWork(KwStr());
    EXPECT_EQ(status.GetLastWork(), QStringLiteral("Load"));

    KwStatus fresh;
    fresh.BeginToWork(KwStr());
    EXPECT_EQ(fresh.GetLastWork(), COMMON_STR_NA);

    // After a success the related values stay; after a failure they are gone.
    KwStatus kept;
    kept.BeginToWork("One");
    kept.SetTitle("Title");
    kept.SetRelatedNSObj(Key(KW_KEY_FILE_PATH), QStringLiteral("/tmp/a"));
    kept.EndWorkSuccess();
    kept.BeginToWork("Two");
    EXPECT_EQ(kept.GetTitle(), QStringLiteral("Title"));
    EXPECT_EQ(kept.GetRelatedNSObj(Key(KW_KEY_FILE_PATH)).toString(), QStringLiteral("/tmp/a"));
    // This failure is what makes the next BeginToWork drop the title and the path, which had
    // outlived the change from "One" to "Two".
    kept.EndWorkFailure(KW_ERR_IO);
    kept.BeginToWork("Three");
    EXPECT_TRUE(kept.IsSuccess());
    EXPECT_EQ(kept.GetLastWork(), QStringLiteral("Three"));
    EXPECT_EQ(kept.GetTitle(), KwBaseText("KW-STATUS > ERROR-1"));
    EXPECT_FALSE(kept.GetRelatedNSObj(Key(KW_KEY_FILE_PATH)).isValid());
}

TEST(KwStatus, DurationsAndCancel)
{
    KwStatus status;
    status.BeginToWork("Work");
    EXPECT_TRUE(status.IsRunning());
    // The duration stays 0 while the unit runs. Ending it gives at least 0.01, even for work that
    // took no measurable time.
    EXPECT_EQ(status.workDuration, 0);
    status.EndWorkSuccess();
    EXPECT_GE(status.workDuration, 0.01);
    const double duration = status.workDuration;
    // The unit is already closed, so a second end must not measure again.
    status.EndWorkSuccess();
    EXPECT_EQ(status.workDuration, duration);

    KwStatus cancel;
    cancel.EndWorkCancel(); // outside a unit: nothing
    EXPECT_TRUE(cancel.IsSuccess());
    cancel.BeginToWork("Export");
    cancel.EndWorkCancel();
    EXPECT_EQ(cancel.GetCode(), KW_ERR_CANCELLED);
    EXPECT_TRUE(cancel.IsCancel());
    EXPECT_TRUE(cancel.IsFailure());
    // The flag is looked at when the question is asked: set after the cancel, it turns the answer
    // for the same recorded error.
    cancel.cancelIsSuccess = true;
    EXPECT_TRUE(cancel.IsSuccess());
}

TEST(KwStatus, ThrowOnErrorThrowsASeparateStatus)
{
    KwStatus status;
    status.SetThrowOnError(true);
    status.BeginToWork("Read");
    try {
        // The failure is recorded before the exception leaves: status keeps KW_ERR_IO, while the
        // thrown object is another status with code -1 in the POSIX domain.
        status.EndWorkFailure(KW_ERR_IO);
        FAIL() << "nothing thrown";
    } catch (const KwStatus& thrown) {
        EXPECT_EQ(thrown.GetCode(), -1);
        EXPECT_EQ(thrown.GetDomain(), QString(KW_DOMAIN_POSIX));
    }
    EXPECT_EQ(status.GetCode(), KW_ERR_IO);

    // Without an open unit nothing is thrown, but the failure is still recorded.
    KwStatus idle;
    idle.SetThrowOnError(true);
    EXPECT_NO_THROW(idle.EndWorkFailure(KW_ERR_IO));
    EXPECT_EQ(idle.GetCode(), KW_ERR_IO);
}

TEST(KwStatus, FailureJobRunsOnce)
{
    KwStatus status;
    int runs = 0;
    status.BeginToWork("Job");
    // The job runs inside EndWorkFailure, after the code has been set, and is then cleared so that
    // it cannot run a second time.
    status.asyncResultJob = [&runs](KwStatus* s) {
        ++runs;
        EXPECT_EQ(s->GetCode(), KW_ERR_IO);
    };
    status.EndWorkFailure(KW_ERR_IO);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(status.asyncResultJob);
    // The fallback given is true, so false must have been stored by the failure.
    EXPECT_FALSE(status.GetRelatedBool(Key(KW_KEY_RESULT), true));
}

TEST(KwStatus, FailureFromErrorsAndOtherStatuses)
{
    KwError error{KW_DOMAIN_COCOA, 3072, {}};
    error.userInfo.insert(Key(KW_KEY_TITLE), QStringLiteral("Cocoa"));
    KwStatus fromError;
    // Set before the failure to show that the error's own values replace the status's: the title
    // comes from the error and these details are gone.
    fromError.SetTechDetails("dropped");
    fromError.EndWorkFailure(error);
    EXPECT_EQ(fromError.GetCode(), 3072);
    EXPECT_EQ(fromError.GetDomain(), QString(KW_DOMAIN_COCOA));
    EXPECT_EQ(fromError.GetTitle(), QStringLiteral("Cocoa"));
    EXPECT_FALSE(fromError.GetRelatedNSObj(Key(KW_KEY_TECH_DETAILS)).isValid());
    EXPECT_TRUE(fromError.IsCancel());

    KwStatus zeroCode;
    // A code of 0 is turned into -1 here too, while the domain is kept.
    zeroCode.EndWorkFailure(KwError{KW_DOMAIN_URL, 0, {}});
    EXPECT_EQ(zeroCode.GetCode(), -1);
    EXPECT_EQ(zeroCode.GetDomain(), QString(KW_DOMAIN_URL));

    KwStatus copy(fromError);
    EXPECT_EQ(copy.GetCode(), 3072);
    EXPECT_EQ(copy.GetTitle(), QStringLiteral("Cocoa"));
    KwStatus assigned;
    // Opens a unit so that the assignment has a running state to overwrite.
    assigned.BeginToWork("x");
    assigned = fromError;
    EXPECT_EQ(assigned.GetCode(), 3072);
    EXPECT_FALSE(assigned.IsRunning());
    KwStatus fromSuccess(KwStatus{});
    EXPECT_EQ(fromSuccess.GetError(), nullptr);

    KwStatus other;
    other.SetTitle("Mine");
    // Failing with a status that holds no error still counts as a failure, with code -1, and
    // leaves the title already set.
    other.EndWorkFailure(KwStatus());
    EXPECT_EQ(other.GetCode(), -1);
    EXPECT_EQ(other.GetTitle(), QStringLiteral("Mine"));
}

TEST(KwStatus, MatchingAndCancellationTable)
{
    const KwError posix2{KW_DOMAIN_POSIX, 2, {}}, cocoa2{KW_DOMAIN_COCOA, 2, {}}, noDomain{QString(), 5, {}};
    // The list carries no length; the 0 ends it.
    const int list[] = {2, 5, 0};
    // Without a domain POSIX is meant: code 2 matches in POSIX but not in Cocoa. An error that has
    // no domain is taken as POSIX as well. A null list leaves the code unchecked.
    EXPECT_TRUE(KwStatus::DoesMatch(&posix2, QString(), list));
    EXPECT_FALSE(KwStatus::DoesMatch(&cocoa2, QString(), list));
    EXPECT_TRUE(KwStatus::DoesMatch(&posix2, QString(), nullptr));
    EXPECT_TRUE(KwStatus::DoesMatch(&noDomain, KW_DOMAIN_POSIX, list));
    EXPECT_FALSE(KwStatus::DoesMatch(nullptr, QString(), nullptr));

    const KwError five{KW_DOMAIN_POSIX, 5, {}}, zero{KW_DOMAIN_POSIX, 0, {}};
    // -1 asks for any failure, so 5 matches and 0 does not. The domain is compared without regard
    // to case.
    EXPECT_TRUE(KwStatus::IsError(&five, -1));
    EXPECT_FALSE(KwStatus::IsError(&zero, -1));
    EXPECT_TRUE(KwStatus::IsError(&five, 5, "nsposixerrordomain"));
    EXPECT_FALSE(KwStatus::IsError(&five, 6));
    EXPECT_FALSE(KwStatus::IsError(nullptr, -1));

    struct Row
    {
        const char* domain;
        int code;
        bool cancel;
    };
    // A code means cancel only together with its domain: 3072 does under Cocoa and Photos but not
    // under POSIX, and 89 does under POSIX but not under Cocoa.
    const Row rows[] = {{KW_DOMAIN_POSIX, 89, true},    {KW_DOMAIN_COCOA, 3072, true},
                        {KW_DOMAIN_URL, -999, true},    {KW_DOMAIN_URL, -1012, true},
                        {KW_DOMAIN_LOCATION, 10, true}, {KW_DOMAIN_LOCATION, 15, true},
                        {KW_DOMAIN_PHOTOS, 3072, true}, {KW_DOMAIN_POSIX, 3072, false},
                        {KW_DOMAIN_COCOA, 89, false},   {KW_DOMAIN_URL, -1001, false}};
    for (const Row& row : rows) {
        const KwError e{row.domain, row.code, {}};
        EXPECT_EQ(KwStatus::IsCancel(&e), row.cancel) << row.domain << " " << row.code;
    }
}

TEST(KwStatus, RelatedValues)
{
    KwStatus status;
    // Negative, unset and NaN limits all become 30 seconds.
    status.SetWorkTimeLimit(-1);
    EXPECT_FLOAT_EQ(status.GetRelatedNSObj(Key(KW_KEY_TIME_LIMIT)).toFloat(), 30);
    EXPECT_TRUE(status.IsSuccess()); // related values alone are no failure
    for (double unset : {KW_UNSET, std::numeric_limits<double>::quiet_NaN()}) {
        status.SetWorkTimeLimit(unset);
        EXPECT_FLOAT_EQ(status.GetRelatedNSObj(Key(KW_KEY_TIME_LIMIT)).toFloat(), 30);
    }
    status.SetWorkTimeLimit(2.5);
    EXPECT_FLOAT_EQ(status.GetRelatedNSObj(Key(KW_KEY_TIME_LIMIT)).toFloat(), 2.5f);

    status.SetRelatedNSObj(Key(KW_KEY_URL), QUrl::fromLocalFile("/tmp/x"));
    EXPECT_EQ(status.GetRelatedNSObj(Key(KW_KEY_URL)).toUrl().toLocalFile(), QStringLiteral("/tmp/x"));
    // An invalid QVariant removes the entry, so the next read answers its fallback 7.
    status.SetRelatedNSObj(Key(KW_KEY_URL), QVariant());
    EXPECT_EQ(status.GetRelatedNSObj(Key(KW_KEY_URL), 7).toInt(), 7);
    EXPECT_TRUE(status.GetRelatedBool(Key(KW_KEY_AUTO_FLUSH), true));
    // A stored false must win over the fallback true.
    status.SetRelatedNSObj(Key(KW_KEY_AUTO_FLUSH), false);
    EXPECT_FALSE(status.GetRelatedBool(Key(KW_KEY_AUTO_FLUSH), true));

    status.Clear();
    EXPECT_EQ(status.GetError(), nullptr);
    EXPECT_EQ(status.GetRelatedNSObj(Key(KW_KEY_TIME_LIMIT), 1).toInt(), 1);
}

TEST(KwStatus, LogReporterLogsAndCompletes)
{
    KwStatus status(KW_ERR_IO);
    status.SetTitle("Export");
    bool completed = false;
    testing::internal::CaptureStderr();
    // The log reporter has no alert to wait for, so the completion runs before the call returns,
    // with a null status.
    const bool shown = KwStatusLogReporter(&status, [&completed](KwStatus* s) {
        completed = true;
        EXPECT_EQ(s, nullptr);
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(completed);
    EXPECT_NE(log.find("Export: "), std::string::npos) << log;
    EXPECT_NE(log.find("[ERROR# 5:0x5]"), std::string::npos) << log;
}

TEST(KwStatus, ReferenceTimeOfADate)
{
    // Reference time counts seconds from this instant, negative before it. In the zone two hours
    // ahead (7200 s), 02:00 is the same instant and gives 0.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(KwReferenceTimeOf(reference), 0.0);
    EXPECT_DOUBLE_EQ(KwReferenceTimeOf(reference.addMSecs(1500)), 1.5);
    EXPECT_DOUBLE_EQ(KwReferenceTimeOf(reference.addSecs(-3600)), -3600.0);
    // A date in another zone counts the same instant.
    EXPECT_DOUBLE_EQ(KwReferenceTimeOf(QDateTime(QDate(2001, 1, 1), QTime(2, 0), QTimeZone(7200))), 0.0);
    // An invalid date also gives 0, so the result alone cannot tell it from the reference date.
    EXPECT_EQ(KwReferenceTimeOf(QDateTime()), 0.0);
    // The clock is read twice, a moment apart, hence the tolerance of 5 seconds.
    EXPECT_NEAR(KwReferenceTimeOf(QDateTime::currentDateTimeUtc()), KwGetReferenceTime(), 5.0);
}
