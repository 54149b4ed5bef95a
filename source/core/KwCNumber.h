#pragma once

// Numbers read from text in the C locale, whatever locale the process runs in. Qt sets the process
// locale from the environment, so the plain strtod family would read "0.5" as 0 under a comma-decimal
// locale; stored values and the numbers of settings texts are always written with a point.

#include <locale.h>

// The C locale as a locale object, made once (for the *_l functions and uselocale).
locale_t KwCLocale();

// strtold in the C locale: leading white space, a sign, decimal or hexadecimal digits with an exponent,
// "inf", "infinity" and "nan". end (when not null) receives the first character not read; errno is
// ERANGE when the value lies outside the range of long double.
long double KwCStrToLongDouble(const char* text, char** end);

// strtod in the C locale, as KwCStrToLongDouble.
double KwCStrToDouble(const char* text, char** end);

// strtoll in the C locale (base 0, 2 to 36); out-of-range values are clamped to the range of long long.
long long KwCStrToLongLong(const char* text, char** end, int base);

// A number narrowed to float without undefined behaviour: values beyond the float range become
// infinities of their sign, NaN stays NaN.
float KwNarrowToFloat(long double value) noexcept;
