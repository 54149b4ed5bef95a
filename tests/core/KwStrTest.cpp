/*
 * Exercises the string class by building, setting, comparing, formatting and trimming texts. Empty
 * text, null and invalid input share one state, in which GetChars() is null while the conversion
 * to const char* still gives "". Text is held as UTF-8 in a copy the object owns, and the editing
 * calls change that copy and return the new text, which lets the checks read the result straight
 * from the call.
 */
#include "core/KwStr.h"
#include "core/KwCommonWords.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <cstring>

TEST(KwStr, NullEmptyAndInvalidInputGiveTheEmptyState)
{
    // Besides null and "", each input breaks UTF-8 in its own way: a byte that never occurs, a
    // sequence cut short, an overlong form, an encoded surrogate (U+D800) and a code point above
    // U+10FFFF.
    const char* inputs[] = {nullptr, "", "\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (const char* input : inputs) {
        KwStr s(input);
        EXPECT_EQ(s.GetChars(), nullptr) << (input ? input : "(null)");
        EXPECT_STREQ(static_cast<const char*>(s), "");
        EXPECT_TRUE(s.IsEmpty());
        // Starts with text, so the check shows that Set drops the old value when the input is
        // invalid.
        KwStr t("x");
        EXPECT_STREQ(t.Set(input), "");
        EXPECT_EQ(t.GetChars(), nullptr);
    }
    EXPECT_EQ(KwStr(QString()).GetChars(), nullptr);
    EXPECT_EQ(KwStr(QString(QChar(0xD800))).GetChars(), nullptr); // unpaired surrogate
    EXPECT_EQ(KwStr::gEmptyStr.GetChars(), nullptr);
    EXPECT_EQ(KwStr().GetQString(), QString(""));
    EXPECT_FALSE(KwStr().GetQString().isNull());
}

TEST(KwStr, KeepsValidTextAsGivenAndOwnsItsCopy)
{
    const char* text = "Gr\xC3\xBC\xC3\x9F"
                       "e \xF0\x9F\x98\x80";
    KwStr a(text);
    EXPECT_STREQ(a, text);
    EXPECT_NE(a.GetChars(), text);
    KwStr b(a);
    EXPECT_NE(b.GetChars(), a.GetChars());
    b.Set("other");
    EXPECT_STREQ(a, text);
    EXPECT_EQ(a.GetQString(), QString::fromUtf8(text));
    EXPECT_STREQ(KwStr(QString::fromUtf8(text)), text);

    // The argument points into the object's own buffer, so the text has to be copied before that
    // buffer is released.
    a.Set(a.GetChars()); // its own text
    EXPECT_STREQ(a, text);
    a.Set(a);
    EXPECT_STREQ(a, text);
    KwStr moved(std::move(a));
    EXPECT_STREQ(moved, text);
    // Moving leaves the source in the empty state and not with a dangling pointer.
    EXPECT_EQ(a.GetChars(), nullptr);
    EXPECT_EQ(b.Set(QStringLiteral("q")), QStringLiteral("q"));
    EXPECT_EQ(b.Set(QString()), QString(""));
}

TEST(KwStr, Comparisons)
{
    // The last two are the same letter, as the single U+00E9 and as e with U+0301. A comparison of
    // bytes would call them different.
    const KwStr empty, a("a"), precomposed("\xC3\xA9"), combining("e\xCC\x81");
    EXPECT_TRUE(empty.IsEqual(KwStr()));
    EXPECT_FALSE(a.IsEqual(empty));
    EXPECT_FALSE(empty.IsEqual(a));
    EXPECT_TRUE(precomposed.IsEqual(combining));
    EXPECT_FALSE(KwStr("abc").IsEqual(KwStr("ABC")));
    EXPECT_TRUE(KwStr("abc").IsEqualNoCase(KwStr("ABC")));
    EXPECT_TRUE(KwStr("\xC3\x89").IsEqualNoCase(combining)); // É and e + accent
    // Sharp s folds to two letters, so texts of different length can be equal and a comparison
    // letter by letter would not do.
    EXPECT_TRUE(KwStr("stra\xC3\x9F"
                      "e")
                    .IsEqualNoCase(KwStr("STRASSE")));
    EXPECT_FALSE(KwStr("abc").IsEqualNoCase(KwStr("abd")));

    EXPECT_TRUE(empty == nullptr);
    EXPECT_FALSE(KwStr("x") == nullptr);
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(KwStr("x") == "");
    EXPECT_TRUE(KwStr("x") == "x");
    EXPECT_TRUE(precomposed == combining);
}

