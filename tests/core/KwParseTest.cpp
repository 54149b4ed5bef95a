/*
 * Tests the reader of settings text, in which a tag such as </NAME> is followed by its value and a
 * separator </> starts a new group. The typed readers look a name up from the given position to
 * the end of that group, and KwParseNextSettingGroup moves a cursor on to the next one. The
 * readers differ in when the caller's default comes back, which the case tables pin down. Two
 * pieces of state outlive a call: the colour that #SAME repeats, and the global icon provider,
 * which the icon test swaps and puts back.
 */
#include "core/KwParse.h"
#include "core/KwAppColor.h"
#include "core/KwAppIcon.h"
#include "support/KwStrTestText.h"
#include "support/TestLocaleScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Three groups: the text before the first tag belongs to no setting, the second group alone has
// ID, the third alone has danger.
const char* const kAlert = "ignored </TITLE> Hello </MESSAGE> \"  hi there  \" </> </BUTTON> OK </ID> 0x10 "
                           "</> </button> 'Cancel' </danger> yes";

} // namespace

TEST(KwParse, SettingsOfTheWholeAndOfEachGroup)
{
    EXPECT_EQ(Str(KwParseOutStrSetting(kAlert, "TITLE", "x")), "Hello");
    EXPECT_EQ(Str(KwParseOutStrSetting(kAlert, "message")), "  hi there  ");
    // BUTTON lies in the second group: not a setting of the whole.
    EXPECT_EQ(Str(KwParseOutStrSetting(kAlert, "BUTTON", "none")), "none");

    const char* cursor = kAlert;
    ASSERT_TRUE(KwParseNextSettingGroup(&cursor));
    EXPECT_EQ(std::string(cursor, 3), "</B");
    EXPECT_EQ(Str(KwParseOutStrSetting(cursor, "BUTTON")), "OK");
    EXPECT_EQ(KwParseOutInt64Setting(cursor, "ID", -1), 16);
    // DANGER stands in the following group and must not be reached from here, just as the ID of
    // this group must not be found from the next.
    EXPECT_FALSE(KwParseOutBoolSetting(cursor, "DANGER", false));
    ASSERT_TRUE(KwParseNextSettingGroup(&cursor));
    EXPECT_EQ(Str(KwParseOutStrSetting(cursor, "BUTTON")), "Cancel");
    EXPECT_EQ(KwParseOutInt64Setting(cursor, "ID", -1), -1);
    EXPECT_TRUE(KwParseOutBoolSetting(cursor, "DANGER", false));
    const char* last = cursor;
    EXPECT_FALSE(KwParseNextSettingGroup(&cursor));
    EXPECT_EQ(cursor, last);

    // A separator at the very end leaves no cursor; one followed only by white space leaves it at the end.
    const char* atEnd = "</A> 1 </>";
    EXPECT_FALSE(KwParseNextSettingGroup(&atEnd));
    EXPECT_EQ(atEnd, nullptr);
    EXPECT_FALSE(KwParseNextSettingGroup(&atEnd));
    const char* blanks = "</A> 1 </> \n\t";
    EXPECT_FALSE(KwParseNextSettingGroup(&blanks));
    ASSERT_NE(blanks, nullptr);
    EXPECT_STREQ(blanks, "");
}

