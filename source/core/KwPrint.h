#pragma once

#include "KwFormat.h"

#include <string_view>

// Writes one debug entry to standard error: the prefix "• " with the application's display name,
// a colon and a blank, then the message with its quotes resolved (KwStrResolveQuotes), then a
// line feed. A message that ends with a line feed or a backspace gets no line feed of its own and
// is continued by the next entry without a prefix; an empty message writes a single line feed.
// Messages longer than 131071 bytes are cut. Entries from several threads never interleave.
void KwPrintMessage(std::string_view message);

// KwPrintMessage of the formatted text (see KwFormat; a null format counts as empty).
template <typename... Args>
void KwPrint(const char* format, const Args&... args)
{
    KwPrintMessage(KwFormat(format, args...));
}
