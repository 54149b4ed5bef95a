#pragma once

#include <string_view>

// Writes one debug line to standard error, prefixed "• " and the application's display name and a
// colon. Stand-in for KwPrint until the debug print joins this library: callers here format their
// text themselves; replace the calls with KwPrint then and delete this file.
void KwLogStandIn(std::string_view text);