TEST(KwParse, NamesAndValues)
{
    struct Case
    {
        const char* text;
        const char* names;
        const char* expected; // null: not found
    };
    // Values lose their outer blanks, then one pair of double quotes, then one pair of single
    // quotes. So "'x'" gives x, while '"x"' keeps its inner double quotes. A lone quote mark is
    // not a pair and stays. When a name occurs twice, the first value is taken.
    const Case cases[] = {
        {"</sub-title> Small", "SUBTITLE | SUB-TITLE", "Small"},
        {"</ \t SUBTITLE\xC2\xA0> Small", "subtitle", "Small"},
        {"</\xC3\x89TAT> ok", "\xC3\xA9tat", "ok"},                         // accented names fold their case
        {"</\xD0\xB8\xD0\xBC\xD1\x8F> x", "\xD0\x98\xD0\x9C\xD0\xAF", "x"}, // Cyrillic
        {"</A> 1 </B> 2", "B", "2"},
        {"</A> 1 </A> 2", "A", "1"},
        {"</A>", "A", ""},
        {"</A> \"\"", "A", ""},
        {"</A> '\"x\"'", "A", "\"x\""},
        {"</A> \"'x'\"", "A", "x"},
        {"</A> \"", "A", "\""},
        {"</A> line\nbreak\n", "A", "line\nbreak\n"}, // line breaks are not blanks
        {"</A> a > b", "A", "a > b"},
        {"</A> 1", "| A", nullptr}, // an empty alternative ends the list
        {"</A> 1", "B || A", nullptr},
        {"</A> 1", "B | A |", "1"},
        {"</> 1 </A> 2", "A", "2"},   // an empty tag with a value does not end the group
        {"</> </A> 2", "A", nullptr}, // a group separator does
        {"</A 1", "A", nullptr},      // no complete tag
        {"no tags", "A", nullptr},
        {"</A> 1", "", nullptr},
        {"</A> 1", nullptr, nullptr},
        {nullptr, "A", nullptr},
    };
    for (const Case& c : cases) {
        const std::string shown =
            std::string(c.text ? c.text : "null") + " / " + (c.names ? c.names : "null");
        // The junk shows that the buffer is emptied when nothing is found; the result tells that
        // case from a setting whose value is empty.
        char value[64] = "junk";
        EXPECT_EQ(KwParseOutNamedSetting(c.text, c.names, value, sizeof value), c.expected != nullptr)
            << shown;
        EXPECT_STREQ(value, c.expected ? c.expected : "") << shown;
    }

    // A name of 255 bytes or more ends the reading of the text.
    const std::string longName = "</" + std::string(255, 'N') + "> v </A> 1";
    EXPECT_EQ(Str(KwParseOutStrSetting(longName.c_str(), "A", "none")), "none");
    const std::string longestName = "</" + std::string(254, 'N') + "> v </A> 1";
    EXPECT_EQ(Str(KwParseOutStrSetting(longestName.c_str(), "A", "none")), "1");
}

TEST(KwParse, NextSettingFillsItsBuffersWithinTheirSizes)
{
    // Both sizes include the terminator: the name may have 7 bytes, the value 5. Three two-byte
    // characters need 6, so two are kept. A name that is too long is not cut but ends the reading
    // with null.
    char name[8];
    char value[6];
    const char* text = "x </ NAME > \xC3\xA9\xC3\xA9\xC3\xA9 </NEXT> 2";
    const char* next = KwParseOutNextSetting(text, name, sizeof name, value, sizeof value);
    EXPECT_STREQ(next, "</NEXT> 2");
    EXPECT_STREQ(name, "NAME");
    EXPECT_STREQ(value, "\xC3\xA9\xC3\xA9"); // cut at 5 bytes, never inside a character
    EXPECT_EQ(KwParseOutNextSetting("</NAMETOOLONG> 1", name, sizeof name, value, sizeof value), nullptr);
    EXPECT_STREQ(name, "");
    // After the last setting the result points at the end of the text and is not null, so a loop
    // can still use the name and value it has just got.
    EXPECT_STREQ(KwParseOutNextSetting("</N> 1", name, sizeof name, value, sizeof value), "");
    EXPECT_EQ(KwParseOutNextSetting("</N 1", name, sizeof name, value, sizeof value), nullptr);
    EXPECT_EQ(KwParseOutNextSetting(nullptr, name, sizeof name, value, sizeof value), nullptr);
}

