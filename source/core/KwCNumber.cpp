#include "KwCNumber.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

locale_t KwCLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

long double KwCStrToLongDouble(const char* text, char** end)
{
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
