/*
 * Compares the text made for numbers, dates, durations, ages and data sizes with literals or with
 * wording read by key through Text(). A TestLocaleScope sets the locale for the block it lives in,
 * so each expected text belongs to the scope around it. Calendar dates go through ReferenceTime,
 * which turns them into the seconds the formatters take. Cases that depend on the clock leave room
 * for the time that passes between the test's reading and the formatter's own.
 */
#include "core/KwStrFormat.h"
#include "core/KwBaseText.h"
#include "core/KwCommonWords.h"
#include "core/KwStatus.h"
#include "support/KwStrTestText.h"
#include "support/TestLocaleScope.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <cfloat>
#include <limits>

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// The result counts seconds from 1 January 2001, 00:00 UTC, which is 978307200 in Unix time. One
// hour after that moment therefore gives 3600. Dividing by 1000.0 keeps the milliseconds as a
// fraction.
double ReferenceTime(const QDateTime& moment)
{
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

// Reading the wording by key lets the checks follow a change of the wording, but not a change of
// the key.
QString Text(const char* key)
{
    return KwBaseText(key);
}

} // namespace

TEST(KwStrFormat, NumbersInTheUsersLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        const char* english;
        const char* german;
    };
    // At most two decimals are kept and trailing zeros go: 1234.5678 becomes 1,234.57, while
    // 1234.5 keeps one. 0.004 rounds to the digit 0 and is not spelled out, unlike 1e-9 below.
    const Case cases[] = {
        {1234, "1,234", "1.234"},
        {1234.5678, "1,234.57", "1.234,57"},
        {1234.5, "1,234.5", "1.234,5"},
        {-0.25, "-0.25", "-0,25"},
        {0.004, "0", "0"},
        {1e20, "100,000,000,000,000,000,000", "100.000.000.000.000.000.000"},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the English scope before the German one starts, so the two
            // never nest.
            TestLocaleScope scope(nullptr, kEnglish);
            EXPECT_EQ(Str(KwStrFormatNumber(c.value)), c.english) << c.value;
        }
        TestLocaleScope scope(nullptr, kGerman);
        EXPECT_EQ(Str(KwStrFormatNumber(c.value)), c.german) << c.value;
    }

    // Zero, tiny, infinite and NaN values are spelled out.
    TestLocaleScope scope(nullptr, kEnglish);
    EXPECT_EQ(KwStrFormatNumber(0).GetQString(), Text("KWLIB_NUMBER_ZERO"));
    EXPECT_EQ(KwStrFormatNumber(-0.0).GetQString(), Text("KWLIB_NUMBER_ZERO"));
    EXPECT_EQ(KwStrFormatNumber(1e-9).GetQString(), Text("KWLIB_NUMBER_ZERO"));
    EXPECT_EQ(KwStrFormatNumber(std::numeric_limits<double>::denorm_min()).GetQString(),
              Text("KWLIB_NUMBER_ZERO"));
    EXPECT_EQ(KwStrFormatNumber(inf).GetQString(), Text("KWLIB_NUMBER_INFINITY"));
    // The minus sign is put in front of the same word that positive infinity uses.
    EXPECT_EQ(KwStrFormatNumber(-inf).GetQString(), QStringLiteral("-") + Text("KWLIB_NUMBER_INFINITY"));
    EXPECT_EQ(KwStrFormatNumber(std::numeric_limits<double>::quiet_NaN()).GetQString(),
              Text("KWLIB_NUMBER_NAN"));
    // A literal, because the comparisons above would still pass if the key gave a wrong text on
    // both sides.
    EXPECT_STREQ(KwStrFormatNumber(0), "zero");
}

