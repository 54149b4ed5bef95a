#pragma once

// Tests of texts that the user typed: numbers, e-mail addresses and file names. Texts are NUL-terminated
// UTF-8; a null text is never valid. Numbers are read in the C locale (a point as decimal separator),
// whatever the locale of the process.

// A hexadecimal number that fits a signed 64-bit integer: leading white space, a sign and a "0x" prefix
// are accepted ("ff", "0xFF", "-1"); anything after the digits is not ("ff ").
bool KwStrContainsValidHeximal(const char* text);

// A decimal integer: leading white space and "+" are accepted, nothing after the digits. Without
// allowNegative a text holding "-" anywhere is refused and the number must fit an unsigned 64-bit
// integer; with it the number must fit a signed 64-bit integer.
bool KwStrContainsValidInteger(const char* text, bool allowNegative);

// A decimal or hexadecimal floating-point number read whole ("1.5", "1e3", " 2"), whose value as a
// double is 0 or finite and normal: "inf", "1e400" and subnormal values are refused. Without
// allowNegative a text holding "-" anywhere is refused (so is "1e-5"); "nan" is valid only with it.
bool KwStrContainsValidFloat(const char* text, bool allowNegative);

// A plausible e-mail address: 5 to 128 UTF-16 units, none of space ( ) < > [ ] , ; : \ " line feed,
// carriage return or tab; one "@", neither first nor among the last two characters; a "." after it with
// at least one character between them, not at the end. The second argument is not read.
bool KwStrContainsValidEmail(const char* text, bool unused = false);

// A name that can be given to a file: 1 to 100 UTF-16 units once blanks are trimmed from both ends, and
// none of " / \ ? % * | < > carriage return, line feed, control characters, non-characters or unassigned
// code points.
bool KwStrContainsValidFileName(const char* text);