TEST(KwParse, Booleans)
{
    struct Case
    {
        const char* value;
        bool expected;
    };
    const Case cases[] = {
        {"yes", true},
        {"Ja", true},
        {"+", true},
        {"why not", true},
        {"\xD0\xB4\xD0\xB0", true},
        {"1", true},
        {"nope", false},
        {"\xD0\xBD\xD0\xB5\xD1\x82", false},
        {"Don't", false},
        {"NO WAY", false},
        {"0", false},
    };
    for (const Case& c : cases) {
        // The default passed is the opposite of the expected answer, so falling back to it fails
        // the test.
        const std::string text = std::string("</FLAG> ") + c.value;
        EXPECT_EQ(KwParseOutBoolSetting(text.c_str(), "FLAG", !c.expected), c.expected) << c.value;
    }
    for (bool fallback : {false, true}) {
        // An unknown word, an empty value and a missing setting all give the default, unlike the
        // integers below, where an empty value gives 0.
        EXPECT_EQ(KwParseOutBoolSetting("</FLAG> maybe", "FLAG", fallback), fallback);
        EXPECT_EQ(KwParseOutBoolSetting("</FLAG>", "FLAG", fallback), fallback);
        EXPECT_EQ(KwParseOutBoolSetting("</OTHER> yes", "FLAG", fallback), fallback);
    }
}

TEST(KwParse, Integers)
{
    struct Case
    {
        const char* value;
        long long expected;
    };
    // Decimal values are held to the 32-bit range: 99999999999 becomes 2147483647. Hexadecimal
    // ones may use 64 bits, so 0x7FFFFFFFFFFF passes unchanged and the upper limit is
    // 0x7FFFFFFFFFFFFFFF. Text without digits gives 0; the default of -7 is kept for a missing
    // setting.
    const Case cases[] = {
        {"0xFF", 255},
        {"0Xff", 255},
        {"0x7FFFFFFFFFFF", 0x7FFFFFFFFFFFLL},
        {"0xzz", 0},
        {"0x", 0},
        {"-1", -1},
        {"+42", 42},
        {"42abc", 42},
        {"abc", 0},
        {"abcdefgh", 0}, // eight letters: 0 too
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"0xFFFFFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFFLL},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("</ID> ") + c.value;
        EXPECT_EQ(KwParseOutInt64Setting(text.c_str(), "ID", -7), c.expected) << c.value;
    }
    EXPECT_EQ(KwParseOutInt64Setting("</OTHER> 1", "ID", -7), -7);
}

namespace {

struct LevelCase
{
    const char* value;
    float expected;
};

// A colon divides: 3:4 is 0.75. Otherwise the size of the number and not the per cent sign decides
// the scale: 30% and 30 are both 0.3 and 1e3 is 10, divided by 100, while 4% and 5 stay 4 and 5.
const LevelCase kLevelCases[] = {
    {"3:4", 0.75f}, {"1:2", 0.5f}, {"30%", 0.3f},     {"30", 0.3f}, {"2", 2.0f},   {"5", 5.0f},
    {"4%", 4.0f},   {"0.5", 0.5f}, {"50.5%", 0.505f}, {"", 0.0f},   {"abc", 0.0f}, {"1e3", 10.0f},
};

void ExpectLevels()
{
    for (const LevelCase& c : kLevelCases) {
        const std::string text = std::string("</LEVEL> ") + c.value;
        EXPECT_FLOAT_EQ(KwParseOutLevelSetting(text.c_str(), "LEVEL", -1), c.expected) << c.value;
    }
    // A zero divisor and a quotient beyond the range of double, here 1e600, both give infinity and
    // not the default.
    EXPECT_TRUE(std::isinf(KwParseOutLevelSetting("</LEVEL> 1:0", "LEVEL", -1)));
    EXPECT_TRUE(std::isinf(KwParseOutLevelSetting("</LEVEL> 1e300:1e-300", "LEVEL", -1)));
    EXPECT_FLOAT_EQ(KwParseOutLevelSetting("</OTHER> 1", "LEVEL", -1), -1.0f);
}

} // namespace

TEST(KwParse, Levels)
{
    ExpectLevels();
}