TEST(KwStrFormat, DateTagsUseFixedDigits)
{
    // The 59 seconds show that the tag cuts to the minute and does not round: 09:30:59 gives 0930,
    // not 0931.
    const QDateTime moment(QDate(2024, 3, 15), QTime(9, 30, 59));
    const double time = ReferenceTime(moment);
    // Tags become parts of file names: the same digits under every locale.
    for (const QLocale& locale : {kEnglish, kGerman, QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        TestLocaleScope scope(nullptr, locale);
        EXPECT_STREQ(KwStrFormatDateTime(time, "TAG"), "2024.03.15.0930");
        EXPECT_STREQ(KwStrFormatDateTag(time), "2024-03-15-0930");
    }

    // 0 is now (for the date tag, so is anything of magnitude up to 2^-23).
    const auto nowTags = [](const char* pattern) {
        // Both this minute and the next are accepted, as the minute may turn before the formatter
        // reads the clock: 09:30:59.9 here can be 09:31 there. Since C++17 the list is built
        // before the argument of contains() is evaluated, so the formatter's reading is the later
        // one.
        const QDateTime now = QDateTime::currentDateTime();
        return QStringList{now.toString(QString::fromLatin1(pattern)),
                           now.addSecs(60).toString(QString::fromLatin1(pattern))};
    };
    EXPECT_TRUE(nowTags("yyyy.MM.dd.HHmm").contains(KwStrFormatDateTime(0).GetQString()));
    EXPECT_TRUE(nowTags("yyyy-MM-dd-HHmm").contains(KwStrFormatDateTag(0).GetQString()));
    EXPECT_TRUE(nowTags("yyyy-MM-dd-HHmm").contains(KwStrFormatDateTag(-1e-8).GetQString()));
    // A small time is a date of 2001, not now.
    const QString early = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(978307200 + 3600),
                                                QStringLiteral("yyyy-MM-dd-HHmm"));
    // The expected text is built in the machine's own time zone, so the check holds wherever the
    // test runs.
    EXPECT_EQ(KwStrFormatDateTag(3600).GetQString(), early);
    // Times that no date can hold give the empty text, never a crash.
    EXPECT_STREQ(KwStrFormatDateTag(std::numeric_limits<double>::quiet_NaN()), "");
    // 1e300 seconds do not fit in 64-bit milliseconds, and converting such a double to an integer
    // is undefined in C++, so the range has to be settled before any conversion.
    EXPECT_STREQ(KwStrFormatDateTime(1e300), "");
}

