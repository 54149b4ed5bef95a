#pragma once

#include "KwStr.h"

#include <QtCore/QString>

// Resolves a display text before it reaches the user (alerts, banners, dialogs, progress pages):
// 1. Keywords, once the application framework is initialised (gOSVersion above 0 and gOrientation known):
//    every "%" followed by a registered keyword (KwStr::SetPercentKeyword), in any case, is replaced by the
//    keyword's value, keyword by keyword in the order of registration; there is no word boundary, so
//    "%OKAY" gives the OK word followed by "AY". The built-in keywords "%OK", "%CANCEL" (the common words),
//    "%APP_NAME" (the display title) and "%APP_VERSION" are registered by the first call that finds the
//    list empty and the application's name set; their values are not refreshed later.
// 2. Quotes, as KwStrResolveQuotes.
// 3. Escapes: a backslash followed by "t" becomes four spaces, then a backslash followed by "n" a line
//    feed.
QString KwStrResolve(const KwStr& text);

// Resolves the quotes of a NUL-terminated UTF-8 text in place: straight double quotes become
// "«" and "»" alternately, "<<" and ">>" become "«" and "»", and typographic double quotes
// (U+201C, U+201D) become "«" and "»". A kind of quote is resolved only when a closing mark follows
// its first opening mark. The result is cut to size - 1 bytes (never inside a character), so the
// caller leaves room for growth: a straight quote of one byte becomes a guillemet of two.
// Returns true when the text changed; a null or empty text gives false.
bool KwStrResolveQuotes(char* text, int size);
