/*
 * Checks how a text is resolved: percent keywords are replaced, then quotation marks become
 * guillemets, and backslash escapes become white space. Keywords work only while an OS version and
 * an orientation are set, which the fixture provides; the plain tests run without it and expect
 * keywords to stay as they are. Registered keywords outlive the call that sets them, so the order
 * of calls within a test matters.
 */
#include "core/KwStrResolve.h"
#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "support/InterfaceGlobals.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstring>
#include <string>

namespace {

// Sets the framework's identity as its initialisation does and restores the process state afterwards.
class KwStrResolveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gAppName = QStringLiteral("tessaro");
        gAppTitle = QStringLiteral("Tessaro+");
        gAppVersion = QStringLiteral("1.0.0");
        globals.emplace();
        globals->SetSystem(6.1f, 4);
    }
    // The plain tests below expect %OK to stay untouched, so the values set above must not outlast
    // a fixture test.
    void TearDown() override
    {
        gAppName = gAppTitle = gAppVersion = QString();
        globals.reset();
    }
    // Optional, so that the object is made after the application's names are set and destroyed in
    // TearDown.
    std::optional<InterfaceGlobals> globals;
};

std::string Resolved(const char* text)
{
    return KwStrResolve(KwStr(text)).toStdString();
}

const std::string kOk = COMMON_STR_OK.toStdString();

} // namespace

// Keywords match in either letter case and need no word end after them, so %OKAY gives the OK word
// followed by AY. A percent sign that starts no known keyword stays.
TEST_F(KwStrResolveTest, KeywordsOnceTheFrameworkIsInitialised)
{
    EXPECT_EQ(Resolved("Press %ok to save %APP_NAME"), "Press " + kOk + " to save Tessaro+");
    EXPECT_EQ(Resolved("%OKAY"), kOk + "AY") << "no word boundary";
    EXPECT_EQ(Resolved("%Cancel or %app_version"), COMMON_STR_CANCEL.toStdString() + " or 1.0.0");
    EXPECT_EQ(Resolved("100% sure, %UNKNOWN"), "100% sure, %UNKNOWN");
    EXPECT_EQ(Resolved(""), "");

    // With either value at 0 the keywords stay, but quotes and escapes are still resolved.
    globals->SetSystem(0, 4);
    EXPECT_EQ(Resolved("Press %OK \"now\"\\n"), "Press %OK \xC2\xABnow\xC2\xBB\n") << "no OS version yet";
    globals->SetSystem(6.1f, 0);
    EXPECT_EQ(Resolved("%APP_NAME\\t'"), "%APP_NAME    '") << "no orientation yet";
}

TEST_F(KwStrResolveTest, RegisteredKeywords)
{
    Resolved("%OK"); // registers the built-in keywords first
    // A value holding the keyword itself is replaced once, and the search goes on after it.
    KwStr::SetPercentKeyword("OK", "%OK");
    EXPECT_EQ(Resolved("%OK and %ok"), "%OK and %OK");
    // Names match with or without the percent sign and in either case, so this overwrites the
    // entry set as "OK" above and puts the usual word back.
    KwStr::SetPercentKeyword("%ok", COMMON_STR_OK);
    EXPECT_EQ(Resolved("%OK"), kOk);

    // New keywords are appended; a value may hold a keyword registered later, which is then replaced too.
    KwStr::SetPercentKeyword("%TS_FIRST", "<<%TS_SECOND>>");
    KwStr::SetPercentKeyword("ts_second", "2");
    // Traced: %ts_first becomes <<%TS_SECOND>>, then <<2>>, then the guillemets. The literal is
    // split because a hex escape takes in every hex digit after it, so \xAB2 would be read as one
    // escape.
    EXPECT_EQ(Resolved("%ts_first"), "\xC2\xAB"
                                     "2\xC2\xBB")
        << "quotes resolve after keywords";
    KwStr::SetPercentKeyword("Ts_Second", "3"); // same keyword, new value
    // Neither name has anything left beside the percent sign. If they were registered, the lone %
    // in the next text would be replaced.
    KwStr::SetPercentKeyword("%", "ignored");
    KwStr::SetPercentKeyword("", "ignored");
    EXPECT_EQ(Resolved("%TS_FIRST %"), "\xC2\xAB"
                                       "3\xC2\xBB %");
    KwStr::SetPercentKeyword("TS_EMPTY", "");
    EXPECT_EQ(Resolved("a%TS_EMPTYb"), "ab");
}

TEST(KwStrResolve, QuotesAndEscapes)
{
    struct Case
    {
        const char* text;
        const char* want;
    };
    // Marks change once an opening one has a closing one after it; then a leftover opening mark
    // changes too, as in "a" "b. Without such a pair they stay, as in <<a or b>> <<a. A tab escape
    // becomes four spaces, and unknown escapes such as \x stay.
    const Case cases[] = {
        {"say \"hi\"", "say \xC2\xABhi\xC2\xBB"},
        {"a single \" stays", "a single \" stays"},
        {"\"a\" \"b", "\xC2\xAB"
                      "a\xC2\xBB \xC2\xAB"
                      "b"},
        {"<<a>> <<b", "\xC2\xAB"
                      "a\xC2\xBB \xC2\xAB"
                      "b"},
        {"<<a", "<<a"},
        {"b>> <<a", "b>> <<a"},
        {"\xE2\x80\x9Cx\xE2\x80\x9D", "\xC2\xAB"
                                      "x\xC2\xBB"},
        {"\xC2\xAB"
         "kept\xC2\xBB",
         "\xC2\xAB"
         "kept\xC2\xBB"},
        {"a\\tb", "a    b"},
        {"a\\nb", "a\nb"},
        {"\\nt", "\nt"},
        {"\\t\\n\\x", "    \n\\x"},
        {"%OK stays before start-up", "%OK stays before start-up"},
    };
    for (const Case& c : cases) EXPECT_EQ(Resolved(c.text), c.want) << c.text;
}

TEST(KwStrResolve, QuotesInPlaceAreCutAtACharacter)
{
    char buffer[8];
    std::strcpy(buffer, "\"ab\"");
    // Each mark grows from one byte to two, so 4 bytes become 6 and the terminator still fits.
    EXPECT_TRUE(KwStrResolveQuotes(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "\xC2\xAB"
                         "ab\xC2\xBB"); // 6 bytes fit
    std::strcpy(buffer, "\"abc\"");
    // The size passed is the limit, not the array's length, and it includes the terminator. Only
    // one byte is left for the two-byte closing mark, so the whole mark goes.
    EXPECT_TRUE(KwStrResolveQuotes(buffer, 7)); // 7 bytes needed, 6 allowed: the closing mark is dropped
    EXPECT_STREQ(buffer, "\xC2\xAB"
                         "abc");
    EXPECT_FALSE(KwStrResolveQuotes(nullptr, 8));
}
