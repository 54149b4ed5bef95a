/*
 * Runs tables of good and bad input through the checks for hexadecimal numbers, integers, floats,
 * e-mail addresses and file names. The number checks want the whole text to be one number, so
 * anything left after it fails, even a space. Integers and floats are tried twice, with and
 * without negatives allowed. The float table serves two tests, the second under a locale with a
 * decimal comma. Null is invalid in all of them.
 */
#include "core/KwStrValid.h"
#include "support/TestLocaleScope.h"

#include <gtest/gtest.h>

#include <string>

TEST(KwStrValid, Heximal)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Leading spaces, one sign and a 0x prefix are optional, but at least one digit must follow.
    // The value has to fit a signed 64-bit integer: 7fffffffffffffff is the largest, and
    // 8000000000000000 passes only with a minus.
    const Case cases[] = {
        {"ff", true},
        {"0xFF", true},
        {"0XfF", true},
        {"-1", true},
        {"  +7fffffffffffffff", true},
        {"-8000000000000000", true},
        {"8000000000000000", false},
        {"ff ", false},
        {"", false},
        {"0x", false},
        {"0xg", false},
        {"--1", false},
        {"fg", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KwStrContainsValidHeximal(c.text), c.valid) << (c.text ? c.text : "null");
}

TEST(KwStrValid, Integer)
{
    struct Case
    {
        const char* text;
        bool positive;  // without negatives
        bool signedToo; // with negatives
    };
    // The flag changes the range as well as the sign. Without negatives the limit is unsigned,
    // 2^64 - 1 = 18446744073709551615; with them it is -2^63 to 2^63 - 1, so that same number
    // fails.
    const Case cases[] = {
        {"12", true, true},
        {" +12", true, true},
        {"-5", false, true},
        {"5-", false, false},
        {"12a", false, false},
        {"12 ", false, false},
        {"", false, false},
        {"99999999999999999999", false, false},
        {"18446744073709551615", true, false},
        {"9223372036854775807", true, true},
        {"-9223372036854775808", false, true},
        {"-9223372036854775809", false, false},
        {"0x10", false, false},
        {nullptr, false, false},
    };
    for (const Case& c : cases) {
        const char* shown = c.text ? c.text : "null";
        EXPECT_EQ(KwStrContainsValidInteger(c.text, false), c.positive) << shown;
        EXPECT_EQ(KwStrContainsValidInteger(c.text, true), c.signedToo) << shown;
    }
}

namespace {

struct FloatCase
{
    const char* text;
    bool positive;  // without negatives
    bool signedToo; // with negatives
};

// Without negatives a minus sign fails even in an exponent, as in 1e-5. Infinity and values out of
// a double's normal range fail both ways: 1e400 is too large, and 1e-310 lies below the smallest
// normal value, about 2.2e-308. Hexadecimal floats pass.
const FloatCase kFloatCases[] = {
    {"1.5", true, true},      {"1e3", true, true},      {" 2", true, true},    {"0", true, true},
    {"0x1p3", true, true},    {"-2.5", false, true},    {"1e-5", false, true}, {"1.5x", false, false},
    {"1,5", false, false},    {"1.5 ", false, false},   {"inf", false, false}, {"-infinity", false, false},
    {"1e400", false, false},  {"1e-310", false, false}, // subnormal as a double
    {"1e5000", false, false}, {"nan", false, true},     {"", false, false},    {".", false, false},
    {nullptr, false, false},
};

void ExpectFloatCases()
{
    for (const FloatCase& c : kFloatCases) {
        const char* shown = c.text ? c.text : "null";
        EXPECT_EQ(KwStrContainsValidFloat(c.text, false), c.positive) << shown;
        EXPECT_EQ(KwStrContainsValidFloat(c.text, true), c.signedToo) << shown;
    }
}

} // namespace

TEST(KwStrValid, Float)
{
    ExpectFloatCases();
}

// The C library reads numbers by the process's locale, so a plain strtod would stop at the point
// of 1.5 and accept 1,5 here. The same table must hold all the same.
TEST(KwStrValid, FloatsReadWithAPointUnderACommaDecimalLocale)
{
    TestLocaleScope scope("de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany));
    // Without the locale the run would only repeat the test above, so it is skipped and not
    // counted as passed.
    if (!scope.IsApplied()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh)";
    ExpectFloatCases();
}

TEST(KwStrValid, Email)
{
    // 120 letters and the 8 characters from the @ on reach the limit exactly; the table adds one
    // more letter to pass it.
    const std::string longest = std::string(120, 'a') + "@b.cd.ef"; // 128 characters
    struct Case
    {
        std::string text;
        bool valid;
    };
    // There must be exactly one @ with text before it, and after it a dot with text on both sides.
    // A dot before the @ does not count, so abc.d@e fails. Letters beyond ASCII pass; spaces,
    // angle brackets, semicolons and line breaks do not.
    const Case cases[] = {
        {"a@b.c", true},
        {"first.last@example.org", true},
        {"j\xC3\xB6rg@b\xC3\xBC.de", true},
        {longest, true},
        {"a" + longest, false},
        {"a@b", false},
        {"@b.cd", false},
        {"ab@c.", false},
        {"a@@b.c", false},
        {"a@b.c@d.e", false},
        {"ab@.cd", false},
        {"abc.d@e", false},
        {"a b@c.d", false},
        {"a<b@c.d", false},
        {"a@b.c;", false},
        {"a@b.c\n", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KwStrContainsValidEmail(c.text.c_str()), c.valid) << c.text;
    EXPECT_FALSE(KwStrContainsValidEmail(nullptr));
}

TEST(KwStrValid, FileName)
{
    struct Case
    {
        std::string text;
        bool valid;
    };
    // The length is counted in UTF-16 units after trimming and may reach 100: two spaces on each
    // side of 100 letters pass, while 99 letters and an emoji make 101 and fail. A name of blanks
    // alone is empty once trimmed. A tab is fine at the edge, where it is trimmed, but control
    // characters inside the name are not.
    const Case cases[] = {
        {" Photo 1 ", true},
        {"\t\xE3\x80\x80Photo\xC2\xA0", true}, // ideographic space and no-break space are trimmed
        {std::string(100, 'x'), true},
        {std::string(101, 'x'), false},
        {"  " + std::string(100, 'x') + "  ", true},
        {std::string(50, 'x') + "\xF0\x9F\x98\x80", true}, // an emoji counts two UTF-16 units
        {std::string(99, 'x') + "\xF0\x9F\x98\x80", false},
        {"a/b", false},
        {"a\\b", false},
        {"what?", false},
        {"100%", false},
        {"a*b", false},
        {"a|b", false},
        {"<a>", false},
        {"say \"hi\"", false},
        {"line\nbreak", false},
        {"bell\x07", false},
        {"nonchar\xEF\xBF\xBF", false},        // U+FFFF
        {"unassigned\xF3\xA0\x80\x80", false}, // U+E0000
        {"bad \xFF utf8", false},
        {"   ", false},
        {"", false},
        {"r\xC3\xA9sum\xC3\xA9.txt", true},
    };
    for (const Case& c : cases) EXPECT_EQ(KwStrContainsValidFileName(c.text.c_str()), c.valid) << c.text;
    EXPECT_FALSE(KwStrContainsValidFileName(nullptr));
}
