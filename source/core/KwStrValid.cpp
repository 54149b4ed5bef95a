/*
 * Checks typed numbers, e-mail addresses and file names without changing the caller's text. The
 * integer tests share ReadWholeInteger and differ in base and limits; the float test reads a long
 * double and then checks how it fits a double. Addresses and file names are decoded to UTF-16 or
 * code points first, so their length limits count UTF-16 units, not bytes.
 */
#include "KwStrValid.h"

#include "KwCNumber.h"
#include "KwParse.h"
#include "KwStr.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an optionally signed integer as the standard library's stol/stoul would (leading white space,
// "+" or "-", for base 16 an optional "0x"), but in the C locale and without exceptions. False when
// there are no digits, when something follows them or when the magnitude is above limit (limitNegative
// for a negative number).
bool ReadWholeInteger(const char* text, int base, uint64_t limit, uint64_t limitNegative)
{
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    // The sign is taken here because from_chars accepts no "+" and, for an unsigned type, no "-".
    // A second sign, as in "+-5", therefore fails as a missing digit.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // The prefix is skipped only when a hex digit follows. A bare "0x" is read as "0" with "x"
    // left over, and is refused.
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2])))
        text += 2;
    const char* end = text + std::strlen(text);
    uint64_t magnitude = 0;
    const auto result = std::from_chars(text, end, magnitude, base);
    if (result.ec != std::errc() || result.ptr != end) return false;
    // The magnitude stays unsigned, so the lowest int64_t needs no special case: callers pass max
    // + 1 for negatives, which admits -9223372036854775808 while 9223372036854775808 is refused.
    return magnitude <= (negative ? limitNegative : limit);
}

// A code point that may not stand in a file name.
bool IsRefusedInFileName(char32_t c)
{
    switch (c) {
    case U'"':
    case U'/':
    case U'\\':
    case U'?':
    case U'%':
    case U'*':
    case U'|':
    case U'<':
    case U'>':
    case U'\r':
    case U'\n': return true;
    default: break;
    }
    // Beyond the listed characters the Unicode category decides. Format and private-use characters
    // pass, and so does a colon.
    if (QChar::isNonCharacter(c)) return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_NotAssigned ||
           category == QChar::Other_Surrogate;
}

} // namespace

bool KwStrContainsValidHeximal(const char* text)
{
    if (!text) return false;
    constexpr auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return ReadWholeInteger(text, 16, max, max + 1);
}

bool KwStrContainsValidInteger(const char* text, bool allowNegative)
{
    if (!text) return false;
    if (!allowNegative) {
        if (std::strchr(text, '-')) return false;
        return ReadWholeInteger(text, 10, std::numeric_limits<uint64_t>::max(), 0);
    }
    constexpr auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return ReadWholeInteger(text, 10, max, max + 1);
}

bool KwStrContainsValidFloat(const char* text, bool allowNegative)
{
    if (!text) return false;
    if (!allowNegative && std::strchr(text, '-')) return false;
    char* end = nullptr;
    // Cleared first because a successful read need not reset errno, and an old ERANGE would refuse
    // a good number.
    errno = 0;
    const long double read = KwCStrToLongDouble(text, &end);
    if (end == text || errno == ERANGE || *end != '\0') return false;
    if (std::isnan(read)) return allowNegative;
    // Needed where long double is wider than double: 1e400 is then read without a range error.
    // Infinity is refused here too.
    if (std::fabs(read) > static_cast<long double>(std::numeric_limits<double>::max())) return false;
    const auto value = static_cast<double>(read);
    // Tested after narrowing, since 1e-310 can be normal as a long double but is subnormal as a
    // double.
    if (value != 0 && !std::isnormal(value)) return false;
    return allowNegative || !(value < 0);
}

bool KwStrContainsValidEmail(const char* text, bool /*unused*/)
{
    if (!text) return false;
    const QString address = QString::fromUtf8(text);
    const qsizetype length = address.size();
    if (length < 5 || length > 128) return false;
    for (const QChar c : address)
        if (QStringView(u" ()<>[],;:\\\"\n\r\t").contains(c)) return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at < 1 || at >= length - 2) return false;
    const qsizetype dot = address.lastIndexOf(QLatin1Char('.'));
    if (dot < at + 2 || dot == length - 1) return false;
    return address.indexOf(QLatin1Char('@'), at + 1) < 0;
}

bool KwStrContainsValidFileName(const char* text)
{
    if (!text || !*text) return false;
    // Checked before decoding, because fromUtf8 puts U+FFFD in place of bad bytes and that
    // character would pass the tests below.
    if (!KwStr::IsValidUtf8(text, std::strlen(text))) return false;
    std::string name(text);
    // Strips in place, hence the copy. The std::string keeps its old size, so the text is read
    // through c_str() afterwards.
    KwParseStripSpaces(name.data());
    qsizetype units = 0;
    for (const uint code : QString::fromUtf8(name.c_str()).toUcs4()) {
        if (IsRefusedInFileName(code)) return false;
        // A code point above U+FFFF takes two UTF-16 units: 50 emoji of one code point each just
        // fit the limit of 100.
        units += code > 0xFFFF ? 2 : 1;
    }
    return units >= 1 && units <= 100;
}