TEST(KwStrFormat, FileDates)
{
    TestLocaleScope scope(nullptr, kEnglish);
    const double inf = std::numeric_limits<double>::infinity();
    // Being positive and finite is not enough to count as a date: 234487808.0 and FLT_MAX give the
    // not-available word too.
    for (double time : {0.0, -1.0, 234487808.0, static_cast<double>(FLT_MAX), inf, -inf,
                        std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(KwStrFormatFileDate(time).GetQString(), COMMON_STR_NA) << time;

    const QString text =
        KwStrFormatFileDate(ReferenceTime(QDateTime(QDate(2024, 3, 15), QTime(9, 30)))).GetQString();
    // Only the date and the time are looked for, which leaves the separator between them and any
    // day-period mark open.
    EXPECT_TRUE(text.contains(QStringLiteral("3/15/24"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("9:30"))) << text.toStdString();
}

TEST(KwStrFormat, Durations)
{
    const QString seconds = Text("KWLIB_TIME_SECONDS");
    const QString minutes = Text("KWLIB_TIME_MINUTES");
    struct Case
    {
        double seconds;
        KwStr expected;
    };
    // Below 120 seconds in magnitude the text has seconds with a fraction, from there on whole
    // minutes and seconds. The rest is cut, not rounded: 7384.9 is 123 * 60 + 4.9 and gives 123
    // and 4. Both parts carry the sign, so -150 gives -2 and -30. FLT_MAX reads as 0 seconds, and
    // minutes beyond the int range stop at 2147483647 with 0 seconds.
    const Case cases[] = {
        {0, KwStr(seconds, 0.0f)},
        {119.5, KwStr(seconds, 119.5f)},
        {-30, KwStr(seconds, -30.0f)},
        {static_cast<double>(FLT_MAX), KwStr(seconds, 0.0f)},
        {120, KwStr(minutes, 2, 0)},
        {3725, KwStr(minutes, 62, 5)},
        // Whole hours stay in the minutes.
        {3700, KwStr(minutes, 61, 40)},
        {7384.9, KwStr(minutes, 123, 4)},
        {-150, KwStr(minutes, -2, -30)},
        {1e300, KwStr(minutes, 2147483647, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(KwStrFormatDuration(c.seconds)), Str(c.expected)) << c.seconds;
    EXPECT_STREQ(KwStrFormatDuration(3700), "61 min 40 s");
    // 12.25 is exact in binary, so one decimal is a tie, which goes to the even digit.
    EXPECT_STREQ(KwStrFormatDuration(12.25), "12.2 s");

    EXPECT_EQ(Str(KwStrFormatTimeSince(static_cast<double>(FLT_MAX))), Str(KwStr(seconds, 0.0f)));
    // The extra 0.2 keeps the value off the minute's edge: the text stays at 10 minutes 0 seconds
    // as long as less than 0.8 seconds pass before the second clock reading.
    EXPECT_EQ(Str(KwStrFormatTimeSince(KwGetReferenceTime() - 600.2)), Str(KwStr(minutes, 10, 0)));
}

TEST(KwStrFormat, Ages)
{
    const double now = KwGetReferenceTime();
    const double day = 86400;
    // Today and yesterday are calendar days that turn at local midnight, so an hour before this
    // moment is yesterday however short the time since.
    const double startOfToday = ReferenceTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    const auto key = [](const char* name) { return KwStr(Text(name)); };
    const auto days = [](int n) { return KwStr(Text("KWLIB_TIME_AGO_DAYS"), n); };
    struct Case
    {
        double value;
        KwStr expected;
    };
    // Ages of 3 and 7 days have wording of their own, while 20 and 40 go through the counted form.
    // Years take over later: 400 days is one year and more, 800 two, and 1200 / 365 = 3.28 gives
    // the counted form with 3. An age of 3600 passed directly gives 0 days, not the word for
    // today.
    const Case cases[] = {
        {startOfToday + 0.5, key("KWLIB_TIME_AGO_TODAY")},
        {startOfToday - 3600, key("KWLIB_TIME_AGO_YESTERDAY")},
        {now - 3 * day, key("KWLIB_TIME_AGO_DAYS_3")},
        {now - 7 * day - 60, key("KWLIB_TIME_AGO_DAYS_7")},
        {now - 40 * day, days(40)},
        {now - 400 * day, key("KWLIB_TIME_AGO_YEARS_1_PLUS")},
        {now - 800 * day, key("KWLIB_TIME_AGO_YEARS_2_PLUS")},
        {now - 1200 * day, KwStr(Text("KWLIB_TIME_AGO_YEARS"), 3)},
        // Values up to October 2009 are ages in seconds.
        {3 * day + 5, key("KWLIB_TIME_AGO_DAYS_3")},
        {20 * day, days(20)},
        {3600, days(0)},
        // Nothing in the future, nothing not above 0.
        {now + 3600, KwStr(COMMON_STR_NA)},
        {0, KwStr(COMMON_STR_NA)},
        {-5, KwStr(COMMON_STR_NA)},
        {std::numeric_limits<double>::quiet_NaN(), KwStr(COMMON_STR_NA)},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(KwStrFormatTimeAgo(c.value)), Str(c.expected)) << c.value;
}

TEST(KwStrFormat, DataSizesInDecimalUnits)
{
    struct Case
    {
        long long bytes;
        const char* english;
        const char* german;
    };
    // Units step at 1000, not 1024. Bytes are whole numbers, larger units have one decimal:
    // 1234567 / 1000000 = 1.23 gives 1.2 MB. The locale changes the decimal mark and also the word
    // for bytes.
    const Case cases[] = {
        {0, "0 bytes", "0 Bytes"},     {999, "999 bytes", "999 Bytes"},    {1000, "1.0 kB", "1,0 kB"},
        {1234567, "1.2 MB", "1,2 MB"}, {5000000000LL, "5.0 GB", "5,0 GB"},
    };
    for (const Case& c : cases) {
        {
            TestLocaleScope scope(nullptr, kEnglish);
            EXPECT_STREQ(KwStrFormatDataSize(c.bytes), c.english);
        }
        TestLocaleScope scope(nullptr, kGerman);
        EXPECT_STREQ(KwStrFormatDataSize(c.bytes), c.german);
    }
}
