/*
 * Holds the number parser against the C library's strtold_l, both for the value and for the place
 * where reading stopped. A fixed list covers the special forms, and a long run of generated plain
 * decimals covers digit counts and point positions.
 */
#include "core/KwCNumber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <locale.h>
#include <random>
#include <string>

namespace KwCNumberTestSupport {

// KwCStrToLongDouble gives the very value and end the C library's parser gives.
void ExpectAsStrtold(const std::string& text)
{
    char* end = nullptr;
    char* expectedEnd = nullptr;
    const long double value = KwCStrToLongDouble(text.c_str(), &end);
    // The explicit locale keeps the expected result independent of the process locale, which could
    // otherwise read the comma in "1,5" as a decimal point.
    const long double expected = strtold_l(text.c_str(), &expectedEnd, KwCLocale());
    // Comparing bytes tells -0 from 0 and lets equal NaNs match, which == would not do. Ten bytes
    // hold the value of an x87 long double, and the rest is padding.
    EXPECT_EQ(std::memcmp(&value, &expected, 10), 0) << text;
    EXPECT_EQ(end - text.c_str(), expectedEnd - text.c_str()) << text;
}

} // namespace KwCNumberTestSupport

TEST(KwCNumber, ReadsNumbersAsTheCLibraryDoes)
{
    using KwCNumberTestSupport::ExpectAsStrtold;
    for (const char* text : {"0",
                             "-0",
                             "1",
                             "12.375",
                             "0.1",
                             "-7.25",
                             "1.",
                             ".5",
                             "-.5",
                             "123456789012345678",
                             "9999999999999999999",
                             "0.30000000000000004",
                             "3.1415926535897932",
                             "1734456789.1234",
                             "2.5;x",
                             "7 px",
                             "1,5",
                             "1e5",
                             "1.5e-3",
                             "0x10",
                             "  2",
                             "+3",
                             "inf",
                             "-nan",
                             "",
                             "-",
                             ".",
                             "1.2.3",
                             "12345678901234567890123",
                             "0.00000000000000000000001",
                             "5abc"})
        ExpectAsStrtold(text);
    // Plain decimals of every length and point position.
    std::mt19937_64 random(59);
    // The fixed seed gives the same texts on each run. With 3 digits, point 0 gives ".427", point
    // 1 gives "4.27", and point 3 is never reached in the loop, so the text stays "427".
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(random() % 19);
        std::string text = random() % 2 ? "-" : "";
        const int point = int(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += char('0' + random() % 10);
        }
        ExpectAsStrtold(text);
    }
}
