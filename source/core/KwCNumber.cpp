#include "KwCNumber.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>

locale_t KwCLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

namespace {

// A plain decimal ("-12.375": an optional minus, at most 19 digits, an optional point, nothing after
// that could go on a number) read as m / 10^k: both are exact in a long double and the division rounds
// once, to the value strtold gives, which rounds the same exact number once. False for any other text.
bool ReadPlainDecimal(const char* text, long double* value, const char** end)
{
    const char* at = text;
    const bool negative = *at == '-';
    if (negative) ++at;
    uint64_t digits = 0;
    int count = 0, fraction = 0;
    bool point = false;
    for (;; ++at) {
        const char c = *at;
        if (c >= '0' && c <= '9') {
            if (++count > 19) return false;
            digits = digits * 10 + uint64_t(c - '0');
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    const char next = *at;
    if (count == 0 || next == '.' || (next >= '0' && next <= '9') || (next >= 'a' && next <= 'z') ||
        (next >= 'A' && next <= 'Z'))
        return false;
    long double scale = 1;
    for (int i = 0; i < fraction; ++i) scale *= 10; // 10^19 at most: exact
    const long double magnitude = static_cast<long double>(digits) / scale;
    *value = negative ? -magnitude : magnitude;
    *end = at;
    return true;
}

} // namespace

long double KwCStrToLongDouble(const char* text, char** end)
{
    // Stores read many plain numbers: those are read without the locale's general parser.
    long double value;
    const char* after;
    if (text && ReadPlainDecimal(text, &value, &after)) {
        if (end) *end = const_cast<char*>(after);
        return value;
    }
    return strtold_l(text, end, KwCLocale());
}

double KwCStrToDouble(const char* text, char** end)
{
    return strtod_l(text, end, KwCLocale());
}

long long KwCStrToLongLong(const char* text, char** end, int base)
{
    return strtoll_l(text, end, base, KwCLocale());
}

float KwNarrowToFloat(long double value) noexcept
{
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