TEST(KwStr, Composition)
{
    KwStr s;
    // The line break goes in front of the piece, even when there was no text before it.
    EXPECT_STREQ(s.AppendLine("x"), "\nx");

    KwStr a("a");
    EXPECT_STREQ(a.Append("%d", 5), "a5");
    EXPECT_STREQ(a.Prepend("<"), "<a5");
    // %@ takes a KwStr here, a QString in the next call and plain C text in the one after. Each
    // call builds on the text the previous one left.
    EXPECT_EQ(a.Append(QStringLiteral("%@-%s"), KwStr("k"), "c"), QStringLiteral("<a5k-c"));
    EXPECT_EQ(a.Prepend(QStringLiteral("%@"), QStringLiteral("[")), QStringLiteral("[<a5k-c"));
    EXPECT_STREQ(a.AppendLine("%@", "b"), "[<a5k-c\nb");

    KwStr f("old");
    // A null format drops the old text and gives null, not "".
    EXPECT_EQ(f.Format(nullptr), nullptr);
    EXPECT_EQ(f.GetChars(), nullptr);
    EXPECT_STREQ(f.Format("%s=%.2f", "v", 1.5), "v=1.50");
    EXPECT_EQ(f.Format(QStringLiteral("%05d"), 42), QStringLiteral("00042"));

    // A piece that is not valid UTF-8 adds nothing; the old text stays.
    KwStr keep("keep");
    EXPECT_STREQ(keep.Append("%s", "\xFF"), "keep");

    EXPECT_STREQ(KwStr("%@ and %@", QStringLiteral("x"), "y"), "x and y");
    EXPECT_STREQ(KwStr("%d", 7), "7");
    EXPECT_STREQ(KwStr(QStringLiteral("%@:%@"), KwStr("k"), KwStr("v")), "k:v");
    // A format that yields no characters leads to the same empty state as no text at all.
    EXPECT_EQ(KwStr("%s", "").GetChars(), nullptr);
}

TEST(KwStr, TrimSuffixAndTrim)
{
    struct Case
    {
        const char* text;
        int n;
        const char* expected;
    };
    // A positive count removes that many characters from the end, a negative one keeps that many
    // from the start: -2 turns hello into he. A count of 0, or one that reaches the whole length
    // or more, leaves the text alone. Characters are counted, not bytes, so removing 1 takes the
    // two-byte accented letter whole.
    const Case suffix[] = {
        {"hello", 2, "hel"},    {"hello", -2, "he"},   {"hello", -1, "h"},
        {"hello", 0, "hello"},  {"hello", 5, "hello"}, {"hello", 9, "hello"},
        {"hello", -5, "hello"}, {".", 1, "."},         {"\xC3\xA9t\xC3\xA9", 1, "\xC3\xA9t"}};
    for (const Case& c : suffix) {
        KwStr s(c.text);
        EXPECT_STREQ(s.TrimSuffix(c.n), c.expected) << c.text << " " << c.n;
    }

    struct Range
    {
        const char* text;
        int first, last;
        const char* expected;
    };
    // Both ends are inclusive, so 1..2 of abc is bc. A start below 0 counts as 0 and an end past
    // the text stops at its last character. A range that is reversed or starts past the end gives
    // empty text.
    const Range trims[] = {{"abc", 1, 2, "bc"},  {"abc", 3, 2, ""}, {"abc", 0, 0, "a"}, {"abc", -4, 1, "ab"},
                           {"abc", 1, 99, "bc"}, {"abc", 2, 0, ""}, {"abc", 7, 9, ""},  {"", 0, 3, ""}};
    for (const Range& r : trims) {
        KwStr s(r.text);
        EXPECT_STREQ(s.Trim(r.first, r.last), r.expected) << r.text << " " << r.first << ".." << r.last;
    }
    // Positions count UTF-16 code units: the emoji takes two.
    KwStr emoji("a\xF0\x9F\x98\x80"
                "b");
    EXPECT_STREQ(emoji.Trim(1, 2), "\xF0\x9F\x98\x80");
    KwStr half("a\xF0\x9F\x98\x80"
               "b");
    EXPECT_EQ(half.Trim(0, 1).GetChars(), nullptr); // half a surrogate pair has no UTF-8 form
}

TEST(KwStr, NFormatCutsAndTerminates)
{
    char buffer[8];
    // The filler makes a missing terminator show up, as fresh memory might happen to hold a zero.
    std::memset(buffer, 'z', sizeof buffer);
    // The size includes the terminator, so 6 leaves room for 5 of the 6 characters of abc-42.
    EXPECT_EQ(KwStrNFormat(buffer, 6, "%s-%d", "abc", 42), buffer);
    EXPECT_STREQ(buffer, "abc-4");
    // The full text needs 8 bytes and 7 are free. The third accented letter would be split, so
    // only 6 bytes are written.
    KwStrNFormat(buffer, sizeof buffer, "%s", "ab\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_STREQ(buffer, "ab\xC3\xA9\xC3\xA9"); // never cut inside a character
    KwStrNFormat(buffer, 1, "%s", "abc");
    EXPECT_STREQ(buffer, "");
}

TEST(KwStr, DummyStrIsTheNotAvailableWord)
{
    EXPECT_TRUE(KwStr::GetDummyStr().IsEqual(KwStr(COMMON_STR_NA)));
    EXPECT_FALSE(KwStr::GetDummyStr().IsEmpty());
    EXPECT_EQ(NSSTR_MEASURE_NO_LIMITS.width, 128000.0f);
    EXPECT_EQ(NSSTR_MEASURE_NO_LIMITS.height, 128000.0f);
}

TEST(KwStr, ResolveQuotes)
{
    KwStr s("say \"hi\"");
    // The result tells whether anything was changed; text without quotes and empty text give
    // false.
    EXPECT_TRUE(s.ResolveQuotes());
    EXPECT_STREQ(s, "say \xC2\xABhi\xC2\xBB");
    KwStr plain("no quotes");
    EXPECT_FALSE(plain.ResolveQuotes());
    EXPECT_FALSE(KwStr().ResolveQuotes());
}
