/*
 * Fixes the results of KwFormat, a printf-like formatter that knows the type of each argument. The
 * format string sets the layout, while the argument's own type decides how its value is read, so a
 * mismatch still has a defined result. Output is UTF-8 and does not depend on the process locale.
 */
#include "core/KwFormat.h"
#include "core/KwStr.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <clocale>
#include <cstdint>

TEST(KwFormat, PrintfConversions)
{
    EXPECT_EQ(KwFormat("%d|%5d|%-5d|%05d|%+d", 42, 42, 42, 42, 42), "42|   42|42   |00042|+42");
    EXPECT_EQ(KwFormat("%ld %lld %hhd %zu", 1L, -2LL, 3, size_t(4)), "1 -2 3 4");
    EXPECT_EQ(KwFormat("%x %X %#x %o %u", 255, 255, 255, 8, 7u), "ff FF 0xff 10 7");
    // The argument's type sets the width of %X: an int of -999 gives 2^32 - 999, which is
    // FFFFFC19, while the int64_t below gives sixteen digits without any length modifier.
    EXPECT_EQ(KwFormat("[ERROR# %d:0x%X]", -999, -999), "[ERROR# -999:0xFFFFFC19]");
    EXPECT_EQ(KwFormat("%X", int64_t(-1)), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(KwFormat("%.3f %e %g %0.014g", 3.14159, 1500.0, 0.5, 1.0 / 3),
              "3.142 1.500000e+03 0.5 0.33333333333333");
    EXPECT_EQ(KwFormat("%*d|%-*d|%.*f", 4, 7, 3, 7, 2, 1.0), "   7|7  |1.00");
    // %c takes a code point, so 0xE9 comes out as two UTF-8 bytes.
    EXPECT_EQ(KwFormat("%c%c", 'A', 0xE9), "A\xC3\xA9");
    EXPECT_EQ(KwFormat("%s|%5s|%-4s|%.2s", "abc", "ab", "ab", "abc"), "abc|   ab|ab  |ab");
    EXPECT_EQ(KwFormat("100%% %@", "sure"), "100% sure");
    EXPECT_EQ(KwFormat("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(KwFormat(nullptr, 1), "");
    EXPECT_EQ(KwFormat("%d", true), "1");
}

TEST(KwFormat, TextArgumentsOfEveryKind)
{
    const QString q = QString::fromUtf8("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(KwFormat("%@ %@ %@ %s", KwStr("k"), q, std::string("s"), QByteArray("b")),
              "k \xC3\xA9t\xC3\xA9 s b");
    EXPECT_EQ(KwFormat("%@", KwStr()), "");
    // Precision never cuts inside a character.
    EXPECT_EQ(KwFormat("%.2s", "\xC3\xA9t"), "\xC3\xA9");
    // The first character needs two bytes, so a limit of one leaves nothing.
    EXPECT_EQ(KwFormat("%.1s", "\xC3\xA9t"), "");
}

TEST(KwFormat, MismatchedArgumentsCannotCrash)
{
    // Each argument is printed as what it is, whatever the conversion says.
    EXPECT_EQ(KwFormat("%s", 42), "42");
    EXPECT_EQ(KwFormat("%d", "text"), "text");
    EXPECT_EQ(KwFormat("%d", 2.9), "2");
    EXPECT_EQ(KwFormat("%.1f", 3), "3.0");
    EXPECT_EQ(KwFormat("%@", 1.5), "1.5");
    // Missing arguments print nothing, extra ones are ignored, %n writes nothing.
    EXPECT_EQ(KwFormat("a%db%sc"), "abc");
    EXPECT_EQ(KwFormat("%d", 1, 2, 3), "1");
    int target = 5;
    EXPECT_EQ(KwFormat("x%ny", &target), "xy");
    EXPECT_EQ(target, 5);
    // Unknown conversions and a trailing % are copied as written.
    EXPECT_EQ(KwFormat("%y %", 1), "%y %");
}

TEST(KwFormat, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the query returned.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so skipping here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(KwFormat("%.2f %g", 1.5, 0.25), "1.50 0.25");
    EXPECT_STREQ(KwStr("%0.3f", 2.5), "2.500");
    std::setlocale(LC_NUMERIC, saved.c_str());
}
