/*
 * Checks that the name hash equals zlib's CRC-32 of the upper-cased UTF-8 name, and is 0 for null,
 * empty or malformed text.
 */
#include "core/KwCrc.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

TEST(KwCrc, CaseInsensitiveNameHash)
{
    EXPECT_EQ(KwStrGetCrcNoCase(nullptr), 0);
    EXPECT_EQ(KwStrGetCrcNoCase(""), 0);
    EXPECT_EQ(KwStrGetCrcNoCase("\xFF"), 0);
    for (const char* text : {"abc", "ABC", "aBc"})
        EXPECT_EQ(KwStrGetCrcNoCase(text), static_cast<int>(0xA3830348));
    const char upper[] = "STRASSE";
    const int expected = static_cast<int>(crc32(0, reinterpret_cast<const Bytef*>(upper), 7));
    // The sharp s upper-cases to "SS", giving the 7 bytes of "STRASSE". The literal is split
    // because the hex escape would otherwise take in the "e".
    EXPECT_EQ(KwStrGetCrcNoCase("stra\xC3\x9F"
                                "e"),
              expected);
    EXPECT_NE(KwStrGetCrcNoCase("MAIN"), KwStrGetCrcNoCase("MAIN2"));
    // A long ASCII name hashes as its upper-cased bytes too.
    const std::string longName(300, 'k'), longUpper(300, 'K');
    EXPECT_EQ(KwStrGetCrcNoCase(longName.c_str()),
              static_cast<int>(crc32(0, reinterpret_cast<const Bytef*>(longUpper.data()), 300)));
}
