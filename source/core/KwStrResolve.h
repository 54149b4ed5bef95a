#pragma once

// Resolves the quotes of a NUL-terminated UTF-8 text in place: straight double quotes become
// "«" and "»" alternately, "<<" and ">>" become "«" and "»", and typographic double quotes
// (U+201C, U+201D) become "«" and "»". A kind of quote is resolved only when a closing mark follows
// its first opening mark. The result is cut to size - 1 bytes (never inside a character), so the
// caller leaves room for growth: a straight quote of one byte becomes a guillemet of two.
// Returns true when the text changed; a null or empty text gives false.
bool KwStrResolveQuotes(char* text, int size);