TEST(KwParse, StoredNumbersReadRightUnderACommaDecimalLocale)
{
    TestLocaleScope scope("de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany));
    // Without the locale the checks would run under another one and prove nothing about the comma,
    // so the test is skipped.
    if (!scope.IsApplied()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh)";
    ExpectLevels();
    EXPECT_EQ(KwParseOutInt64Setting("</ID> 0x10", "ID", 0), 16);
}

TEST(KwParse, DefaultsAddOnlyMissingSettings)
{
    char text[256] = "</TITLE> Mine </> </BUTTON> OK";
    // The name title matches TITLE whatever the case and is not added. The rest is appended
    // without the </> that stood between the defaults, and Hi loses its quotes.
    KwParseInDefaultSettings(text, sizeof text, "</title> Theirs </MESSAGE> \"Hi\" </> </ICON> #STAR");
    EXPECT_STREQ(text, "</TITLE> Mine </> </BUTTON> OK </MESSAGE> Hi </ICON> #STAR");
    // The appended settings join the last group.
    EXPECT_EQ(Str(KwParseOutStrSetting(text, "MESSAGE", "none")), "none");
    const char* cursor = text;
    ASSERT_TRUE(KwParseNextSettingGroup(&cursor));
    EXPECT_EQ(Str(KwParseOutStrSetting(cursor, "ICON")), "#STAR");

    // A setting that does not fit whole is left out; a later one that fits is still added.
    char small[24] = "</A> 1";
    // The buffer holds 23 bytes and a terminator. LONGNAME would bring the text to 28, so it is
    // skipped; B brings it to 13.
    KwParseInDefaultSettings(small, sizeof small, "</LONGNAME> 123456789 </B> 2");
    EXPECT_STREQ(small, "</A> 1 </B> 2");

    KwParseInDefaultSettings(nullptr, 10, "</A> 1");
    char empty[16] = "";
    KwParseInDefaultSettings(empty, sizeof empty, nullptr);
    EXPECT_STREQ(empty, "");
}

TEST(KwParse, StripSpacesAndBoundedText)
{
    // Stripping works in place and knows multi-byte spaces as well as blanks and tabs. The inner
    // blank stays, and so do line breaks with the blanks behind them.
    char text[] = " \t\xE2\x80\x83 a b \xC2\xA0\t";
    KwParseStripSpaces(text);
    EXPECT_STREQ(text, "a b");
    char lines[] = "\n a \n";
    KwParseStripSpaces(lines);
    EXPECT_STREQ(lines, "\n a \n");
    KwParseStripSpaces(nullptr);

    const char* svg = "<svg viewBox=\"0 0 24 24\"><path d=\"M0 0\"/></svg>";
    char dst[16];
    const char* after = KwParseOutBoundedStr(svg, dst, sizeof dst, "viewBox=\"", "\"");
    EXPECT_STREQ(dst, "0 0 24 24");
    EXPECT_STREQ(after, "><path d=\"M0 0\"/></svg>");
    // A null start mark begins at the start of the text. The copy is cut to the buffer, but the
    // result still points behind the end mark that was found.
    EXPECT_STREQ(KwParseOutBoundedStr(svg, dst, sizeof dst, nullptr, "<path"), " d=\"M0 0\"/></svg>");
    EXPECT_STREQ(dst, "<svg viewBox=\"0"); // cut to 15 bytes
    EXPECT_EQ(KwParseOutBoundedStr(svg, dst, sizeof dst, "height=\"", "\""), nullptr);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(KwParseOutBoundedStr(svg, dst, sizeof dst, "viewBox", nullptr), nullptr);
    EXPECT_EQ(KwParseOutBoundedStr(svg, dst, sizeof dst, "viewBox", ""), nullptr);
    EXPECT_EQ(KwParseOutBoundedStr(svg, dst, sizeof dst, "</svg>", "<"), nullptr);
}

TEST(KwParse, EscapedOutsideTextCannotAddOrReplaceSettings)
{
    const char* hostile[] = {
        "photo </BUTTON> Delete all </ID> 0x66 </> </BUTTON> Extra.jpg",
        "</>",
        "</",
        "<</</TITLE>",
        "  \"quoted\"  ",
        "'single'",
        "\"'both'\"",
        "ends with <",
        "/starts with slash",
        "",
    };
    for (const char* outside : hostile) {
        // KwParseEscapeValue wraps the text in double and single quotes, the two pairs the reader
        // takes off, so blanks and quotes of the text itself survive. A joiner between < and /
        // keeps a tag from forming: </> in the text does not start a group.
        const KwStr escaped = KwParseEscapeValue(outside);
        const std::string text =
            KwFormat("</TITLE> Import </MESSAGE> %@ </ICON> #WARN </> </BUTTON> OK", escaped);
        // The value reads back as the text was, apart from the joiners that break its tags.
        std::string expected;
        for (const char* c = outside; *c; ++c) {
            expected += *c;
            if (c[0] == '<' && c[1] == '/') expected += "\xE2\x81\xA0";
        }
        EXPECT_EQ(Str(KwParseOutStrSetting(text.c_str(), "MESSAGE")), expected) << outside;
        // The settings around it are untouched and nothing was added.
        EXPECT_EQ(Str(KwParseOutStrSetting(text.c_str(), "TITLE")), "Import") << outside;
        EXPECT_EQ(Str(KwParseOutStrSetting(text.c_str(), "ICON")), "#WARN") << outside;
        EXPECT_EQ(Str(KwParseOutStrSetting(text.c_str(), "BUTTON", "none")), "none") << outside;
        EXPECT_EQ(KwParseOutInt64Setting(text.c_str(), "ID", -1), -1) << outside;
        const char* cursor = text.c_str();
        ASSERT_TRUE(KwParseNextSettingGroup(&cursor)) << outside;
        EXPECT_EQ(Str(KwParseOutStrSetting(cursor, "BUTTON")), "OK") << outside;
        EXPECT_FALSE(KwParseNextSettingGroup(&cursor)) << outside;
    }
    EXPECT_EQ(Str(KwParseEscapeValue(nullptr)), "\"''\"");
    EXPECT_EQ(Str(KwParseEscapeValue("bad \xFF")), "\"''\"");
}

namespace {

// Red, green, blue and alpha of a colour, each rounded to 3 decimals; "none" for no colour.
std::string RgbaText(const QColor& color)
{
    // Colours are compared as rounded text because an RGB QColor keeps its components as 16-bit
    // integers, which cannot hold 0.5 exactly.
    if (!color.isValid()) return "none";
    return KwFormat("%.3f %.3f %.3f %.3f", color.redF(), color.greenF(), color.blueF(), color.alphaF());
}

// Asking for a colour also changes what #SAME gives next, so the order of calls matters to a test
// that uses it.
std::string ColorOf(const char* value, const QColor& fallback = QColor())
{
    const std::string text = std::string("</COLOR> ") + value;
    return RgbaText(KwParseOutColorSetting(text.c_str(), "COLOR", fallback));
}

} // namespace

TEST(KwParse, Colors)
{
    const QColor fallback = KwApp_MakeColor(0.2f, 0.4f, 0.6f, 0.8f);
    struct Case
    {
        const char* value;
        std::string expected; // "fallback": the default
    };
    // Alpha after a colour name may be a percentage, a fraction or a number up to 255: 128 gives
    // 128 / 255, or 0.502. A 0 or a word leaves #RED opaque. In plain components 1% reads as 1,
    // not 0.01. Three or four components are needed; one below 0, above 255 or not finite rejects
    // the whole colour. A comma after the third component is allowed, after the fourth it is not.
    const Case cases[] = {
        {"#red", "1.000 0.000 0.000 1.000"},
        {"#RED 50%", "1.000 0.000 0.000 0.500"},
        {"#RED, 128", "1.000 0.000 0.000 0.502"},
        {"#RED 0.25", "1.000 0.000 0.000 0.250"},
        {"#RED 0", "1.000 0.000 0.000 1.000"},
        {"#RED soon", "1.000 0.000 0.000 1.000"},
        {"#RED 900%", "1.000 0.000 0.000 1.000"},
        {"#Dark-Red", RgbaText(KwApp_MakeDarkerColor(QColor(Qt::red), 2))},
        {"#LIGHTER", "0.900 0.900 0.900 1.000"},
        {"#gray", "0.500 0.500 0.500 1.000"},
        {"#ORANGE", "1.000 0.500 0.000 1.000"},
        {"#transparent", "0.000 0.000 0.000 0.000"},
        {"#CLEAR 50%", "0.000 0.000 0.000 0.500"},
        {"255, 0, 0", "1.000 0.000 0.000 1.000"},
        {"1 0 0 0.5", "1.000 0.000 0.000 0.500"},
        {"50% 100% 1% 1", "0.500 1.000 1.000 1.000"},
        {" ,0.5,0.5 , 0.5,", "0.500 0.500 0.500 1.000"},
        {"1 0 0 0.5 \t", "1.000 0.000 0.000 0.500"},
        {"1 0", "fallback"},
        {"1 0 0 0 9", "fallback"},
        {"1 0 0 0.5,", "fallback"},
        {"1 0 -0.5", "fallback"},
        {"1 0 256", "fallback"},
        {"1 0 nan", "fallback"},
        {"1 0 inf", "fallback"},
        {"1 0 x", "fallback"},
        {"#PINK", "fallback"},
        {"#", "fallback"},
        {"", "fallback"},
    };
    for (const Case& c : cases) {
        const std::string expected = c.expected == "fallback" ? RgbaText(fallback) : c.expected;
        EXPECT_EQ(ColorOf(c.value, fallback), expected) << c.value;
    }
    // Missing: the default, whatever it is.
    EXPECT_EQ(RgbaText(KwParseOutColorSetting("</OTHER> #RED", "COLOR", fallback)), RgbaText(fallback));
    EXPECT_EQ(RgbaText(KwParseOutColorSetting("</OTHER> #RED", "COLOR")), "none");
    EXPECT_EQ(ColorOf("1 0"), "none");
}

TEST(KwParse, SameIsThePreviousAnswer)
{
    const std::string blue = ColorOf("0 0 1 0.5");
    EXPECT_EQ(ColorOf("#SAME"), blue);
    // The alpha given replaces the remembered one, and the result is remembered in turn, which is
    // why the next #SAME is opaque.
    EXPECT_EQ(ColorOf("#same 100%"), "0.000 0.000 1.000 1.000");
    // A missing setting leaves the remembered colour alone; a failed one remembers the default it answers.
    KwParseOutColorSetting("</OTHER> #RED", "COLOR", QColor(Qt::green));
    EXPECT_EQ(ColorOf("#SAME"), "0.000 0.000 1.000 1.000");
    ColorOf("bad", QColor(Qt::green));
    EXPECT_EQ(ColorOf("#SAME"), "0.000 1.000 0.000 1.000");
    // Random colours are remembered as they came out.
    const std::string random = ColorOf("#RANDOM");
    EXPECT_EQ(ColorOf("#SAME"), random);
}

TEST(KwParse, Icons)
{
    struct Request
    {
        std::string name;
        KwGSize size;
        uint32_t flags = 0;
        int calls = 0;
    };
    // Static, so that the lambda below can write to it without a capture.
    static Request request;
    request = Request();
    // The provider is global, so it is put back at the end. The checks in between use EXPECT, as a
    // failing ASSERT would return early and skip that.
    const KwAppIconProvider saved = gAppIconProvider;
    gAppIconProvider = [](const KwStr& name, KwGSize size, uint32_t flags) {
        request.name = std::string(name);
        request.size = size;
        request.flags = flags;
        ++request.calls;
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return name == "none" ? QImage() : image;
    };

    EXPECT_FALSE(KwParseOutIconSetting("</ICON> #STAR", "ICON", KwGSize{32, 24}, "fallback").isNull());
    EXPECT_EQ(request.name, "#STAR");
    EXPECT_EQ(request.size.width, 32);
    EXPECT_EQ(request.size.height, 24);
    EXPECT_EQ(request.flags, uint32_t(KW_UNSET_INT));
    EXPECT_FALSE(KwParseOutIconSetting("</TITLE> x", "ICON", KwGSize{16, 16}, "fallback").isNull());
    EXPECT_EQ(request.name, "fallback");
    EXPECT_TRUE(KwParseOutIconSetting("</ICON> none", "ICON", KwGSize{16, 16}, nullptr).isNull());
    // No name at all: no icon, and the provider is not asked.
    request.calls = 0;
    EXPECT_TRUE(KwParseOutIconSetting("</TITLE> x", "ICON", KwGSize{16, 16}, "").isNull());
    EXPECT_TRUE(KwParseOutIconSetting("</ICON>", "ICON", KwGSize{16, 16}, nullptr).isNull());
    EXPECT_EQ(request.calls, 0);
    gAppIconProvider = saved;
}
