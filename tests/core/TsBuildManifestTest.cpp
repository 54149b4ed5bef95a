/*
 * Checks how date and time strings become seconds, how a list of stamps becomes report lines, and
 * what registering a file keeps. The report function takes both the entries and the current time
 * as arguments, so the tests choose the clock and get the same text on each run. Ages between
 * files come from the entries' own stamps, while the clock matters just for the line that tells
 * how long ago the newest file was compiled. Most checks search the joined text for fragments.
 */
#include "core/TsBuildManifest.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

namespace {

// The day is fixed, so entries differ in age by their times alone.
TsBuildStampEntry Entry(const char* file, const char* time)
{
    return {QString::fromLatin1(file), QStringLiteral("Jan 15 2026"), QString::fromLatin1(time)};
}

TEST(TsBuildManifest, ParsesTheCompilersStamps)
{
    const int64_t noon = TsBuildParseStamp(QStringLiteral("Jan 15 2026"), QStringLiteral("12:00:00"));
    // A stamp names no time zone and is read as local time. The expected value is built the same
    // way, so the test holds in whichever zone it runs.
    EXPECT_EQ(noon, QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch());
    // A day below 10 is padded with a blank.
    EXPECT_EQ(TsBuildParseStamp(QStringLiteral("Dec  7 2026"), QStringLiteral("08:05:09")),
              QDateTime(QDate(2026, 12, 7), QTime(8, 5, 9), Qt::LocalTime).toSecsSinceEpoch());
    // Zero is the failure value: an empty date, an unknown month, the day before the month, and a
    // missing year.
    for (const char* date : {"", "Foo 15 2026", "15 Jan 2026", "Jan 15"})
        EXPECT_EQ(TsBuildParseStamp(QString::fromLatin1(date), QStringLiteral("12:00:00")), 0) << date;
    // A good date doesn't rescue a bad time; hour 25 fails the whole stamp.
    EXPECT_EQ(TsBuildParseStamp(QStringLiteral("Jan 15 2026"), QStringLiteral("25:00:00")), 0);
}

TEST(TsBuildManifest, WithoutStampsTheManifestSaysSo)
{
    const QStringList lines = TsBuildManifest::LogLines({}, 1'800'000'000);
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("PROPS NOT REGISTERED -- can't verify WatermarkPropsPanel")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("(no files registered -- add TS_TU_BUILD_STAMP(); at file scope)")));
    EXPECT_FALSE(text.contains(QStringLiteral("[  OK ]")));
    EXPECT_FALSE(text.contains(QStringLiteral("newest tracked file compiled")));
}

TEST(TsBuildManifest, FilesOlderThanTheWindowAreStale)
{
    const int64_t newest = TsBuildParseStamp(QStringLiteral("Jan 15 2026"), QStringLiteral("12:31:00"));
    const std::vector<TsBuildStampEntry> entries{Entry("MainPanel.cpp", "12:00:00"),
                                                 Entry("CanvasView.cpp", "12:31:00"),
                                                 Entry("WatermarkPropsPanel.cpp", "12:01:00")};
    // The clock stands 125 seconds after the newest stamp, which the age line below prints as 2m
    // 5s.
    const QStringList lines = TsBuildManifest::LogLines(entries, newest + 125);
    const QString text = lines.join(QLatin1Char('\n'));
    // 31 minutes older: stale; 30 minutes: fine.
    EXPECT_TRUE(text.contains(QStringLiteral("##  [STALE]  MainPanel.cpp")));
    EXPECT_TRUE(text.contains(QStringLiteral("   <-- 31m 0s OLDER than newest!")));
    EXPECT_TRUE(text.contains(QStringLiteral("##  [  OK ]  WatermarkPropsPanel.cpp")));
    // 12:31:00 less 12:01:00 is exactly 1800 seconds, so the limit itself still counts as fresh.
    // This verdict concerns the tracked file alone and stays green although MainPanel.cpp is
    // stale.
    EXPECT_TRUE(text.contains(QStringLiteral("[Ts+ PROPS] 🟢🟢🟢 FRESH -- SAFE TO TEST. "
                                             "WatermarkPropsPanel.cpp compiled Jan 15 2026 12:01:00.")));
    EXPECT_TRUE(text.contains(QStringLiteral("##  newest tracked file compiled 2m 5s ago (vs wall clock)")));
    EXPECT_TRUE(text.contains(QStringLiteral("STALE FILE(S) ABOVE -- YOU ARE RUNNING OLD CODE FOR THEM")));
    // The tracked file's entry comes first, then the others in registration order.
    const int tracked = text.indexOf(QStringLiteral("]  WatermarkPropsPanel.cpp"));
    // The "]  " prefix finds the entry line and not the verdict line, which names the same file.
    EXPECT_LT(tracked, text.indexOf(QStringLiteral("]  MainPanel.cpp")));
    EXPECT_LT(text.indexOf(QStringLiteral("]  MainPanel.cpp")),
              text.indexOf(QStringLiteral("]  CanvasView.cpp")));
    // The rules and every summary line are 80 characters with "##" at both ends.
    for (const QString& line : lines) {
        // Entry lines vary with the file name, so they are left out of the width check.
        if (!line.startsWith(QStringLiteral("##")) || line.contains(QStringLiteral("  ["))) continue;
        if (line.contains(QStringLiteral("newest tracked file"))) continue;
        EXPECT_EQ(line.size(), 80) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("##"))) << line.toStdString();
    }
}

TEST(TsBuildManifest, AStaleTrackedFileAndAFutureStamp)
{
    const int64_t newest = TsBuildParseStamp(QStringLiteral("Jan 15 2026"), QStringLiteral("13:00:00"));
    // The clock is 12:59:00 here. The expected 60m 0s therefore shows that staleness is measured
    // from the newest entry, 13:00:00, since the clock would give 59 minutes.
    const QStringList lines = TsBuildManifest::LogLines(
        {Entry("WatermarkPropsPanel.cpp", "12:00:00"), Entry("MainPanel.cpp", "13:00:00")}, newest - 60);
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(
        text.contains(QStringLiteral("[Ts+ PROPS] 🔴🔴🔴 STALE -- DO NOT TEST. WatermarkPropsPanel.cpp")));
    EXPECT_TRUE(text.contains(QStringLiteral("60m 0s")));
    // The newest stamp lies ahead of the clock: no age line.
    EXPECT_FALSE(text.contains(QStringLiteral("newest tracked file compiled")));
}

TEST(TsBuildManifest, RegistersTheFileNameOnly)
{
    TsBuildManifest manifest;
    manifest.Register("/work/source/shell/MainPanel.cpp", "Jan 15 2026", "12:00:00");
    ASSERT_EQ(manifest.Entries().size(), 1u);
    // The directories are cut off, which lets an entry match a bare file name.
    EXPECT_EQ(manifest.Entries()[0].file, QStringLiteral("MainPanel.cpp"));
    EXPECT_EQ(manifest.Entries()[0].date, QStringLiteral("Jan 15 2026"));
}

} // namespace
