#pragma once

// The unset value 234487808 (0x0DFA0000 as an integer): passed for a numeric argument it means
// "use the default" or "leave the value unchanged"; functions test for it.
inline constexpr double KW_UNSET = 234487808.0;
inline constexpr int KW_UNSET_INT = 0x0DFA0000;

// Whether a numeric argument asks for the default: -1 or the unset value.
inline constexpr bool KwIsDefaultArg(double value)
{
    return value == -1 || value == KW_UNSET;
}
